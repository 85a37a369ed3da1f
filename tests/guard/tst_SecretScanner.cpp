#include "guard/SecretRule.h"
#include "guard/SecretScanner.h"

#include "GuardTestData.h"

#include <QTest>

#include <random>
#include <thread>

using namespace GuardTestData;

namespace {

// Expected ranges as flat pairs: start, length, start, length, ...
using Ranges = QList<int>;

// The range of the first occurrence of needle in text.
Ranges at(const QString &text, const QString &needle)
{
    const qsizetype start = text.indexOf(needle);
    Q_ASSERT(start >= 0);
    return {int(start), int(needle.size())};
}

Ranges rangesOf(const QList<SecretMatch> &matches)
{
    Ranges ranges;
    for (const SecretMatch &match : matches)
        ranges << int(match.range.location) << int(match.range.length);
    return ranges;
}

QStringList idsOf(const QList<SecretMatch> &matches)
{
    QStringList ids;
    for (const SecretMatch &match : matches)
        ids << match.ruleID;
    return ids;
}

SecretScanner scannerFor(const QString &ruleID)
{
    const auto rule = SecretRule::builtInRule(ruleID);
    Q_ASSERT(rule);
    return SecretScanner({*rule});
}

SecretRule customRule(const QString &id, const QString &pattern, SecretSeverity severity,
                      QStringList hints = {}, bool caseInsensitive = false)
{
    SecretRule rule;
    rule.id = id;
    rule.displayName = id;
    rule.category = SecretCategory::apiKey;
    rule.severity = severity;
    rule.pattern = pattern;
    rule.caseInsensitive = caseInsensitive;
    rule.hints = std::move(hints);
    rule.defaultAction = GuardAction::mask;
    return rule;
}

} // namespace

class tst_SecretScanner : public QObject {
    Q_OBJECT

private:
    // Runs the rule named by the test function's table on its own.
    void checkRule(const QString &ruleID)
    {
        QFETCH(QString, text);
        QFETCH(Ranges, expected);
        const QList<SecretMatch> matches = scannerFor(ruleID).scan(text);
        QCOMPARE(rangesOf(matches), expected);
        for (const SecretMatch &match : matches)
            QCOMPARE(match.ruleID, ruleID);
    }

    void addColumns()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ranges>("expected");
    }

    void row(const char *name, const QString &text, const Ranges &expected)
    {
        QTest::newRow(name) << text << expected;
    }

