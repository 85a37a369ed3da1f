/*
 * Checks percent encoding, decoding and the conversion of a query string to JSON as plain text
 * functions. Failures arrive as a thrown TransformError, which thrownError turns into a value to
 * compare with the error column. Where a row expects an error its text column is a placeholder and
 * is not compared.
 */
#include "TransformTestSupport.h"

#include "transforms/URLTransforms.h"

#include <QTest>

class tst_URLTransforms : public QObject
{
    Q_OBJECT

private slots:
    void encoding_data();
    void encoding();
    void decoding_data();
    void decoding();
    void queryToJSON_data();
    void queryToJSON();
};

void tst_URLTransforms::encoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("unreserved kept") << QStringLiteral("aZ09-._~") << QStringLiteral("aZ09-._~");
    // Escapes are made per UTF-8 byte: é gives C3 A9, and the emoji gives the four bytes F0 9F 98
    // 80.
    QTest::newRow("reserved and non-ASCII escaped, upper-case hex")
        << QStringLiteral(" a/b+c?é😀") << QStringLiteral("%20a%2Fb%2Bc%3F%C3%A9%F0%9F%98%80");
    QTest::newRow("untrimmed line break") << QStringLiteral("x\n") << QStringLiteral("x%0A");
    QTest::newRow("empty") << QString() << QString();
}

void tst_URLTransforms::encoding()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(urlEncode(text), encoded);
    // Decoding trims its input before it resolves escapes, so the line break in x%0A survives the
    // way back.
    QCOMPARE(urlDecode(encoded), text);
}

void tst_URLTransforms::decoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<std::optional<TransformError>>("error");

    // Outer white space goes and a literal plus stays a plus. Both %2b and %C3 decode, so hex
    // digits may have either case.
    QTest::newRow("escapes, plus stays") << QStringLiteral("  a%20b+c%2b%C3%A9\n") << QStringLiteral("a b+c+é")
                                         << noError();
    QTest::newRow("percent without digits") << QStringLiteral("100%") << QString()
                                            << failsWith(ErrorCase::invalidURLEncoding);
    QTest::newRow("percent and one digit") << QStringLiteral("%4") << QString()
                                           << failsWith(ErrorCase::invalidURLEncoding);
    QTest::newRow("percent and non-hex") << QStringLiteral("%zz") << QString()
                                         << failsWith(ErrorCase::invalidURLEncoding);
    // The byte FF cannot occur in UTF-8, so a well-formed escape still fails.
    QTest::newRow("escapes not UTF-8") << QStringLiteral("%FF") << QString()
                                       << failsWith(ErrorCase::invalidURLEncoding);
    // C3 announces a second byte that does not follow.
    QTest::newRow("truncated UTF-8") << QStringLiteral("%C3") << QString()
                                     << failsWith(ErrorCase::invalidURLEncoding);
}

void tst_URLTransforms::decoding()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QFETCH(std::optional<TransformError>, error);
    QString result;
    // The assignment happens inside the lambda, so a throw leaves result untouched.
    QCOMPARE(thrownError([&] { result = urlDecode(text); }), error);
    if (!error)
        QCOMPARE(result, decoded);
}

void tst_URLTransforms::queryToJSON_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("json");
    QTest::addColumn<std::optional<TransformError>>("error");

    // The values of a repeated name are gathered in order. Unlike in urlDecode, a plus here means
    // a space, and the fragment after # is dropped.
    QTest::newRow("repeated name becomes an array")
        << QStringLiteral("https://example.com/p?a=1&b=x+y&a=%C3%A9#frag")
        << QStringLiteral("{\n  \"a\": [\n    \"1\",\n    \"é\"\n  ],\n  \"b\": \"x y\"\n}") << noError();
    // The pair is split at its first equals sign, so the value is 1%2B1=2. The plus must become a
    // space before escapes are resolved, or the decoded %2B would turn into a space too.
    QTest::newRow("name without value, encoded plus")
        << QStringLiteral("?flag&q=1%2B1=2") << QStringLiteral("{\n  \"flag\": \"\",\n  \"q\": \"1+1=2\"\n}")
        << noError();
    QTest::newRow("no question mark, no scheme: read whole")
        << QStringLiteral(" k=v \n") << QStringLiteral("{\n  \"k\": \"v\"\n}") << noError();
    QTest::newRow("names escaped") << QStringLiteral("?%22q%22=%5C") << QStringLiteral("{\n  \"\\\"q\\\"\": \"\\\\\"\n}")
                                   << noError();
    // Separators without names give an empty object, whereas a query with no characters, as in the
    // row "empty query", is an error.
    QTest::newRow("only separators") << QStringLiteral("?&&&") << QStringLiteral("{}") << noError();
    // The scheme marks this as a URL, so the equals sign in its path is not read as a pair.
    QTest::newRow("URL without query") << QStringLiteral("https://example.com/a=b") << QString()
                                       << failsWith(ErrorCase::emptyInput);
    QTest::newRow("empty query") << QStringLiteral("https://example.com/?#x") << QString()
                                 << failsWith(ErrorCase::emptyInput);
    QTest::newRow("empty text") << QStringLiteral("  ") << QString() << failsWith(ErrorCase::emptyInput);
    QTest::newRow("bad escape") << QStringLiteral("?a=%G1") << QString() << failsWith(ErrorCase::invalidURLEncoding);
}

void tst_URLTransforms::queryToJSON()
{
    QFETCH(QString, text);
    QFETCH(QString, json);
    QFETCH(std::optional<TransformError>, error);
    QString result;
    // The global qualifier is needed because the test method of the same name hides the free
    // function.
    QCOMPARE(thrownError([&] { result = ::queryToJSON(text); }), error);
    if (!error)
        QCOMPARE(result, json);
}

QTEST_GUILESS_MAIN(tst_URLTransforms)
#include "tst_URLTransforms.moc"
