#include "guard/GuardAction.h"
#include "guard/SecretCategory.h"
#include "guard/SecretRule.h"
#include "guard/SecretSeverity.h"
#include "guard/SecretValidator.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>

class tst_SecretRule : public QObject {
    Q_OBJECT

private slots:
    void builtInTable()
    {
        const QList<SecretRule> &rules = SecretRule::builtIn();
        const QStringList expected = {
            "aws-access-key-id", "aws-secret-access-key", "github-token", "github-fine-grained-pat",
            "anthropic-api-key", "openai-project-key", "openai-api-key", "stripe-live-key",
            "stripe-test-key", "slack-token", "google-api-key", "jwt",
            "pem-private-key", "connection-string-password", "credit-card", "high-entropy-token",
        };
        QStringList ids;
        for (const SecretRule &rule : rules)
            ids << rule.id;
        QCOMPARE(ids, expected);
        QCOMPARE(rules.at(11).id, QStringLiteral("jwt"));
        QVERIFY(std::none_of(rules.cbegin(), rules.cend(),
                             [](const SecretRule &r) { return r.category == SecretCategory::otp; }));
    }

    void builtInRows_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<SecretCategory>("category");
        QTest::addColumn<SecretSeverity>("severity");
        QTest::addColumn<GuardAction>("action");
        QTest::addColumn<SecretValidator>("validator");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("suffix");
        using C = SecretCategory;
        using S = SecretSeverity;
        using A = GuardAction;
        using V = SecretValidator;
        const auto row = [](const char *id, const char *name, C c, S s, A a, V v, bool ci, int g, int k) {
            QTest::newRow(id) << QString(id) << QString(name) << c << s << a << v << ci << g << k;
        };
        row("aws-access-key-id", "AWS Access Key ID", C::cloudKey, S::high, A::selfDestruct, V::none, false, 0, 4);
        row("aws-secret-access-key", "AWS Secret Access Key", C::cloudKey, S::critical, A::selfDestruct, V::none,
            true, 1, 4);
        row("github-token", "GitHub Token", C::vcsToken, S::critical, A::selfDestruct, V::none, false, 0, 4);
        row("github-fine-grained-pat", "GitHub Fine-grained Token", C::vcsToken, S::critical, A::selfDestruct,
            V::none, false, 0, 4);
        row("anthropic-api-key", "Anthropic API Key", C::aiKey, S::critical, A::selfDestruct, V::none, false, 0, 4);
        row("openai-project-key", "OpenAI Project Key", C::aiKey, S::critical, A::selfDestruct, V::requiresDigit,
            false, 0, 4);
        row("openai-api-key", "OpenAI API Key", C::aiKey, S::critical, A::selfDestruct, V::requiresDigit, false, 0,
            4);
        row("stripe-live-key", "Stripe Live Key", C::paymentKey, S::critical, A::selfDestruct, V::none, false, 0, 4);
        row("stripe-test-key", "Stripe Test Key", C::paymentKey, S::low, A::mask, V::none, false, 0, 4);
        row("slack-token", "Slack Token", C::messagingToken, S::high, A::selfDestruct, V::none, false, 0, 4);
        row("google-api-key", "Google API Key", C::apiKey, S::high, A::selfDestruct, V::none, false, 0, 4);
        row("jwt", "JSON Web Token", C::jwt, S::medium, A::selfDestruct, V::jwt, false, 0, 0);
        row("pem-private-key", "Private Key", C::privateKey, S::critical, A::selfDestruct, V::none, false, 0, 0);
        row("connection-string-password", "Connection String Password", C::connectionString, S::high,
            A::selfDestruct, V::notPlaceholder, true, 1, 0);
        row("credit-card", "Credit Card Number", C::creditCard, S::medium, A::selfDestruct, V::luhnCard, false, 0,
            4);
        row("high-entropy-token", "High-entropy Token", C::highEntropy, S::low, A::mask, V::highEntropy, false, 0,
            4);
    }
    void builtInRows()
    {
        QFETCH(QString, id);
        const auto rule = SecretRule::builtInRule(id);
        QVERIFY(rule);
        QTEST(rule->displayName, "displayName");
        QTEST(rule->category, "category");
        QTEST(rule->severity, "severity");
        QTEST(rule->defaultAction, "action");
        QTEST(rule->validator, "validator");
        QTEST(rule->caseInsensitive, "caseInsensitive");
        QTEST(rule->secretGroup, "group");
        QTEST(rule->maskKeepSuffix, "suffix");
    }

    void anthropicRowForTheWalkthrough()
    {
        const auto rule = SecretRule::builtInRule("anthropic-api-key");
        QVERIFY(rule);
        QCOMPARE(rule->maskKeepPrefixes, QStringList{"sk-ant-"});
        QCOMPARE(rule->maskKeepPrefixes.front().size(), 7);
    }

    void builtInRuleLookup()
    {
        QCOMPARE(SecretRule::builtInRule("jwt"), SecretRule::builtIn().at(11));
        QVERIFY(!SecretRule::builtInRule("JWT"));
        QVERIFY(!SecretRule::builtInRule("otp"));
        QVERIFY(!SecretRule::builtInRule(""));
    }

    void enumerations()
    {
        QCOMPARE(std::max(GuardAction::mask, GuardAction::selfDestruct), GuardAction::selfDestruct);
        for (GuardAction other : {GuardAction::allow, GuardAction::mask, GuardAction::selfDestruct})
            QVERIFY(GuardAction::drop > other);
        QVERIFY(GuardAction::allow < GuardAction::mask);
        QVERIFY(SecretSeverity::critical > SecretSeverity::high);

        QCOMPARE(secretCategoryFromRawValue("otp"), SecretCategory::otp);
        QVERIFY(!secretCategoryFromRawValue("OTP"));
        QVERIFY(!guardActionFromRawValue(4));
        QVERIFY(!guardActionFromRawValue(-1));
        QCOMPARE(guardActionFromRawValue(3), GuardAction::drop);
        QVERIFY(!secretSeverityFromRawValue(4));
        QCOMPARE(secretSeverityFromRawValue(0), SecretSeverity::low);
        QCOMPARE(secretValidatorFromRawValue("luhnCard"), SecretValidator::luhnCard);
        QVERIFY(!secretValidatorFromRawValue("LuhnCard"));

        const QList<SecretCategory> all = allSecretCategories();
        QCOMPARE(all.size(), 12);
        QStringList names;
        for (SecretCategory category : all)
            names << rawValue(category);
        QCOMPARE(names, (QStringList{"cloudKey", "vcsToken", "aiKey", "paymentKey", "messagingToken", "apiKey", "jwt",
                                     "privateKey", "connectionString", "creditCard", "highEntropy", "otp"}));
        for (const QString &name : names)
            QCOMPARE(rawValue(*secretCategoryFromRawValue(name)), name);
    }

    void jsonRoundTrip()
    {
        for (const SecretRule &rule : SecretRule::builtIn()) {
            const QJsonObject json = rule.toJson();
            QCOMPARE(json.value("severity").toInt(), rawValue(rule.severity));
            QCOMPARE(json.value("category").toString(), rawValue(rule.category));
            QCOMPARE(SecretRule::fromJson(json), rule);
        }
    }

    void jsonDecodingFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is removed
        for (const char *key : {"id", "displayName", "category", "severity", "pattern", "caseInsensitive", "hints",
                                "secretGroup", "validator", "defaultAction", "maskKeepPrefixes", "maskKeepSuffix"})
            QTest::addRow("missing %s", key) << QString(key) << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("severity 4") << "severity" << QJsonValue(4);
        QTest::newRow("action 4") << "defaultAction" << QJsonValue(4);
        QTest::newRow("unknown category") << "category" << QJsonValue("CloudKey");
        QTest::newRow("unknown validator") << "validator" << QJsonValue("luhn");
        QTest::newRow("fractional group") << "secretGroup" << QJsonValue(1.5);
        QTest::newRow("hint not a string") << "hints" << QJsonValue(QJsonArray{1});
    }
    void jsonDecodingFailures()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = SecretRule::builtIn().front().toJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QVERIFY(!SecretRule::fromJson(json));
    }
};

QTEST_GUILESS_MAIN(tst_SecretRule)
#include "tst_SecretRule.moc"
