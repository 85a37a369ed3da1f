#include "guard/SecretMasker.h"
#include "guard/SecretScanner.h"

#include "GuardTestData.h"

#include <QTest>

using namespace GuardTestData;

namespace {

SecretRule maskRule(const QString &id, QStringList prefixes, int suffix)
{
    SecretRule rule;
    rule.id = id;
    rule.maskKeepPrefixes = std::move(prefixes);
    rule.maskKeepSuffix = suffix;
    return rule;
}

SecretMatch matchAt(const QString &ruleID, qsizetype location, qsizetype length)
{
    SecretMatch match;
    match.ruleID = ruleID;
    match.range = TextRange{location, length};
    return match;
}

const QString B = QString(8, QChar(0x2022));

} // namespace

class tst_SecretMasker : public QObject {
    Q_OBJECT

private slots:
    void maskedValue_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QStringList>("prefixes");
        QTest::addColumn<int>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("11 characters, no prefix") << "abcdefghijk" << QStringList{} << 4 << B;
        QTest::newRow("12 characters, no prefix") << "abcdefghijkl" << QStringList{} << 4 << B + "ijkl";
        QTest::newRow("20 with 8-character prefix")
            << "sk_live_abcdefghijkl" << QStringList{"sk_live_"} << 4 << "sk_live_" + B + "ijkl";
        QTest::newRow("19 with 8-character prefix")
            << "sk_live_abcdefghijk" << QStringList{"sk_live_"} << 4 << "sk_live_" + B;
        QTest::newRow("longest prefix wins")
            << "sk-proj-abcdefghijklmnop" << QStringList{"sk-", "sk-proj-"} << 4 << "sk-proj-" + B + "mnop";
        QTest::newRow("first of equal prefixes")
            << "abcdefghijklmnopqrst" << QStringList{"abc", "abc"} << 0 << "abc" + B;
        QTest::newRow("prefix not at start") << "xsk_live_ab" << QStringList{"sk_live_"} << 4 << B;
        QTest::newRow("suffix 0") << "eyJhbGciOiJIUzI1NiJ9.abc.def" << QStringList{"eyJ"} << 0 << "eyJ" + B;
        // Characters, not UTF-16 units: eleven emoji are 22 units but 11 characters.
        QTest::newRow("11 emoji") << QString("\U0001F511").repeated(11) << QStringList{} << 4 << B;
        QTest::newRow("12 emoji") << QString("\U0001F511").repeated(12) << QStringList{} << 4
                                  << B + QString("\U0001F511").repeated(4);
        // e + combining acute is one character; the kept suffix never splits it.
        const QString accented = QString("e\u0301");
        QTest::newRow("11 accented") << accented.repeated(11) << QStringList{} << 4 << B;
        QTest::newRow("12 accented") << accented.repeated(12) << QStringList{} << 4 << B + accented.repeated(4);
        QTest::newRow("flag at the end") << "abcdefghijk" + QString("\U0001F1E9\U0001F1EA") << QStringList{} << 4
                                         << B + "ijk" + QString("\U0001F1E9\U0001F1EA");
        // A prefix ending inside a character does not count.
        QTest::newRow("prefix splits a character")
            << "key-" + QString("\u0301") + "abcdefghijklmnop" << QStringList{"key-"} << 0 << B;
        QTest::newRow("huge secret stays short") << alnum(100000, 3) << QStringList{"Q7"} << 4
                                                 << "Q7" + B + alnum(100000, 3).right(4);
    }
    void maskedValue()
    {
        QFETCH(QString, secret);
        QFETCH(QStringList, prefixes);
        QFETCH(int, suffix);
        const SecretRule rule = maskRule("r", prefixes, suffix);
        const QString masked = SecretMasker::maskedValue(secret, &rule);
        QTEST(masked, "expected");
        QCOMPARE(masked.count(B), 1);
    }

    void noRule()
    {
        QCOMPARE(SecretMasker::maskedValue("anything at all, long enough", nullptr), B);
    }

    void mask()
    {
        const QList<SecretRule> rules = {maskRule("a", {"k_"}, 4), maskRule("b", {}, 0), maskRule("a", {}, 0)};
        const QString text = "x=k_abcdefghijklmn y=SECRET z";
        const QList<SecretMatch> matches = {matchAt("b", 21, 6), matchAt("a", 2, 16)};
        // Matches are taken by start; the first rule with an id wins.
        QCOMPARE(SecretMasker::mask(text, matches, rules), "x=k_" + B + "klmn y=" + B + " z");
    }

    void maskEdgeCases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<SecretMatch>>("matches");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no matches") << "plain text" << QList<SecretMatch>{} << "plain text";
        QTest::newRow("overlap: the first by start wins, the rest stays")
            << "0123456789" << QList<SecretMatch>{matchAt("b", 4, 4), matchAt("b", 2, 4)} << "01" + B + "6789";
        QTest::newRow("past the end left out")
            << "0123456789" << QList<SecretMatch>{matchAt("b", 8, 5)} << "0123456789";
        QTest::newRow("unknown rule id") << "ab SECRETVALUE cd" << QList<SecretMatch>{matchAt("zzz", 3, 11)}
                                         << "ab " + B + " cd";
        QTest::newRow("touching") << "aaaabbbb" << QList<SecretMatch>{matchAt("b", 0, 4), matchAt("b", 4, 4)}
                                  << B + B;
        QTest::newRow("negative start left out") << "abcdef" << QList<SecretMatch>{matchAt("b", -1, 3)} << "abcdef";
    }
    void maskEdgeCases()
    {
        QFETCH(QString, text);
        QFETCH(QList<SecretMatch>, matches);
        QTEST(SecretMasker::mask(text, matches, {maskRule("b", {}, 0)}), "expected");
    }

    void builtInTable_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("expected");
        QTest::newRow("aws key id") << "AKIAIOSFODNN7EXAMPLE" << "AKIA" + B + "MPLE";
        QTest::newRow("scoped key") << "sk-proj-" + alnum(40, 4) << "sk-proj-" + B + alnum(40, 4).right(4);
        QTest::newRow("jwt") << jwtSample() << "eyJ" + B;
        QTest::newRow("card") << "4111 1111 1111 1111" << B + "1111";
        QTest::newRow("private key") << pemBlock() << B;
    }
    void builtInTable()
    {
        QFETCH(QString, secret);
        const QString text = "before " + secret + " after";
        const QList<SecretMatch> matches = SecretScanner::shared().scan(text);
        QCOMPARE(matches.size(), 1);
        QFETCH(QString, expected);
        QCOMPARE(SecretMasker::mask(text, matches, SecretRule::builtIn()), "before " + expected + " after");
    }

    void connectionStringKeepsHost()
    {
        const QString text = "postgres://app:hunter2@db.example.com/app";
        const auto matches = SecretScanner::shared().scan(text);
        QCOMPARE(SecretMasker::mask(text, matches, SecretRule::builtIn()), "postgres://app:" + B + "@db.example.com/app");
    }
};

QTEST_GUILESS_MAIN(tst_SecretMasker)
#include "tst_SecretMasker.moc"
