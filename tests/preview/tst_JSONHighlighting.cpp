/*
 * Checks the text helpers behind the JSON preview: splitting JSON into coloured tokens, turning
 * line breaks into LF, and mapping offsets to line numbers. The tokenizer works on any text, valid
 * JSON or not, and stops at a limit counted in UTF-16 units; highlightedText turns such tokens
 * into format ranges for a text layout. Much of the checking concerns edges, where a token or
 * range must not reach past the cut or the text.
 */
#include "preview/JSONHighlighting.h"
#include "preview/LineBreaks.h"
#include "preview/LineNumberTable.h"

#include "design/Theme.h"

#include <QTest>

using Tokens = QList<JSONToken>;

class tst_JSONHighlighting : public QObject
{
    Q_OBJECT

private:
    // Each token as its kind and text, for readable comparisons.
    static QStringList describe(const QString &text, const Tokens &tokens)
    {
        // Indexed by the numeric value of JSONTokenKind, so the order must match the enum, and a
        // new kind needs a name here or the lookup runs past the array.
        static const char *names[] = {"key", "string", "number", "bool"};
        QStringList out;
        for (const JSONToken &t : tokens)
            out << QStringLiteral("%1 %2").arg(names[static_cast<int>(t.kind)], text.mid(t.location, t.length));
        return out;
    }

private slots:
    // A string counts as a key when a colon follows it, with whitespace and line breaks allowed
    // between. The literal null shares the bool kind.
    void tokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("members, numbers, literals")
            << "{\"a\": [1, -2.5e3, true, null], \"b\" : \"x\"}"
            << QStringList{"key \"a\"", "number 1", "number -2.5e3", "bool true", "bool null", "key \"b\"",
                           "string \"x\""};
        QTest::newRow("escaped quote") << "\"a\\\"b\" x" << QStringList{"string \"a\\\"b\""};
        QTest::newRow("unterminated string runs to the end") << "\"abc" << QStringList{"string \"abc"};
        QTest::newRow("string then only whitespace") << "\"k\"  \n\t" << QStringList{"string \"k\""};
        QTest::newRow("key across a line break") << "\"k\"\r\n:1" << QStringList{"key \"k\"", "number 1"};
        // Literals match only as whole words and in lower case.
        QTest::newRow("words that are not literals") << "TRUE True nullable falsey" << QStringList{};
        // A number is a run of number characters, not checked against JSON grammar, so even a lone
        // minus is one token.
        QTest::newRow("odd numbers") << "1.2.3 --1 -" << QStringList{"number 1.2.3", "number --1", "number -"};
        QTest::newRow("letters glued to digits") << "abc123" << QStringList{"number 123"};
        // The emoji takes two UTF-16 units, so a scanner counting it as one would give the digit
        // the wrong offset.
        QTest::newRow("non-ASCII is skipped") << "«true» 😀1" << QStringList{"bool true", "number 1"};
    }
    void tokens()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        QCOMPARE(describe(text, JSONHighlighting::tokenize(text, 65536)), tokens);
    }

    void limitCutsTokens()
    {
        const QString text = QStringLiteral("\"abcdef\": 12345");
        // The cut hides the closing quote and the colon, so the key becomes a plain string of 4
        // units.
        QCOMPARE(JSONHighlighting::tokenize(text, 4), (Tokens{{0, 4, JSONTokenKind::string}}));
        // The key fills units 0 to 7 and the digits start at 10, so a limit of 12 leaves two of
        // the five digits.
        QCOMPARE(JSONHighlighting::tokenize(text, 12), (Tokens{{0, 8, JSONTokenKind::key}, {10, 2, JSONTokenKind::number}}));
        QVERIFY(JSONHighlighting::tokenize(text, 0).isEmpty());
        QVERIFY(JSONHighlighting::tokenize(text, -3).isEmpty());
    }

    // In the first row 7 opening units, 592 letters and the backslash make exactly 600. A
    // backslash normally takes the next unit with it, which does not exist at the cut.
    void backslashAtTheCutStaysInside_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("limit");
        // The palette cuts its text at 600 characters; a string whose last unit is a
        // lone backslash used to end one unit past the cut.
        QTest::newRow("whole text ends in a backslash") << QString("{\"k\": \"") + QString(592, 'x') + "\\" << qsizetype(4000);
        QTest::newRow("cut right after a backslash") << QStringLiteral("\"ab\\cd\"") << qsizetype(4);
        QTest::newRow("backslash alone") << QStringLiteral("\"\\") << qsizetype(100);
    }
    void backslashAtTheCutStaysInside()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, limit);
        const qsizetype scanned = std::min(limit, text.size());
        const Tokens tokens = JSONHighlighting::tokenize(text, limit);
        QVERIFY(!tokens.isEmpty());
        // Ending earlier would lose the tail of the open string; ending later would point past the
        // scanned part.
        QCOMPARE(tokens.last().end(), scanned);
        for (const QTextLayout::FormatRange &range : JSONHighlighting::highlightedText(text))
            QVERIFY(range.start + range.length <= text.size());
    }

    // The loop stops at 5002 units, so number tokens lie on both sides of the limit and the last
    // range shows where colouring stops. The first range starts at 1, after the brace.
    void paletteRunsColourOnlyTheFirst4000Units()
    {
        QString text = QStringLiteral("{\"k\": [");
        while (text.size() < 5000)
            text += QStringLiteral("1, ");
        const auto ranges = JSONHighlighting::highlightedText(text);
        QVERIFY(!ranges.isEmpty());
        QCOMPARE(ranges.first().start, 1);
        QCOMPARE(ranges.first().format.foreground().color(), Theme::jsonKey());
        QVERIFY(ranges.last().start + ranges.last().length <= JSONHighlighting::paletteLimit);
    }

    void lineBreaksBecomeLF_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("none") << "a\nb" << "a\nb";
        QTest::newRow("CRLF") << "a\r\nb\r\n" << "a\nb\n";
        QTest::newRow("lone CR") << "a\rb\r" << "a\nb\n";
        // Only the second CR pairs with the LF; the first is a break of its own, giving two. In
        // the next row LF CR is no pair either.
        QTest::newRow("CR CR LF") << "a\r\r\nb" << "a\n\nb";
        QTest::newRow("LF CR") << "a\n\rb" << "a\n\nb";
        QTest::newRow("paragraph separator") << QString("a") + QChar(0x2029) + "b" << "a\nb";
        QTest::newRow("empty") << "" << "";
    }
    void lineBreaksBecomeLF()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QCOMPARE(LineBreaks::normalized(text), normalized);
    }

    // Each LF starts a new line at the next offset, even at the end of the text. The ruler widens
    // by digits in the last line number: nine lines need 31, ten need 38.
    void lineTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("starts");
        QTest::addColumn<int>("thickness");
        QTest::newRow("one line") << "abc" << QList<qsizetype>{0} << 31;
        QTest::newRow("trailing LF makes an empty last line") << "a\n" << QList<qsizetype>{0, 2} << 31;
        QTest::newRow("nine lines") << QString("\n").repeated(8) << QList<qsizetype>{0, 1, 2, 3, 4, 5, 6, 7, 8} << 31;
        QTest::newRow("ten lines") << QString("\n").repeated(9) << QList<qsizetype>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 38;
    }
    void lineTable()
    {
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, starts);
        QFETCH(int, thickness);
        const LineNumberTable table = LineNumberTable::build(text);
        QCOMPARE(table.lineStarts, starts);
        QCOMPARE(table.rulerThickness(), thickness);
    }

    void lineNumberOfOffset()
    {
        const LineNumberTable table = LineNumberTable::build(u"ab\ncd\n\nef");
        QCOMPARE(table.lineNumber(0), 1);
        QCOMPARE(table.lineNumber(2), 1);
        QCOMPARE(table.lineNumber(3), 2);
        QCOMPARE(table.lineNumber(6), 3);
        QCOMPARE(table.lineNumber(7), 4);
        QCOMPARE(table.lineNumber(100), 4);
        QCOMPARE(LineNumberTable{}.lineNumber(50), 1);
        QCOMPARE(LineNumberTable{}.rulerThickness(), 31);
        // 999 breaks make 1000 lines, four digits: 31 plus 3 times 7 is 52.
        QCOMPARE(LineNumberTable::build(QString(999, '\n')).rulerThickness(), 52);
    }
};

QTEST_MAIN(tst_JSONHighlighting)
#include "tst_JSONHighlighting.moc"
