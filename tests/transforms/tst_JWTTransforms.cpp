/*
 * Assembles tokens from Base64 parts and checks the indented JSON that jwtDecode, jwtHeader and
 * jwtPayload return. One test compares the full output of all three for a single token. The table
 * test then runs each token through all three and expects the same outcome from each, comparing
 * text only for the header.
 */
#include "TransformTestSupport.h"

#include "transforms/JWTTransforms.h"

#include <QTest>

namespace {

// Encodes the bytes as given, without checking them, so rows can also build parts that are not
// JSON or not UTF-8.
QString part(const QByteArray &json)
{
    return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

const QString header = part(R"({"alg":"HS256","typ":"JWT"})");
const QString payload = part(R"({"sub":"1234567890","name":"John Doe","iat":1516239022})");

} // namespace

class tst_JWTTransforms : public QObject
{
    Q_OBJECT

private slots:
    void decodesHeaderAndPayload();
    void decoding_data();
    void decoding();
};

void tst_JWTTransforms::decodesHeaderAndPayload()
{
    // The spaces in front and the line feed at the end must be ignored, and the third part leaves
    // no trace in the output.
    const QString token = QStringLiteral("  ") + header + QLatin1Char('.') + payload + QStringLiteral(".c2lnbmF0dXJl\n");
    // Members keep the order of the token: sub, name, iat, not sorted by name. The raw string's
    // line starts are part of the expected indentation.
    QCOMPARE(jwtDecode(token), QStringLiteral(R"({
  "header": {
    "alg": "HS256",
    "typ": "JWT"
  },
  "payload": {
    "sub": "1234567890",
    "name": "John Doe",
    "iat": 1516239022
  }
})"));
    QCOMPARE(jwtHeader(token), QStringLiteral("{\n  \"alg\": \"HS256\",\n  \"typ\": \"JWT\"\n}"));
    QCOMPARE(jwtPayload(token),
             QStringLiteral("{\n  \"sub\": \"1234567890\",\n  \"name\": \"John Doe\",\n  \"iat\": 1516239022\n}"));
}

void tst_JWTTransforms::decoding_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("headerText");
    QTest::addColumn<std::optional<TransformError>>("error");

    const QString alg = QStringLiteral("{\n  \"alg\": \"none\"\n}");
    const QString algNone = part(R"({"alg":"none"})");
    // The last dot makes an empty third part, which still counts as a part; without that dot the
    // token has two and fails.
    QTest::newRow("empty signature") << algNone + QLatin1Char('.') + payload + QLatin1Char('.') << alg << noError();
    // The JSON is 14 bytes, two more than a multiple of three, so this encoding ends in one =
    // sign.
    QTest::newRow("padded standard header")
        << QString::fromLatin1(QByteArray(R"({"alg":"none"})").toBase64()) + QLatin1Char('.') + payload + QLatin1Char('.')
        << alg << noError();
    // A header need not be an object, and 2.0 keeps its fraction digit.
    QTest::newRow("header is an array") << part("[1, 2.0]") + QLatin1Char('.') + payload + QStringLiteral(".s")
                                        << QStringLiteral("[\n  1,\n  2.0\n]") << noError();
    // 0xfb 0xff gives "-_8" in the URL-safe alphabet: a header that needs it.
    QTest::newRow("URL-safe alphabet") << part(QByteArray("{\"k\":\"\xef\xbf\xbf\"}")) + QLatin1Char('.') + payload
            + QStringLiteral(".s")
                                       << QString::fromUtf8("{\n  \"k\": \"\xef\xbf\xbf\"\n}") << noError();
    QTest::newRow("two parts") << algNone + QLatin1Char('.') + payload << QString()
                               << failsWith(ErrorCase::invalidJWT);
    QTest::newRow("four parts") << algNone + QLatin1Char('.') + payload + QStringLiteral(".s.t") << QString()
                                << failsWith(ErrorCase::invalidJWT);
    QTest::newRow("mixed alphabets") << QStringLiteral("ab+_.") + payload + QStringLiteral(".s") << QString()
                                     << failsWith(ErrorCase::invalidJWT);
    // Bad JSON inside a part is reported as invalidJWT, not as invalidJSON.
    QTest::newRow("header not JSON") << part("alg") + QLatin1Char('.') + payload + QStringLiteral(".s") << QString()
                                     << failsWith(ErrorCase::invalidJWT);
    // The header is fine here, yet jwtHeader must fail too, because decoding() expects one error
    // from all three functions.
    QTest::newRow("payload not UTF-8") << algNone + QLatin1Char('.') + part("\"\xff\"") + QStringLiteral(".s")
                                       << QString() << failsWith(ErrorCase::invalidJWT);
    QTest::newRow("empty") << QString() << QString() << failsWith(ErrorCase::invalidJWT);
}

void tst_JWTTransforms::decoding()
{
    QFETCH(QString, token);
    QFETCH(QString, headerText);
    QFETCH(std::optional<TransformError>, error);
    QString result;
    // result is filled only if jwtHeader returns, so its text is compared only in rows without an
    // error.
    QCOMPARE(thrownError([&] { result = jwtHeader(token); }), error);
    QCOMPARE(thrownError([&] { jwtDecode(token); }), error);
    QCOMPARE(thrownError([&] { jwtPayload(token); }), error);
    if (!error)
        QCOMPARE(result, headerText);
}

QTEST_GUILESS_MAIN(tst_JWTTransforms)
#include "tst_JWTTransforms.moc"
