#include "guard/SecretScanner.h"
#include "guard/SecretValidator.h"

#include "GuardTestData.h"

#include <QTest>

using namespace GuardTestData;

namespace {

QString base64url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString jwtWithHeader(const QByteArray &headerJSON)
{
    return base64url(headerJSON) + ".eyJzdWIiOiIxIn0." + alnum(20, 5);
}

} // namespace

// The validators a rule names; they live on SecretScanner as its static tests.
class tst_SecretValidator : public QObject {
    Q_OBJECT

private slots:
    void requiresDigit_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("letters only") << "sk-abcdefABCDEF" << false;
        QTest::newRow("digit at end") << "sk-abcdefABCDEF7" << true;
        QTest::newRow("digit at start") << "0abc" << true;
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("abc\u0663") << false;
        QTest::newRow("empty") << "" << false;
    }
    void requiresDigit()
    {
        QFETCH(QString, secret);
        QTEST(SecretScanner::validate(SecretValidator::requiresDigit, secret), "accepted");
    }

    void notPlaceholder_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << false;
        for (const char *word : {"password", "pass", "passwd", "pwd", "secret", "xxxx", "xxxxx", "changeme",
                                 "your_password"})
            QTest::addRow("%s", word) << QString(word) << false;
        QTest::newRow("changeme any case") << "ChAnGeMe" << false;
        QTest::newRow("PASSWORD") << "PASSWORD" << false;
        for (const char *start : {"$", "<", "{", "%", "[", "*"})
            QTest::addRow("starts with %s", start) << QString(QString(start) + "DB_PASS") << false;
        QTest::newRow("contains a placeholder word") << "mypassword1" << true;
        QTest::newRow("xxx") << "xxx" << true;
        QTest::newRow("dollar later") << "pa$$word" << true;
        QTest::newRow("real looking") << "hunter2" << true;
    }
    void notPlaceholder()
    {
        QFETCH(QString, secret);
        QTEST(SecretScanner::validate(SecretValidator::notPlaceholder, secret), "accepted");
    }

    void issuer_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("accepted");
        const auto row = [](const char *start, int length, bool accepted) {
            QTest::addRow("%s, %d digits", start, length) << QString(start) << length << accepted;
        };
        row("2221", 16, true);
        row("2720", 16, true);
        row("2220", 16, false);
        row("2721", 16, false);
        row("2221", 17, false);
        row("34", 15, true);
        row("37", 15, true);
        row("34", 16, false);
        row("37", 14, false);
        row("3528", 16, true);
        row("3589", 19, true);
        row("3528", 15, false);
        row("3527", 16, false);
        row("300", 14, true);
        row("305", 19, true);
        row("306", 14, false);
        row("36", 14, true);
        row("38", 19, true);
        row("36", 13, false);
        row("39", 14, true);
        row("4", 13, true);
        row("4", 14, false);
        row("4", 15, false);
        row("4", 16, true);
        row("4", 17, false);
        row("4", 18, false);
        row("4", 19, true);
        row("51", 16, true);
        row("55", 16, true);
        row("51", 15, false);
        row("50", 13, true);
        row("56", 19, true);
        row("58", 13, true);
        row("59", 16, false);
        row("6011", 16, true);
        row("6011", 15, false);
        row("65", 19, true);
        row("644", 16, true);
        row("649", 16, true);
        row("643", 16, false);
        row("62", 16, true);
        row("62", 15, false);
        row("63", 13, true);
        row("67", 19, true);
        row("68", 16, false);
        for (const char *first : {"0", "1", "7", "8", "9"})
            row(first, 16, false);
    }
    void issuer()
    {
        QFETCH(QString, start);
        QFETCH(int, length);
        QFETCH(bool, accepted);
        const QString number = cardNumber(start, length);
        QVERIFY(SecretScanner::passesLuhn(number));
        QCOMPARE(SecretScanner::hasKnownIssuer(number), accepted);
        QCOMPARE(SecretScanner::isCardNumber(number), accepted);
    }

    void luhnCard_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("visa") << "4111111111111111" << true;
        QTest::newRow("spaces") << "4111 1111 1111 1111" << true;
        QTest::newRow("hyphens") << "4111-1111-1111-1111" << true;
        QTest::newRow("mixed separators") << "4111 1111-1111 1111" << false;
        QTest::newRow("other character") << "4111.1111.1111.1111" << false;
        QTest::newRow("12 digits") << cardNumber("50", 12) << false;
        QTest::newRow("20 digits") << cardNumber("4", 20) << false;
        QTest::newRow("identical digits") << "0000000000000000" << false;
        QTest::newRow("identical fours") << "4444444444444444" << false;
        QTest::newRow("bad checksum") << "4111111111111112" << false;
        QTest::newRow("valid checksum, first digit 1") << cardNumber("1", 16) << false;
        QTest::newRow("amex 15") << "378282246310005" << true;
        QTest::newRow("amex digits as 16") << cardNumber("37", 16) << false;
    }
    void luhnCard()
    {
        QFETCH(QString, secret);
        QTEST(SecretScanner::validate(SecretValidator::luhnCard, secret), "accepted");
    }

    void luhn()
    {
        QVERIFY(SecretScanner::passesLuhn("79927398713"));
        QVERIFY(!SecretScanner::passesLuhn("79927398710"));
        QVERIFY(!SecretScanner::passesLuhn(""));
        QVERIFY(!SecretScanner::passesLuhn("12a4"));
    }

    void jwtHeader_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("sample") << jwtSample() << true;
        QTest::newRow("alg null") << jwtWithHeader(R"({"alg":null})") << true;
        QTest::newRow("alg none") << jwtWithHeader(R"({"alg":"none","typ":"JWT"})") << true;
        QTest::newRow("no alg") << jwtWithHeader(R"({"typ":"JWT"})") << false;
        QTest::newRow("array") << jwtWithHeader(R"(["alg"])") << false;
        QTest::newRow("not JSON") << jwtWithHeader("alg=HS256") << false;
        QTest::newRow("url-safe characters")
            << jwtWithHeader(QByteArray(R"({"alg":"HS256","kid":"???>>>"})")) << true;
        QTest::newRow("four parts") << jwtSample() + ".abcd" << false;
        QTest::newRow("two parts") << "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0" << false;
        QTest::newRow("not base64") << "eyJh*GciOiJIUzI1NiJ9.a.b" << false;
        QTest::newRow("impossible length") << "eyJhb.a.b" << false;
        QTest::newRow("empty") << "" << false;
    }
    void jwtHeader()
    {
        QFETCH(QString, secret);
        QTEST(SecretScanner::validate(SecretValidator::jwt, secret), "accepted");
    }

    void highEntropy_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("random token") << alnum(32, 7) << true;
        QTest::newRow("20 bytes") << alnum(20, 8) << true;
        QTest::newRow("19 bytes") << alnum(19, 8) << false;
        QTest::newRow("lower-case hex digest") << "da39a3ee5e6b4b0d3255bfef95601890afd80709" << false;
        QTest::newRow("hex-like with both cases")
            << "a1B2-c3D4-e5F6-0a9B-8c7D-6e5F-4a3B-2c1D" << false;
        QTest::newRow("no digit") << letters(32, 9) << false;
        QTest::newRow("no upper case") << alnum(32, 10).toLower() << false;
        // Sixteen distinct bytes, each twice: exactly 4.0 bits.
        QTest::newRow("entropy exactly 4") << QString("ABCDEFGHijklmn01").repeated(2) << false;
        QTest::newRow("entropy just above 4") << QString("ABCDEFGHijklmn01").repeated(2) + "Z" << true;
        QTest::newRow("word-like") << "Xq9ZhelloworldandmoreZ" << false;
        QTest::newRow("base64 of text")
            << QString::fromLatin1(QByteArray("Quorvane keeps clips safe!").toBase64()) << false;
        QTest::newRow("base64url of text")
            << base64url("Quorvane keeps clips safe, ok?>>") << false;
        QTest::newRow("path of words") << "/home/user/Documents/Projects/quorvane/README.md" << false;
        QTest::newRow("path with a token segment") << "/var/cache/" + alnum(24, 12) + "/data" << true;
        QTest::newRow("relative path, three slashes") << "a/b/" + alnum(24, 12) + "/c" << true;
        QTest::newRow("two slashes, tested whole") << "abc/" + alnum(24, 13) + "/xyz" << true;
        QTest::newRow("two slashes, words") << "Abc1/defghijklmnop/qrstuvwxyz" << false;
    }
    void highEntropy()
    {
        QFETCH(QString, secret);
        QTEST(SecretScanner::validate(SecretValidator::highEntropy, secret), "accepted");
    }

    void tokenTestParts()
    {
        QCOMPARE(SecretScanner::shannonEntropy(""), 0.0);
        QCOMPARE(SecretScanner::shannonEntropy("aaaa"), 0.0);
        QCOMPARE(SecretScanner::shannonEntropy("ab"), 1.0);
        QCOMPARE(SecretScanner::shannonEntropy("0123456789abcdef"), 4.0);

        QVERIFY(SecretScanner::isWordLike("abcdeXYZ12"));   // 5 of 10
        QVERIFY(!SecretScanner::isWordLike("abcdXYZ123")); // a run of 4 does not count
        QVERIFY(!SecretScanner::isWordLike("abcdeXYZ123"));

        QVERIFY(SecretScanner::isPathLike("/a/b"));
        QVERIFY(SecretScanner::isPathLike("a/b/c/d"));
        QVERIFY(!SecretScanner::isPathLike("a/b/c"));
        QVERIFY(!SecretScanner::isPathLike("/a/b+c"));
        QVERIFY(!SecretScanner::isPathLike("/a/b=c"));

        // Twelve bytes of text count, eleven do not.
        QVERIFY(SecretScanner::isBase64OfText(QString::fromLatin1(QByteArray("hello world!").toBase64())));
        QVERIFY(!SecretScanner::isBase64OfText(QString::fromLatin1(QByteArray("hello world").toBase64())));
        QVERIFY(!SecretScanner::isBase64OfText("not*base64*at*all"));
        // Padding stripped or not, both decodings are tried.
        QVERIFY(SecretScanner::isBase64OfText("==" + QString::fromLatin1(QByteArray("plain text here").toBase64())));
    }
};

QTEST_GUILESS_MAIN(tst_SecretValidator)
#include "tst_SecretValidator.moc"
