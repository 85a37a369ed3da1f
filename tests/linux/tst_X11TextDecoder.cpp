/*
 * Feeds fixed bytes to the two static functions of X11TextDecoder and compares the text, without
 * needing a display. compoundText covers COMPOUND_TEXT, in which escape sequences choose the
 * character set of the lower and upper byte halves as the text goes on. decodeByTargetAndAnswer
 * covers the choice of encoding from the target asked for and the type answered. The first
 * function always yields a string, even from broken input, while the second can report with an
 * empty optional that it cannot decode.
 */
#include "linux/X11TextDecoder.h"

#include <QTest>

class tst_X11TextDecoder : public QObject
{
    Q_OBJECT

private slots:
    void compoundText_data()
    {
        // The rows build their bytes from C strings, which end at the first NUL, so no row can
        // hold a zero byte.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        // Before any escape the upper half is Latin-1, so 0xE9 is é. Tab and newline are kept,
        // unlike the control bytes of the last row.
        QTest::newRow("ASCII and Latin-1 to begin with") << QByteArray("caf\xe9 ok\tA\n") << QStringLiteral("caf\u00E9 ok\tA\n");
        QTest::newRow("Latin-2 right half") << QByteArray("Za\x1b-B\xbf\xf3\xb3\xe6") << QStringLiteral("Za\u017C\u00F3\u0142\u0107");
        // In the Cyrillic set 0xBF is U+041F; after the switch back 0xE9 is é again, where
        // Cyrillic would have given U+0449.
        QTest::newRow("Cyrillic, then Latin-1 again")
            << QByteArray("\x1b-L\xbf\xe0\xd8\x1b-A\xe9") << QStringLiteral("\u041F\u0440\u0438\u00E9");
        // Two bytes make one character here. Without the return to ASCII, the "!" would be taken
        // as the first half of another pair.
        QTest::newRow("JIS X 0208 in the left half") << QByteArray("\x1b$(B\x24\x22\x1b(B!") << QStringLiteral("\u3042!");
        QTest::newRow("GB 2312 in the right half") << QByteArray("\x1b$)A\xc4\xe3\xba\xc3") << QStringLiteral("\u4F60\u597D");
        QTest::newRow("KS C 5601 in the right half") << QByteArray("\x1b$)C\xc7\xd1") << QStringLiteral("\uD55C");
        QTest::newRow("UTF-8 segment") << QByteArray("a\x1b%G\xe2\x82\xac\xf0\x9f\x8e\x89\x1b%@b")
                                       << QStringLiteral("a\u20AC\U0001F389b");
        // The two bytes after the escape give the length: (0x80 - 128) * 128 + (0x8C - 128) = 12,
        // which is ten for the name, one for the 0x02 and one for 0xA4. The y therefore lies
        // outside the segment.
        QTest::newRow("extended segment naming its encoding")
            << QByteArray("x\x1b%/1\x80\x8ciso8859-15\x02\xa4y") << QStringLiteral("x\u20ACy");
        // The literal is split because "\x9b1" would be read as one longer hex escape.
        QTest::newRow("direction marks are left out") << QByteArray("a\x9b" "1]b\x9b]c") << QStringLiteral("abc");
        // Each byte of an unknown set gives one replacement character, so the loss stays visible
        // in the text.
        QTest::newRow("unknown set") << QByteArray("\x1b-Z\xe9\xe9") << QStringLiteral("\uFFFD\uFFFD");
        QTest::newRow("escape cut off at the end") << QByteArray("ok\x1b$") << QStringLiteral("ok");
        QTest::newRow("UTF-8 segment never closed") << QByteArray("\x1b%G\xc3\xa9") << QStringLiteral("\u00E9");
        QTest::newRow("control bytes carry no text") << QByteArray("a\x01\x85z") << QStringLiteral("az");
    }

    void compoundText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(X11TextDecoder::fromCompoundText(bytes), text);
    }

    void decodeByTargetAndAnswer_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("replyType");
        QTest::addColumn<std::optional<QString>>("text");

        const QByteArray eAcute("\xc3\xa9");
        QTest::newRow("UTF8_STRING") << eAcute << QStringLiteral("UTF8_STRING") << QStringLiteral("UTF8_STRING")
                                     << std::optional(QStringLiteral("\u00E9"));
        QTest::newRow("STRING is Latin-1") << QByteArray("\xe9") << QStringLiteral("STRING") << QStringLiteral("STRING")
                                           << std::optional(QStringLiteral("\u00E9"));
        // The target TEXT leaves the encoding to the owner, so the type of the answer decides
        // here.
        QTest::newRow("TEXT answered as STRING") << QByteArray("\xe9") << QStringLiteral("TEXT")
                                                 << QStringLiteral("STRING") << std::optional(QStringLiteral("\u00E9"));
        QTest::newRow("TEXT answered as UTF8_STRING")
            << eAcute << QStringLiteral("TEXT") << QStringLiteral("UTF8_STRING") << std::optional(QStringLiteral("\u00E9"));
        QTest::newRow("TEXT answered as COMPOUND_TEXT")
            << QByteArray("\x1b-B\xbf") << QStringLiteral("TEXT") << QStringLiteral("COMPOUND_TEXT")
            << std::optional(QStringLiteral("\u017C"));
        QTest::newRow("TEXT of an unnamed type, UTF-8 bytes")
            << eAcute << QStringLiteral("TEXT") << QStringLiteral("TEXT") << std::optional(QStringLiteral("\u00E9"));
        // A lone 0xE9 is not valid UTF-8, so it is read as Latin-1, while the two bytes of the row
        // above are valid and give the same letter.
        QTest::newRow("TEXT of an unnamed type, other bytes")
            << QByteArray("\xe9") << QStringLiteral("TEXT") << QString() << std::optional(QStringLiteral("\u00E9"));
        // 0xA4 is the euro sign in ISO-8859-15 but U+00A4 in Latin-1, so a charset that was
        // ignored would show.
        QTest::newRow("charset named in the target")
            << QByteArray("\xa4") << QStringLiteral("text/plain;charset=ISO-8859-15")
            << QStringLiteral("text/plain;charset=ISO-8859-15") << std::optional(QStringLiteral("\u20AC"));
        QTest::newRow("quoted charset, spaces")
            << QByteArray("\xcf\xf0") << QStringLiteral("text/plain; charset=\"windows-1251\"") << QString()
            << std::optional(QStringLiteral("\u041F\u0440"));
        // Nothing is returned although the bytes are plain ASCII: an unknown charset is not
        // guessed at.
        QTest::newRow("unknown charset") << QByteArray("abc") << QStringLiteral("text/plain;charset=x-nothing")
                                         << QString() << std::optional<QString>();
        QTest::newRow("text/plain is UTF-8") << eAcute << QStringLiteral("text/plain") << QString()
                                             << std::optional(QStringLiteral("\u00E9"));
    }

    void decodeByTargetAndAnswer()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, target);
        QFETCH(QString, replyType);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(X11TextDecoder::decode(bytes, target, replyType), text);
    }
};

QTEST_GUILESS_MAIN(tst_X11TextDecoder)
#include "tst_X11TextDecoder.moc"
