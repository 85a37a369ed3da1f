/*
 * Checks Base64 in both directions. decodeBase64Lenient turns text into bytes or none, while
 * base64Decode also requires the bytes to be UTF-8 text and throws a TransformError that tells the
 * two failures apart. The encoders are compared in the standard and the URL-safe alphabet, and the
 * standard result is decoded again.
 */
#include "TransformTestSupport.h"

#include "text/Base64Text.h"
#include "transforms/Base64Transforms.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<QByteArray>)

class tst_Base64Transforms : public QObject
{
    Q_OBJECT

private slots:
    void lenientDecoding_data();
    void lenientDecoding();
    void decodeTransform_data();
    void decodeTransform();
    void encoding_data();
    void encoding();
};

void tst_Base64Transforms::lenientDecoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QByteArray>>("bytes");
    const auto none = std::optional<QByteArray>();

    QTest::newRow("padded") << QStringLiteral("aGVsbG8=") << std::optional(QByteArray("hello"));
    QTest::newRow("unpadded") << QStringLiteral("aGVsbG8") << std::optional(QByteArray("hello"));
    QTest::newRow("spaces and line breaks anywhere")
        << QStringLiteral(" aG\r\nVs\tbG8 = \n") << std::optional(QByteArray("hello"));
    // The values 62, 63 and 60 give the bits 11111011 11111111 00, so the bytes are FB FF and the
    // last two bits are dropped.
    QTest::newRow("standard alphabet") << QStringLiteral("+/8=") << std::optional(QByteArray("\xfb\xff"));
    QTest::newRow("URL-safe alphabet") << QStringLiteral("-_8") << std::optional(QByteArray("\xfb\xff"));
    // Either alphabet is accepted, but not both in one text.
    QTest::newRow("mixed alphabets") << QStringLiteral("+_8=") << none;
    QTest::newRow("two characters") << QStringLiteral("aQ") << std::optional(QByteArray("i"));
    // Padding may be left out altogether, but where present it must fill the group of four.
    QTest::newRow("two characters and one pad") << QStringLiteral("aQ=") << none;
    // One character beyond a full group carries six bits, too few for a byte.
    QTest::newRow("five characters") << QStringLiteral("aGVsb") << none;
    QTest::newRow("three pads") << QStringLiteral("aQ===") << none;
    QTest::newRow("only pads") << QStringLiteral("==") << none;
    // Empty text is a failure here, not an empty byte array.
    QTest::newRow("empty") << QString() << none;
    QTest::newRow("foreign character") << QStringLiteral("aG$s") << none;
    QTest::newRow("pad inside") << QStringLiteral("aQ==aQ==") << none;
    QTest::newRow("non-ASCII") << QStringLiteral("aGé=") << none;
}

void tst_Base64Transforms::lenientDecoding()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QByteArray>, bytes);
    QCOMPARE(decodeBase64Lenient(text), bytes);
}

void tst_Base64Transforms::decodeTransform_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<std::optional<TransformError>>("error");

    QTest::newRow("UTF-8 text") << QStringLiteral("\n w6k= \n") << QStringLiteral("é") << noError();
    // The first group decodes to EF BB BF, which must stay in the text as U+FEFF.
    QTest::newRow("byte-order mark kept") << QStringLiteral("77u/eA==") << QStringLiteral("\xfeffx") << noError();
    QTest::newRow("three pads") << QStringLiteral("aGVsbG8===") << QString()
                                << failsWith(ErrorCase::invalidBase64);
    QTest::newRow("not Base64") << QStringLiteral("hello world!") << QString() << failsWith(ErrorCase::invalidBase64);
    QTest::newRow("lone 0xFF byte") << QStringLiteral("/w==") << QString() << failsWith(ErrorCase::notUTF8Text);
    // Decodes to ED A0 80, the surrogate U+D800 written as three bytes, which UTF-8 forbids.
    QTest::newRow("encoded surrogate") << QStringLiteral("7aCA") << QString() << failsWith(ErrorCase::notUTF8Text);
}

void tst_Base64Transforms::decodeTransform()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QFETCH(std::optional<TransformError>, error);
    QString result;
    QCOMPARE(thrownError([&] { result = base64Decode(text); }), error);
    // When an error is expected, result was not assigned and there is nothing to compare.
    if (!error)
        QCOMPARE(result, decoded);
}

void tst_Base64Transforms::encoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("standard");
    QTest::addColumn<QString>("urlSafe");

    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("two pads dropped") << QStringLiteral("a") << QStringLiteral("YQ==") << QStringLiteral("YQ");
    QTest::newRow("untrimmed") << QStringLiteral(" hi\n") << QStringLiteral("IGhpCg==") << QStringLiteral("IGhpCg");
    // The text is six UTF-8 bytes, C3 BF C3 BE 3E 3F, so it fills two groups without padding.
    QTest::newRow("plus and slash replaced") << QStringLiteral("ÿþ>?") << QStringLiteral("w7/Dvj4/")
                                             << QStringLiteral("w7_Dvj4_");
    QTest::newRow("lone surrogate as U+FFFD") << QString(QChar(0xD800)) << QStringLiteral("77+9")
                                              << QStringLiteral("77-9");
}

void tst_Base64Transforms::encoding()
{
    QFETCH(QString, text);
    QFETCH(QString, standard);
    QFETCH(QString, urlSafe);
    QCOMPARE(base64Encode(text), standard);
    QCOMPARE(base64UrlEncode(text), urlSafe);
    // Two kinds of text cannot make the round trip: empty text, because decoding refuses it, and a
    // lone surrogate, because it was encoded as U+FFFD.
    if (!text.isEmpty() && text.isValidUtf16())
        QCOMPARE(base64Decode(standard), text);
}

QTEST_GUILESS_MAIN(tst_Base64Transforms)
#include "tst_Base64Transforms.moc"
