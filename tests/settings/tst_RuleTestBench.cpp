#include "../guard/GuardTestData.h"

#include "EventWaits.h"

#include "settings/RuleTestBench.h"
#include "preferences/SettingsStore.h"

#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace GuardTestData;

namespace {

const QString awsKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
const QString placeholderText = QStringLiteral("Matches show here: the rule, and what would happen.");
const QString noMatchText = QStringLiteral("No rule matched \u2014 this would be saved normally");

QString matched(const QString &rule, const QString &outcome)
{
    return QStringLiteral("Matched \u00B7 %1 \u2192 %2").arg(rule, outcome);
}

} // namespace

using Actions = QMap<SecretCategory, GuardAction>;
Q_DECLARE_METATYPE(Actions)

class tst_RuleTestBench : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<RuleTestBench> m_bench;

    // Types the text (as a paste would put it) and waits for its result.
    void enter(const QString &text)
    {
        QSignalSpy shown(m_bench.get(), &RuleTestBench::resultShown);
        m_bench->field()->setText(text);
        QVERIFY(shown.wait(60000));
        QTRY_VERIFY(!m_bench->isScanning());
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<SettingsStore>(
            std::make_unique<QSettings>(m_folder->filePath(QStringLiteral("s.conf")), QSettings::IniFormat));
        m_bench = std::make_unique<RuleTestBench>(*m_store);
        m_bench->resize(560, 200);
        m_bench->show();
    }

    void cleanup()
    {
        m_bench.reset();
        m_store.reset();
    }

    void results_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Actions>("actions");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("rule");

        const Actions none;
        QTest::newRow("blanks") << "   " << none << noMatchText << QString();
        QTest::newRow("plain words") << "lunch at noon?" << none << noMatchText << QString();
        QTest::newRow("aws key") << "key " + awsKey << none << matched("AWS Access Key ID", "30s self-destruct")
                                 << "rule aws-access-key-id";
        QTest::newRow("jwt then aws: the first match")
            << jwtSample() + " " + awsKey << none << matched("JSON Web Token", "30s self-destruct") << "rule jwt";
        QTest::newRow("category off") << awsKey << Actions{{SecretCategory::cloudKey, GuardAction::allow}}
                                      << matched("AWS Access Key ID", "saved normally") << "rule aws-access-key-id";
        QTest::newRow("category drop") << awsKey << Actions{{SecretCategory::cloudKey, GuardAction::drop}}
                                       << matched("AWS Access Key ID", "dropped") << "rule aws-access-key-id";
        QTest::newRow("category mask") << awsKey << Actions{{SecretCategory::cloudKey, GuardAction::mask}}
                                       << matched("AWS Access Key ID", "masked") << "rule aws-access-key-id";
        // The earliest secret's own category decides what the bench says, whatever a
        // later secret's category would do.
        QTest::newRow("jwt off, a later key dropped")
            << jwtSample() + " " + awsKey
            << Actions{{SecretCategory::jwt, GuardAction::allow}, {SecretCategory::cloudKey, GuardAction::drop}}
            << matched("JSON Web Token", "saved normally") << "rule jwt";
        QTest::newRow("jwt masked, a later key self-destructs")
            << jwtSample() + " " + awsKey << Actions{{SecretCategory::jwt, GuardAction::mask}}
            << matched("JSON Web Token", "masked") << "rule jwt";
        QTest::newRow("all matches off")
            << jwtSample() + " " + awsKey
            << Actions{{SecretCategory::jwt, GuardAction::allow}, {SecretCategory::cloudKey, GuardAction::allow}}
            << matched("JSON Web Token", "saved normally") << "rule jwt";
        // Without an override the category's default, as its row of the rule table shows
        // it, also for a test key whose own rule only masks.
        QTest::newRow("test key, no override") << "sk_test_" + alnum(24, 5) << none
                                               << matched("Stripe Test Key", "30s self-destruct") << "rule stripe-test-key";
        QTest::newRow("test key, payment keys masked")
            << "sk_test_" + alnum(24, 5) << Actions{{SecretCategory::paymentKey, GuardAction::mask}}
            << matched("Stripe Test Key", "masked") << "rule stripe-test-key";
        QTest::newRow("right-to-left around a key")
            << QStringLiteral("\u05DE\u05E4\u05EA\u05D7 ") + awsKey + QStringLiteral(" \u0645\u0641\u062A\u0627\u062D")
            << none << matched("AWS Access Key ID", "30s self-destruct") << "rule aws-access-key-id";
        QTest::newRow("lone surrogates") << QStringLiteral("\xD800 ") + awsKey + QStringLiteral(" \xDC00") << none
                                         << matched("AWS Access Key ID", "30s self-destruct") << "rule aws-access-key-id";
        QTest::newRow("secret past 4000 characters") << QString(4000, u'x') + " " + awsKey << none << noMatchText
                                                     << QString();
        QTest::newRow("secret past 4000 clusters, within 4000 code units")
            << QString(3998, u'x') + QStringLiteral("e\u0301e\u0301") + " " + awsKey << none << noMatchText << QString();
    }

    void results()
    {
        QFETCH(QString, text);
        QFETCH(Actions, actions);
        QFETCH(QString, result);
        QFETCH(QString, rule);
        m_store->setCategoryActions(actions);
        enter(text);
        QCOMPARE(m_bench->resultText(), result);
        QCOMPARE(m_bench->ruleText(), rule);
    }

    void emptyFieldShowsThePlaceholder()
    {
        QCOMPARE(m_bench->resultText(), placeholderText);
        enter(awsKey);
        enter(QString());
        QCOMPARE(m_bench->resultText(), placeholderText);
    }

    void followsTheRuleTable()
    {
        enter(awsKey);
        QSignalSpy shown(m_bench.get(), &RuleTestBench::resultShown);
        m_store->setCategoryAction(GuardAction::drop, SecretCategory::cloudKey);
        QVERIFY(shown.wait(60000));
        QCOMPARE(m_bench->resultText(), matched("AWS Access Key ID", "dropped"));
    }

    void bothSecretsAreBarsInThePreview()
    {
        const QString text = jwtSample() + " and " + awsKey;
        enter(text);
        const RuleTestResult &result = m_bench->result();
        QCOMPARE(result.secrets.size(), 2);
        QCOMPARE(text.mid(result.secrets[1].location, result.secrets[1].length), awsKey);
        QVERIFY(m_bench->previewLines().size() <= 2);
    }

    void previewKeepsToTwoLines()
    {
        enter(QString(600, u'a') + " " + awsKey);
        QCOMPARE(m_bench->previewLines().size(), 2);
    }

    // Far more than anyone pastes: the field keeps its bound, the scan its limit, and an
    // answer comes.
    void aMegabyteOfAdversarialText()
    {
        QString text;
        text.reserve(1 << 20);
        while (text.size() < (1 << 20))
            text += QStringLiteral("e\u0301\u0301\u0301 \xD800\u202E") + alnum(40, uint(text.size()));
        enter(text);
        QVERIFY(m_bench->result().scanned.size() <= m_bench->field()->maxLength());
        QVERIFY(!m_bench->resultText().isEmpty());
    }

    void prefixCountsClusters()
    {
        QCOMPARE(RuleTestResult::prefix(QStringLiteral("ab"), 4000), QStringLiteral("ab"));
        QCOMPARE(RuleTestResult::prefix(QStringLiteral("e\u0301e\u0301e\u0301"), 2), QStringLiteral("e\u0301e\u0301"));
        QCOMPARE(RuleTestResult::prefix(QStringLiteral("\U0001F600\U0001F600"), 1), QStringLiteral("\U0001F600"));
        QCOMPARE(RuleTestResult::prefix(QString(), 3), QString());
    }

    void theBenchStoresNothing()
    {
        enter(awsKey);
        enter(jwtSample());
        QVERIFY(m_store->categoryActions().isEmpty());
        QVERIFY(!QFileInfo::exists(m_folder->filePath(QStringLiteral("s.conf"))));
    }
};

QTEST_MAIN(tst_RuleTestBench)
#include "tst_RuleTestBench.moc"
