/*
 * Feeds RTF bytes to RTFTextReader::plainText and compares the optional text that comes back. No
 * value means the bytes are not RTF at all, while an RTF document without text gives an empty
 * string, so the two outcomes must stay apart. Damaged RTF still gives the text read up to the
 * damage. One table covers these cases, and a separate slot covers extreme nesting, where only the
 * start of the text is fixed.
 */
#include "capture/RTFTextReader.h"

#include <QTest>

// Test columns hold their values by metatype, so addColumn and QFETCH need this type declared.
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_RTFTextReader : public QObject
{
    Q_OBJECT

private slots:
    void plainText_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<std::optional<QString>>("expected");

        // A value streamed into a row must have exactly the column's type; a bare QString would
        // not match the optional column.
        auto text = [](const QString &s) { return std::optional<QString>(s); };

        // The font and colour tables give no text, and neither do raw line feeds. The line break
        // in the result comes from the backslash that stands right before a line feed.
        QTest::newRow("as a word processor writes it")
            << QByteArray("{\\rtf1\\ansi\\ansicpg1252\\cocoartf2761\n"
                          "{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
                          "{\\colortbl;\\red255\\green255\\blue255;}\n"
                          "{\\*\\expandedcolortbl;;}\n"
                          "\\pard\\tx560\\pardirnatural\\partightenfactor0\n\n"
                          "\\f0\\fs24 \\cf0 Hello \\b world\\b0 \\\n"
                          "second line}")
            << text(QStringLiteral("Hello world\nsecond line"));
        QTest::newRow("paragraphs, tabs and cells")
            << QByteArray("{\\rtf1 a\\par b\\tab c\\cell d\\row}") << text(QStringLiteral("a\nb\tc\td\n"));
        QTest::newRow("escaped braces and backslash")
            << QByteArray("{\\rtf1 \\{x\\} \\\\ y}") << text(QStringLiteral("{x} \\ y"));
        QTest::newRow("code-page bytes in 1252")
            << QByteArray("{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80}") << text(QStringLiteral("caf\u00E9 \u20AC"));
        QTest::newRow("code-page bytes in 1251")
            << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}") << text(QStringLiteral("\u041F\u0440\u0438"));
        QTest::newRow("unicode with one fallback character")
            << QByteArray("{\\rtf1 \\u8364?x}") << text(QStringLiteral("\u20ACx"));
        QTest::newRow("unicode without fallback (uc0)")
            << QByteArray("{\\rtf1\\uc0 \\u8217 s}") << text(QStringLiteral("\u2019s"));
        // Code units above 32767 are written as negative numbers: -10179 + 65536 is D83D hex and
        // -8704 + 65536 is DE00 hex, which together form U+1F600. Each question mark is a skipped
        // fallback.
        QTest::newRow("negative unicode and a surrogate pair")
            << QByteArray("{\\rtf1\\uc1 \\u-10179?\\u-8704?!}") << text(QStringLiteral("\U0001F600!"));
        // The escaped byte counts as one fallback character although it takes four bytes in the
        // source.
        QTest::newRow("fallback given as a code-page byte")
            << QByteArray("{\\rtf1 \\u233\\'e9!}") << text(QStringLiteral("\u00E9!"));
        QTest::newRow("special characters")
            << QByteArray("{\\rtf1 \\ldblquote a\\rdblquote\\~\\emdash\\bullet}")
            << text(QStringLiteral("\u201Ca\u201D\u00A0\u2014\u2022"));
        QTest::newRow("unknown starred destination skipped")
            << QByteArray("{\\rtf1 {\\*\\unknowndest hidden {nested}}shown}") << text(QStringLiteral("shown"));
        QTest::newRow("field keeps its result only")
            << QByteArray("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}") << text(QStringLiteral("link"));
        QTest::newRow("picture data skipped")
            << QByteArray("{\\rtf1 a{\\pict\\pngblip 89504e47}b}") << text(QStringLiteral("ab"));
        // The four bytes after the space are data, so their braces open and close nothing. The b
        // still belongs to the skipped group, and the next brace ends it.
        QTest::newRow("binary data skipped by length")
            << QByteArray("{\\rtf1 a{\\*\\blob\\bin4 }}{}b}c}") << text(QStringLiteral("ac"));
        QTest::newRow("binary data outside a destination")
            << QByteArray("{\\rtf1 a\\bin3 xyzb}") << text(QStringLiteral("ab"));
        QTest::newRow("leading white space allowed")
            << QByteArray("\r\n {\\rtf1 ok}") << text(QStringLiteral("ok"));
        QTest::newRow("empty document") << QByteArray("{\\rtf1}") << text(QString());

        // Damaged or false documents.
        QTest::newRow("not RTF") << QByteArray("plain words") << std::optional<QString>();
        QTest::newRow("HTML claiming to be RTF") << QByteArray("<p>hi</p>") << std::optional<QString>();
        QTest::newRow("empty") << QByteArray() << std::optional<QString>();
        QTest::newRow("missing closing braces")
            << QByteArray("{\\rtf1 {\\b bold} tail") << text(QStringLiteral("bold tail"));
        QTest::newRow("stray closing brace ends the document")
            << QByteArray("{\\rtf1 a}} b") << text(QStringLiteral("a"));
        QTest::newRow("truncated escapes")
            << QByteArray("{\\rtf1 a\\'4") << text(QStringLiteral("a"));
        QTest::newRow("lone backslash at the end") << QByteArray("{\\rtf1 a\\") << text(QStringLiteral("a"));
        // The space after the overlong word is its delimiter, so it goes with the word and y
        // stands alone.
        QTest::newRow("overlong control word")
            << QByteArray("{\\rtf1 \\") + QByteArray(100, 'x') + " y}" << text(QStringLiteral("y"));
        QTest::newRow("binary length beyond the end")
            << QByteArray("{\\rtf1 a\\bin999999 xyz}") << text(QStringLiteral("a"));
    }

    void plainText()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(RTFTextReader::plainText(rtf), expected);
    }

    void deepNestingStopsWithoutCrashing()
    {
        QByteArray rtf = "{\\rtf1 a";
        // A reader that called itself once per brace would run out of stack on a million of them.
        rtf += QByteArray(1'000'000, '{');
        rtf += "b";
        const std::optional<QString> text = RTFTextReader::plainText(rtf);
        QVERIFY(text);
        // Whether b, a million levels down, is kept is left open; only the text before the nesting
        // must be there.
        QVERIFY(text->startsWith(u"a"));
    }
};

QTEST_GUILESS_MAIN(tst_RTFTextReader)
#include "tst_RTFTextReader.moc"