private slots:
    void builtInRulesAllCompile()
    {
        QVERIFY(SecretScanner::shared().invalidRuleIDs().isEmpty());
        QCOMPARE(SecretScanner::shared().rules(), SecretRule::builtIn());
    }

    void awsAccessKeyID_data()
    {
        addColumns();
        const QString key = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
        row("alone", key, {0, 20});
        row("after equals", "id=" + key + ";", {3, 20});
        row("temporary prefix", "ASIAY34FZKBOKMUTVV7A", {0, 20});
        row("after lower-case letter", "x" + key, {1, 20});
        row("sixteen lower-case letters", "AKIAabcdefghijklmnop", {});
        row("after upper-case letter", "X" + key, {});
        row("after digit", "1" + key, {});
        row("followed by upper-case letter", key + "X", {});
        row("fifteen characters", "AKIAIOSFODNN7EXAMPL", {});
        row("lower-case prefix", "akiaIOSFODNN7EXAMPLE", {});
        row("other prefix", "AKIBIOSFODNN7EXAMPLE", {});
    }
    void awsAccessKeyID() { checkRule(QStringLiteral("aws-access-key-id")); }

    void awsSecretAccessKey_data()
    {
        addColumns();
        const QString value = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
        QString text = "aws_secret_access_key = " + value;
        row("snake case", text, at(text, value));
        text = "AWS_SECRET_ACCESS_KEY=" + value;
        row("upper-case words", text, at(text, value));
        text = "awssecretkey: '" + value + "'";
        row("no underscores, quoted", text, at(text, value));
        text = "\"AwsSecretAccessKey\":\"" + value + "\"";
        row("camel case JSON", text, at(text, value));
        text = "aws_secret_key\t\t\t\t\t\t" + value;
        row("six separators", text, at(text, value));
        row("seven separators", "aws_secret_key       " + value, {});
        row("no separator", "aws_secret_key" + value, {});
        row("39 characters", "aws_secret_key=" + value.left(39), {});
        row("41 characters", "aws_secret_key=" + value + "A", {});
        row("other key name", "aws_private_key=" + value, {});
    }
    void awsSecretAccessKey() { checkRule(QStringLiteral("aws-secret-access-key")); }

    void githubToken_data()
    {
        addColumns();
        const QString body = alnum(36, 2);
        for (const char *prefix : {"ghp_", "gho_", "ghu_", "ghs_", "ghr_"}) {
            const QString token = QLatin1StringView(prefix) + body;
            QTest::addRow("prefix %s", prefix) << QString("token " + token + "\n") << Ranges{6, 40};
        }
        row("255 characters", "ghp_" + alnum(255, 3), {0, 259});
        row("followed by underscore", "ghp_" + body + "_x", {0, 40});
        row("256 characters", "ghp_" + alnum(256, 3), {});
        row("35 characters", "ghp_" + body.left(35), {});
        row("after underscore", "_ghp_" + body, {});
        row("after letter", "xghp_" + body, {});
        row("unknown type letter", "ghx_" + body, {});
        row("upper-case tag", "GHP_" + body, {});
    }
    void githubToken() { checkRule(QStringLiteral("github-token")); }

    void githubFineGrainedPAT_data()
    {
        addColumns();
        const QString token = "github_pat_" + alnum(22, 4) + "_" + alnum(59, 5);
        row("alone", token, {0, 93});
        row("in a sentence", "use " + token + ".", {4, 93});
        row("21 characters first", "github_pat_" + alnum(21, 4) + "_" + alnum(59, 5), {});
        row("60 characters second", token + "A", {});
        row("58 characters second", token.chopped(1), {});
        row("after hyphen", "-" + token, {});
    }
    void githubFineGrainedPAT() { checkRule(QStringLiteral("github-fine-grained-pat")); }

    void anthropicAPIKey_data()
    {
        addColumns();
        const QString key = "sk-ant-api03-" + alnum(20, 6) + "_x-Y";
        row("alone", key, {0, int(key.size())});
        row("ends before full stop", key + ". next", {0, int(key.size())});
        row("twenty characters", "k=sk-ant-" + alnum(20, 6), {2, 27});
        row("nineteen characters", "sk-ant-" + alnum(19, 6), {});
        row("after hyphen", "x-sk-ant-" + alnum(30, 6), {});
    }
    void anthropicAPIKey() { checkRule(QStringLiteral("anthropic-api-key")); }

    void openAIProjectKey_data()
    {
        addColumns();
        for (const char *scope : {"proj", "svcacct", "admin"}) {
            const QString key = "sk-" + QLatin1StringView(scope) + "-" + alnum(40, 7);
            QTest::addRow("scope %s", scope) << key << Ranges{0, int(key.size())};
        }
        row("no digit", "sk-proj-" + letters(48, 7), {});
        row("39 characters", "sk-proj-" + alnum(39, 7), {});
        row("unknown scope", "sk-user-" + alnum(40, 7), {});
    }
    void openAIProjectKey() { checkRule(QStringLiteral("openai-project-key")); }

    void openAIAPIKey_data()
    {
        addColumns();
        const QString key = "sk-" + alnum(48, 8);
        row("alone", key, {0, 51});
        row("quoted", "\"" + key + "\"", {1, 51});
        row("32 characters", "sk-" + alnum(32, 8), {0, 35});
        row("31 characters", "sk-" + alnum(31, 8), {});
        row("no digit", "sk-" + letters(40, 8), {});
        row("followed by hyphen", key + "-x", {});
        row("scoped key", "sk-proj-" + alnum(48, 8), {});
    }
    void openAIAPIKey() { checkRule(QStringLiteral("openai-api-key")); }

    void stripeLiveKey_data()
    {
        addColumns();
        row("secret key", "sk_live_" + alnum(24, 9), {0, 32});
        row("restricted key", "rk_live_" + alnum(16, 9), {0, 24});
        row("after hyphen", "x-sk_live_" + alnum(24, 9), {2, 32});
        row("after underscore", "_sk_live_" + alnum(24, 9), {});
        row("15 characters", "sk_live_" + alnum(15, 9), {});
        row("test key", "sk_test_" + alnum(24, 9), {});
    }
    void stripeLiveKey() { checkRule(QStringLiteral("stripe-live-key")); }

    void stripeTestKey_data()
    {
        addColumns();
        row("secret key", "sk_test_" + alnum(24, 10), {0, 32});
        row("restricted key", "key: rk_test_" + alnum(16, 10), {5, 24});
        row("after letter", "ask_test_" + alnum(24, 10), {});
        row("15 characters", "sk_test_" + alnum(15, 10), {});
        row("live key", "sk_live_" + alnum(24, 10), {});
    }
    void stripeTestKey() { checkRule(QStringLiteral("stripe-test-key")); }

    void slackToken_data()
    {
        addColumns();
        for (const char *type : {"b", "a", "p", "r", "s"}) {
            const QString token = "xox" + QLatin1StringView(type) + "-1234567890-" + alnum(24, 11);
            QTest::addRow("type %s", type) << QString(token + " ") << Ranges{0, int(token.size())};
        }
        row("ten characters", "xoxb-12345-abcd", {0, 15});
        row("nine characters", "xoxb-12345-abc", {});
        row("unknown type", "xoxz-1234567890-abcdef", {});
        row("after token character", "_xoxb-1234567890-abcdef", {});
    }
    void slackToken() { checkRule(QStringLiteral("slack-token")); }

    void googleAPIKey_data()
    {
        addColumns();
        const QString key = "AIza" + alnum(33, 12) + "-_";
        row("alone", key, {0, 39});
        row("in URL", "https://x.test/?key=" + key + "&a=1", {20, 39});
        row("34 characters", "AIza" + alnum(34, 12), {});
        row("36 characters", "AIza" + alnum(36, 12), {});
        row("after letter", "xAIza" + alnum(35, 12), {});
    }
    void googleAPIKey() { checkRule(QStringLiteral("google-api-key")); }

    void jwt_data()
    {
        addColumns();
        const QString token = jwtSample();
        row("alone", token, {0, int(token.size())});
        row("bearer header", "Authorization: Bearer " + token, {22, int(token.size())});
        row("header without alg", "eyJ0eXAiOiJKV1QifQ.eyJzdWIiOiIxIn0." + alnum(20, 13), {});
        row("short signature", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.abcdefg", {});
        row("after letter", "x" + token, {});
        row("no payload dot", "eyJhbGciOiJIUzI1NiJ9" + alnum(40, 13), {});
    }
    void jwt() { checkRule(QStringLiteral("jwt")); }

    void pemPrivateKey_data()
    {
        addColumns();
        const QString block = pemBlock();
        row("PKCS8 block", "key:\n" + block + "\n", {5, int(block.size())});
        const QString rsa = "-----BEGIN RSA PRIVATE KEY-----\r\nMIIE" + alnum(60, 14)
            + "\r\n-----END RSA PRIVATE KEY-----";
        row("RSA block with CRLF", rsa, {0, int(rsa.size())});
        const QString pgp = "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQ" + alnum(60, 15)
            + "\n=abcd\n-----END PGP PRIVATE KEY BLOCK-----";
        row("OpenPGP armour", pgp, {0, int(pgp.size())});
        const QString encrypted = "-----BEGIN ENCRYPTED PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"
                                  "MII" + alnum(40, 16) + "\n-----END ENCRYPTED PRIVATE KEY-----";
        row("end line found past odd lines", encrypted, {0, int(encrypted.size())});
        const QString begin = "-----BEGIN EC PRIVATE KEY-----";
        const QString body = "\nMHc" + alnum(40, 17) + "\n" + alnum(30, 18) + "\r\n";
        row("no end line: the key lines", begin + body + "not base64!", {0, int((begin + body).size())});
        row("no end line, last line unterminated", begin + body + alnum(10, 19), {0, int((begin + body).size())});
        row("end line of another kind", begin + body + "-----END PUBLIC KEY-----",
            {0, int((begin + body).size())});
        // The end line is looked for only up to the next private-key begin line; without
        // one the key lines are taken, here through the second block's body.
        const QString twice = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----BEGIN PRIVATE KEY-----\nBBBB\n";
        row("second begin line before the end line", twice + "-----END PRIVATE KEY-----", {0, int(twice.size())});
        row("public key", "-----BEGIN PUBLIC KEY-----\nMIIB" + alnum(40, 20) + "\n-----END PUBLIC KEY-----", {});
        row("lower-case label", "-----BEGIN private key-----\nabc\n-----END private key-----", {});
        row("four hyphens", "----BEGIN PRIVATE KEY----\nabc\n----END PRIVATE KEY----", {});
    }
    void pemPrivateKey() { checkRule(QStringLiteral("pem-private-key")); }

    void connectionStringPassword_data()
    {
        addColumns();
        QString text = QStringLiteral("postgres://app:hunter2@db.example.com:5432/app");
        row("postgres", text, at(text, "hunter2"));
        text = QStringLiteral("POSTGRESQL://Admin:S3cr3t!x@db/main");
        row("postgresql upper case", text, at(text, "S3cr3t!x"));
        text = QStringLiteral("uri=mongodb+srv://root:pa:ss@cluster0.mongodb.net/x");
        row("mongodb+srv, colon in password", text, at(text, "pa:ss"));
        text = QStringLiteral("rediss://:t0ken@cache:6380");
        row("rediss, empty user", text, at(text, "t0ken"));
        text = QStringLiteral("amqps://guest:g7Fh@broker");
        row("amqps", text, at(text, "g7Fh"));
        text = QStringLiteral("mysql://u:p@h");
        row("mysql", text, at(text, "p"));
        text = QStringLiteral("REDISS://:Tok3n@cache MongoDB+SRV://a:Pw9@c");
        row("upper-case schemes", text, at(text, "Tok3n") + at(text, "Pw9"));
        text = QStringLiteral("redis://:a1@h/mysql://u:b2@h2");
        row("one after another", text, at(text, "a1") + at(text, "b2"));
        row("after underscore", "_mysql://u:pw123@h", {});
        row("scheme cut short", "ysql://u:pw123@h", {});
        row("placeholder word", "postgres://user:password@localhost/db", {});
        row("placeholder any case", "redis://x:ChangeMe@cache", {});
        row("template variable", "postgres://user:${DB_PASSWORD}@db/app", {});
        row("angle-bracket name", "mysql://root:<password>@db", {});
        row("no password", "postgres://user@db/app", {});
        row("other scheme", "https://user:pw123@example.com", {});
        row("inside a word", "xpostgres://u:pw123@h", {});
        row("slash in password", "mysql://u:p/w@h", {});
        row("no host", "mysql://u:pw@", {});
    }
    void connectionStringPassword() { checkRule(QStringLiteral("connection-string-password")); }

    void creditCard_data()
    {
        addColumns();
        row("spaces", "card 4111 1111 1111 1111 exp", {5, 19});
        row("hyphens", "4111-1111-1111-1111", {0, 19});
        row("plain", "4111111111111111", {0, 16});
        row("American Express", "378282246310005", {0, 15});
        row("trailing separator left out", "4111 1111 1111 1111 ", {0, 19});
        row("19 digits", cardNumber("4", 19), {0, 19});
        row("20 digits", "41111111111111111111", {});
        row("double separator", "4111  1111 1111 1111", {});
        row("mixed separators", "4111 1111-1111 1111", {});
        row("bad checksum", "4111111111111112", {});
        row("unknown issuer", cardNumber("1", 16), {});
        row("after digit", "04111111111111111", {});
        row("12 digits", "411111111111", {});
        // The digits after a number's decimal point are its fraction, never a card.
        row("fraction of a zero", "0.4111111111111111", {});
        row("fraction of a number", "[12.378282246310005, 7]", {});
        row("fractions in JSON", "{\"x\":-0.4111111111111111,\"y\":2.4111 1111 1111 1111}", {});
        row("full stop after a word", "card no.4111111111111111", {8, 16});
        row("full stop then a space", "total 2. 4111 1111 1111 1111", {9, 19});
        row("two full stops", "1..4111111111111111", {3, 16});
    }
    void creditCard() { checkRule(QStringLiteral("credit-card")); }

    void highEntropyToken_data()
    {
        addColumns();
        const QString token = alnum(32, 21);
        row("alone", token, {0, 32});
        row("after a colon", "token: " + token + ";", {7, 32});
        row("equals sign belongs to the token", "TOKEN=" + token, {0, 38});
        row("200 characters", alnum(200, 22), {0, 200});
        row("201 characters", alnum(201, 22), {});
        row("19 characters", alnum(19, 21), {});
        row("lower-case hex digest", "da39a3ee5e6b4b0d3255bfef95601890afd80709", {});
        row("identifier", "this_is_a_rather_long_identifier_name", {});
        row("path of words", "/usr/local/share/applications/quorvane.desktop", {});
    }
    void highEntropyToken() { checkRule(QStringLiteral("high-entropy-token")); }

    // Overlap resolution with the built-in table.
    void severityWinsBeforeLength()
    {
        const QString token = "ghp_" + alnum(36, 23);
        const auto matches = SecretScanner::shared().scan(token);
        QCOMPARE(idsOf(matches), QStringList{"github-token"});
    }

    void earlierRuleWinsATie()
    {
        // Also a high-entropy token over the very same characters, and also low.
        const QString key = "sk_test_" + alnum(24, 24);
        QVERIFY(!scannerFor("high-entropy-token").scan(key).isEmpty());
        const auto matches = SecretScanner::shared().scan(key);
        QCOMPARE(idsOf(matches), QStringList{"stripe-test-key"});
        QCOMPARE(rangesOf(matches), (Ranges{0, 32}));
    }

    void secretGroupDecidesOverlap()
    {
        // The key name is outside the secret, so a token right before it does not overlap.
        const QString value = alnum(40, 25);
        const QString text = "aws_secret_key=" + value;
        const auto matches = SecretScanner::shared().scan(text);
        QCOMPARE(idsOf(matches), QStringList{"aws-secret-access-key"});
        QCOMPARE(rangesOf(matches), at(text, value));
    }

    void resultsInTextOrder()
    {
        const QString test = "sk_test_" + alnum(24, 26);
        const QString pem = pemBlock();
        const QString text = test + "\n" + pem;
        const auto matches = SecretScanner::shared().scan(text);
        QCOMPARE(idsOf(matches), (QStringList{"stripe-test-key", "pem-private-key"}));
    }

    void overlapOrder_data()
    {
        QTest::addColumn<QList<SecretRule>>("rules");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<Ranges>("expected");
        using S = SecretSeverity;
        QTest::newRow("higher severity beats longer")
            << QList<SecretRule>{customRule("long", "abcdef", S::low), customRule("short", "cd", S::high)}
            << "abcdef" << QStringList{"short"} << Ranges{2, 2};
        QTest::newRow("longer wins at equal severity")
            << QList<SecretRule>{customRule("short", "abc", S::medium), customRule("long", "abcdef", S::medium)}
            << "abcdef" << QStringList{"long"} << Ranges{0, 6};
        QTest::newRow("earlier rule wins at equal length")
            << QList<SecretRule>{customRule("first", "bcd", S::low), customRule("second", "abc", S::low)}
            << "abcd" << QStringList{"first"} << Ranges{1, 3};
        QTest::newRow("touching ranges both kept")
            << QList<SecretRule>{customRule("left", "abc", S::low), customRule("right", "def", S::low)}
            << "abcdef" << QStringList{"left", "right"} << Ranges{0, 3, 3, 3};
        QTest::newRow("text order though the later one is stronger")
            << QList<SecretRule>{customRule("strong", "xyz", S::critical), customRule("weak", "abc", S::low)}
            << "abc xyz" << QStringList{"weak", "strong"} << Ranges{0, 3, 4, 3};
        QTest::newRow("the loser of an overlap leaves a third match alone")
            << QList<SecretRule>{customRule("a", "abcd", S::high), customRule("b", "cdef", S::low),
                                 customRule("c", "efg", S::low)}
            << "abcdefg" << QStringList{"a", "c"} << Ranges{0, 4, 4, 3};
        QTest::newRow("empty secret group ignored")
            << QList<SecretRule>{customRule("empty", "a(x?)b", S::high)} << "ab" << QStringList{} << Ranges{};
    }
    void overlapOrder()
    {
        QFETCH(QList<SecretRule>, rules);
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        QFETCH(Ranges, expected);
        QList<SecretRule> grouped = rules;
        if (grouped.size() == 1 && grouped.front().id == "empty")
            grouped.front().secretGroup = 1;
        const auto matches = SecretScanner(grouped).scan(text);
        QCOMPARE(idsOf(matches), ids);
        QCOMPARE(rangesOf(matches), expected);
    }

    void hintPrefilter()
    {
        // A case-insensitive rule's hints are looked for in a lower-cased copy.
        const SecretScanner insensitive({customRule("ci", "token=[0-9]+", SecretSeverity::low, {"ToKeN"}, true)});
        QCOMPARE(rangesOf(insensitive.scan("TOKEN=123")), (Ranges{0, 9}));
        // A case-sensitive rule is skipped when its hint is there only in another case,
        // even though its pattern would match.
        const SecretScanner sensitive({customRule("cs", "(?i)token=[0-9]+", SecretSeverity::low, {"token"})});
        QVERIFY(sensitive.scan("TOKEN=123").isEmpty());
        QCOMPARE(rangesOf(sensitive.scan("token=123")), (Ranges{0, 9}));
        // No hint present: the pattern never runs.
        const SecretScanner hinted({customRule("h", "[0-9]{3}", SecretSeverity::low, {"pin"})});
        QVERIFY(hinted.scan("code 123").isEmpty());
        QCOMPARE(rangesOf(hinted.scan("pin 123")), (Ranges{4, 3}));
    }

    // The built-in high-entropy and card patterns run only over the runs of text that can
    // hold a match. The same patterns written differently run over the whole text; both
    // must give the same matches on text mixing tokens, digits, separators and Unicode.
    void prefilteredRulesMatchTheWholeTextScan_data()
    {
        QTest::addColumn<QString>("ruleID");
        QTest::newRow("high entropy") << "high-entropy-token";
        QTest::newRow("credit card") << "credit-card";
    }
    void prefilteredRulesMatchTheWholeTextScan()
    {
        QFETCH(QString, ruleID);
        SecretRule rule = *SecretRule::builtInRule(ruleID);
        SecretRule plain = rule;
        plain.pattern = "(?:)" + rule.pattern;
        const SecretScanner windowed({rule});
        const SecretScanner whole({plain});

        const QStringList pieces = {
            " ", "  ", "-", "--", "\n", "=", "+", "/", "_", ".", "4111", "1111", "5", "0", "a", "Z", "\u00e9",
            "\U0001F511", QString(QChar(0xD800)), QString(QChar(0)), alnum(7, 1), alnum(19, 2), alnum(21, 3),
            alnum(199, 4), alnum(201, 5), cardNumber("4", 16), cardNumber("37", 15), "4111 1111 1111 1111",
            "0.", "2.",
        };
        std::mt19937 random(1234);
        qsizetype found = 0;
        for (int round = 0; round < 300; ++round) {
            QString text;
            const int count = 1 + int(random() % 40);
            for (int i = 0; i < count; ++i)
                text += pieces.at(random() % pieces.size());
            const QList<SecretMatch> matches = whole.scan(text);
            QCOMPARE(windowed.scan(text), matches);
            found += matches.size();
        }
        QVERIFY(found > 50);
    }

    // The connection-string pattern looks for "://" first and checks the scheme behind it;
    // it must find exactly what the plain left-to-right form finds.
    void connectionStringAsPlainPattern()
    {
        SecretRule rule = *SecretRule::builtInRule("connection-string-password");
        SecretRule plain = rule;
        plain.pattern = R"(\b(?:postgres(?:ql)?|mysql|mongodb(?:\+srv)?|rediss?|amqps?)://[^\s:/@]*+:([^\s@/]++)@[^\s/]++)";
        const SecretScanner lookBehind({rule});
        const SecretScanner leftToRight({plain});
        QVERIFY(leftToRight.invalidRuleIDs().isEmpty());
        // URL-shaped pieces, each part chosen among good and broken forms.
        const QList<QStringList> parts = {
            {"", " ", "x", "_", "/", "\n", "\u00e9", "-"},
            {"postgres", "postgresql", "PostgreSQL", "mysql", "mongodb", "mongodb+srv", "MONGODB+SRV", "redis",
             "rediss", "amqp", "amqps", "ysql", "redi", "mongodb+"},
            {"://", "://", ":/", "//"},
            {"", "u", "us:er", "a@b", "x/y", "\U0001F511"},
            {":", ":", ""},
            {"pw1", "p:w", "password", "ChangeMe", "$X", "a b", "", "p/w", "redis://"},
            {"@", "@", ""},
            {"h", "h/x", "h.example", "", "h@i", "hpostgres://u:p@h"},
        };
        std::mt19937 random(99);
        qsizetype found = 0;
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int segments = 1 + int(random() % 3);
            for (int segment = 0; segment < segments; ++segment) {
                for (const QStringList &choices : parts)
                    text += choices.at(random() % choices.size());
            }
            const QList<SecretMatch> matches = leftToRight.scan(text);
            QCOMPARE(lookBehind.scan(text), matches);
            found += matches.size();
        }
        QVERIFY(found > 100);
    }

    // Case-insensitive hints are looked for as in the lower-cased text, where the Kelvin
    // sign becomes "k" and a capital I with dot becomes "i" and a combining dot.
    void hintsInLowerCasedText()
    {
        const SecretScanner kelvin({customRule("k", "key=[0-9]+", SecretSeverity::low, {"key"}, true)});
        QCOMPARE(rangesOf(kelvin.scan(QString(QChar(0x212A)) + "EY=42")), (Ranges{0, 6}));
        const SecretScanner dotted({customRule("i", "x.z", SecretSeverity::low, {"xi"}, true)});
        QCOMPARE(rangesOf(dotted.scan(QString("X") + QChar(0x0130) + "z")), (Ranges{0, 3}));
        // Inside a hint the dotted capital I is followed by the combining dot, so it never matches.
        const SecretScanner inner({customRule("i", "x.z", SecretSeverity::low, {"xiz"}, true)});
        QVERIFY(inner.scan(QString("X") + QChar(0x0130) + "Z").isEmpty());
        // A hint outside ASCII works through the lower-cased copy.
        const SecretScanner accented({customRule("e", "\u00c9t\u00c9", SecretSeverity::low, {"\u00e9t\u00e9"}, true)});
        QCOMPARE(rangesOf(accented.scan(QString::fromUtf8("un \u00c9T\u00c9"))), (Ranges{3, 3}));
    }

    void skipSet()
    {
        const QString token = alnum(32, 27);
        QCOMPARE(idsOf(SecretScanner::shared().scan(token)), QStringList{"high-entropy-token"});
        QVERIFY(SecretScanner::shared().scan(token, {"high-entropy-token"}).isEmpty());
    }

    void brokenPatternLeavesOtherRules()
    {
        const QList<SecretRule> rules = {
            customRule("before", "abc", SecretSeverity::low),
            customRule("broken", "(unclosed[", SecretSeverity::critical),
            customRule("after", "xyz", SecretSeverity::low),
            customRule("also-broken", "a{2,1}", SecretSeverity::low),
        };
        const SecretScanner scanner(rules);
        QCOMPARE(scanner.invalidRuleIDs(), (QStringList{"broken", "also-broken"}));
        QCOMPARE(scanner.rules().size(), 2);
        QCOMPARE(idsOf(scanner.scan("abc xyz")), (QStringList{"before", "after"}));
    }

    void emptyText()
    {
        QVERIFY(SecretScanner::shared().scan(QString()).isEmpty());
        QVERIFY(SecretScanner::shared().scan(QStringLiteral("")).isEmpty());
        QVERIFY(SecretScanner({}).scan("anything").isEmpty());
    }

    void oddCharacters_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) << QString(QChar(0xDBFF));
        QTest::newRow("lone low surrogate") << QString(QChar(0xDC00)) + "x" << QString(QChar(0xDFFF));
        QTest::newRow("reversed pair") << QString(QChar(0xDC00)) + QChar(0xD800) << QString();
        QTest::newRow("NUL characters") << QString(3, QChar(0)) << QString(2, QChar(0));
        QTest::newRow("replacement characters") << QString(2, QChar::ReplacementCharacter)
                                                << QString(QChar::ReplacementCharacter);
        QTest::newRow("emoji before") << QStringLiteral("\U0001F511 key: ") << QStringLiteral(" \U0001F512");
    }
    void oddCharacters()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const QString key = "ghp_" + alnum(36, 28);
        const QString text = before + " " + key + " " + after;
        const auto matches = SecretScanner::shared().scan(text);
        QCOMPARE(idsOf(matches), QStringList{"github-token"});
        QCOMPARE(rangesOf(matches), (Ranges{int(before.size() + 1), 40}));
        // Nothing but odd characters: no match, no failure.
        QVERIFY(SecretScanner::shared().scan(before + after).isEmpty());
    }

    // Keys anywhere in a long text are found: nothing is cut off after the first 64 KiB.
    void wholeTextScanned()
    {
        const QString line = QStringLiteral("2024-05-01 12:00:00 INFO request served in 12 ms, status 200\n");
        QString text = line.repeated(4 * 1024 * 1024 / line.size());
        const QString first = "AKIAIOSFODNN7EXAMPLE";
        const QString middle = "ghp_" + alnum(36, 29);
        const QString last = "sk_live_" + alnum(24, 30);
        text.insert(10, " " + first + " ");
        text.insert(text.size() / 2, " " + middle + " ");
        text.append(last);
        QVERIFY(text.toUtf8().size() > 4 * 1000 * 1000);
        const auto matches = SecretScanner::shared().scan(text);
        QCOMPARE(idsOf(matches), (QStringList{"aws-access-key-id", "github-token", "stripe-live-key"}));
        QCOMPARE(matches.last().range, (TextRange{text.size() - last.size(), last.size()}));
        QCOMPARE(text.sliced(matches.at(1).range.location, matches.at(1).range.length), middle);
    }

    // Each rule on a megabyte built to make a backtracking engine stumble: long runs of
    // what its classes accept, with the closing part missing. The scan must finish with
    // the right answer, including a genuine secret placed after the run.
    void adversarialInput_data()
    {
        QTest::addColumn<QString>("ruleID");
        QTest::addColumn<QString>("run");
        QTest::addColumn<Ranges>("inRun");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<int>("secretOffset"); // of the secret range within `secret`

        const qsizetype mb = 1024 * 1024;
        const auto add = [](const char *name, const char *rule, const QString &run, const Ranges &inRun,
                            const QString &secret, int offset = 0) {
            QTest::newRow(name) << QString::fromLatin1(rule) << run << inRun << secret << offset;
        };
        const QString A = QStringLiteral("A");
        add("aws id: upper-case run", "aws-access-key-id", "AKIA" + A.repeated(mb), {}, "AKIAIOSFODNN7EXAMPLE");
        add("aws id: prefixes", "aws-access-key-id", QStringLiteral("AKIAASIA").repeated(mb / 8), {},
            "ASIAY34FZKBOKMUTVV7A");
        const QString secretValue = alnum(40, 31);
        add("aws secret: value run", "aws-secret-access-key", "aws_secret_key=" + A.repeated(mb), {},
            "aws_secret_key=" + secretValue, 15);
        add("aws secret: key names", "aws-secret-access-key", QStringLiteral("aws_secret_access_key=\"").repeated(mb / 23),
            {}, "aws_secret_key=" + secretValue, 15);
        add("github: long token", "github-token", "ghp_" + alnum(mb, 32), {}, "ghp_" + alnum(36, 33));
        add("github: tags", "github-token", QStringLiteral("gh").repeated(mb / 2), {}, "gho_" + alnum(36, 33));
        add("fine-grained: long token", "github-fine-grained-pat", "github_pat_" + alnum(mb, 34), {},
            "github_pat_" + alnum(22, 35) + "_" + alnum(59, 36));
        const QString antRun = QStringLiteral("sk-ant-").repeated(mb / 7);
        add("anthropic: prefixes", "anthropic-api-key", antRun, {0, int(antRun.size())}, "sk-ant-" + alnum(30, 37));
        add("openai project: no digit", "openai-project-key", "sk-proj-" + letters(mb, 38), {},
            "sk-proj-" + alnum(48, 39));
        add("openai: closing hyphen", "openai-api-key", "sk-" + alnum(mb, 40) + "-", {}, "sk-" + alnum(40, 41));
        add("openai: prefixes", "openai-api-key", QStringLiteral("sk-").repeated(mb / 3), {}, "sk-" + alnum(40, 41));
        add("stripe live: prefixes", "stripe-live-key", QStringLiteral("sk_live_").repeated(mb / 8), {},
            "rk_live_" + alnum(20, 42));
        add("stripe test: prefixes", "stripe-test-key", QStringLiteral("rk_test_").repeated(mb / 8), {},
            "sk_test_" + alnum(20, 43));
        const QString slackRun = "xoxb-" + QString(mb, QLatin1Char('-'));
        add("slack: hyphens", "slack-token", slackRun, {0, int(slackRun.size())}, "xoxp-" + alnum(20, 44));
        add("google: long token", "google-api-key", "AIza" + alnum(mb, 45), {}, "AIza" + alnum(35, 46));
        add("jwt: no dot", "jwt", "eyJ" + alnum(mb, 47), {}, jwtSample());
        add("jwt: no second dot", "jwt", "eyJhbGciOiJIUzI1NiJ9." + alnum(mb, 48), {}, jwtSample());
        add("jwt: dots", "jwt", "eyJ" + QStringLiteral("abcd.").repeated(mb / 5), {}, jwtSample());
        const QString pemHead = QStringLiteral("-----BEGIN PRIVATE KEY-----\n");
        const QString pemLines = pemHead + (alnum(64, 49) + "\n").repeated(mb / 65);
        // The separator's first line feed ends one more (empty) key line.
        add("pem: key lines, no end line", "pem-private-key", pemLines, {0, int(pemLines.size() + 1)}, pemBlock());
        const QString newlines = pemHead + QString(mb, QLatin1Char('\n'));
        add("pem: empty lines", "pem-private-key", newlines, {0, int(newlines.size() + 1)}, pemBlock());
        const QString crlf = pemHead + QStringLiteral("\r\n").repeated(mb / 2);
        add("pem: CRLF lines", "pem-private-key", crlf, {0, int(crlf.size() + 1)}, pemBlock());
        add("pem: label words", "pem-private-key", "-----BEGIN " + QStringLiteral("A ").repeated(mb / 2), {},
            pemBlock());
        add("pem: hyphens", "pem-private-key", pemHead + "#" + QString(mb, QLatin1Char('-')), {0, int(pemHead.size())},
            pemBlock());
        // Many begin lines, each cut short by a line that is no key line.
        const QString cut = pemHead + "#\n";
        Ranges cuts;
        const qsizetype cutCount = mb / cut.size();
        for (qsizetype i = 0; i < cutCount; ++i)
            cuts << int(i * cut.size()) << int(pemHead.size());
        add("pem: begin lines without end", "pem-private-key", cut.repeated(cutCount), cuts, pemBlock());
        add("connection: user run", "connection-string-password", "postgres://" + alnum(mb, 50), {},
            "mysql://u:" + alnum(12, 51) + "@h", 10);
        add("connection: password run", "connection-string-password", "postgres://u:" + alnum(mb, 50), {},
            "mysql://u:" + alnum(12, 51) + "@h", 10);
        add("connection: schemes", "connection-string-password", QStringLiteral("redis://:").repeated(mb / 9), {},
            "mysql://u:" + alnum(12, 51) + "@h", 10);
        add("card: digits", "credit-card", QString(mb, QLatin1Char('4')), {}, "4111 1111 1111 1111");
        add("card: separated digits", "credit-card", QStringLiteral("4 ").repeated(mb / 2), {}, "4111-1111-1111-1111");
        add("card: hyphen pairs", "credit-card", QStringLiteral("4--").repeated(mb / 3), {}, "378282246310005");
        add("entropy: long run", "high-entropy-token", alnum(mb, 52), {}, alnum(32, 53));
        add("entropy: runs of 201", "high-entropy-token", (alnum(201, 54) + " ").repeated(mb / 202), {},
            alnum(32, 53));
    }
    void adversarialInput()
    {
        QFETCH(QString, ruleID);
        QFETCH(QString, run);
        QFETCH(Ranges, inRun);
        QFETCH(QString, secret);
        QFETCH(int, secretOffset);
        const QString separator = QStringLiteral("\n#\n");
        const QString text = run + separator + secret;
        Ranges expected = inRun;
        expected << int(run.size() + separator.size() + secretOffset) << int(secret.size() - secretOffset);
        if (ruleID == "connection-string-password")
            expected.last() = 12;
        const auto matches = scannerFor(ruleID).scan(text);
        QCOMPARE(rangesOf(matches), expected);
    }

    // The shared scanner is used from several threads at once.
    void concurrentScans()
    {
        QStringList texts;
        for (int i = 0; i < 8; ++i)
            texts << "ghp_" + alnum(36, 60 + i) + " and " + jwtSample() + " " + alnum(30, 70 + i);
        QList<QList<SecretMatch>> expected;
        for (const QString &text : texts)
            expected << SecretScanner::shared().scan(text);

        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int round = 0; round < 50; ++round) {
                    for (int i = 0; i < texts.size(); ++i) {
                        if (SecretScanner::shared().scan(texts.at(i)) != expected.at(i))
                            ++failures;
                    }
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_SecretScanner)
#include "tst_SecretScanner.moc"
