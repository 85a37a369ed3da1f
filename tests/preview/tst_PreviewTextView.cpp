/*
 * Checks the read-only text preview: line breaks, ruler, JSON colours, scroll position and the
 * handling of very long lines. The view holds a long line as several document blocks, called rows,
 * so document positions and text offsets differ, and the helpers here translate between them. Most
 * tests give the view an input, then read back its document, line table or clipboard text. Colours
 * are compared as resolved in the dark appearance, so a test that switches the appearance has to
 * switch it back.
 */
#include "preview/PreviewTextView.h"

#include "EventWaits.h"

#include "design/Theme.h"
#include "preview/JSONHighlighting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace {

// One stretch of a single colour. The start counts from the block in colourTable() but from the
// whole text in textRuns(), so runs of the two must not be compared with each other.
struct Run
{
    int start;
    int length;
    QRgb color;
    bool operator==(const Run &) const = default;
};

// The colour runs of every block, by block number.
QList<QList<Run>> colourTable(const PreviewTextView &view)
{
    // A block without colours still adds an empty list, so that the index stays equal to the block
    // number.
    QList<QList<Run>> table;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        QList<Run> runs;
        // The colours are read from the layout's extra formats, not from the character formats of
        // the document.
        for (const QTextLayout::FormatRange &range : block.layout()->formats())
            runs.append({range.start, range.length, range.format.foreground().color().rgb()});
        table.append(runs);
    }
    return table;
}

// The colour runs in offsets of the text itself: a run cut by a row break is one run.
QList<Run> textRuns(const PreviewTextView &view)
{
    QList<Run> runs;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            // The cuts between rows take up positions in the document that the text does not have;
            // textOffset() removes them.
            const Run run{int(view.rows().textOffset(block.position() + range.start)), range.length,
                          range.format.foreground().color().rgb()};
            // Runs are joined only if they touch, share a colour, and the second opens a row that
            // continues its line. With a cut at offset 1000, a string from 996 to 1006 shows up as
            // {996, 4} and {1000, 6} and becomes {996, 10}. Two touching runs inside one row stay
            // apart.
            if (!runs.isEmpty() && runs.last().start + runs.last().length == run.start && runs.last().color == run.color
                && range.start == 0 && view.rows().continuesLine(block.position()))
                runs.last().length += run.length;
            else
                runs.append(run);
        }
    }
    return runs;
}

// What a copy of the view's selection puts on the clipboard.
QString copied(PreviewTextView &view)
{
    // Cleared first, so that a copy that does nothing gives an empty text and not the result of an
    // earlier one.
    QGuiApplication::clipboard()->clear();
    view.copy();
    return QGuiApplication::clipboard()->text();
}

// Whether the document blocks laid out so far are only those of a page, none longer
// than a row: at most one per line the viewport holds and two partly in sight, for the
// page in sight and the last page (which sets how far the view scrolls).
bool onlyRowsInSightLaidOut(const PreviewTextView &view)
{
    // For example, a viewport 380 pixels high with lines of 15 holds 25 whole lines; with the two
    // partly in sight that makes 27, and 54 for both pages.
    const int linesInSight = 2 * (view.viewport()->height() / view.fontMetrics().lineSpacing() + 2);
    int blocks = 0;
    qsizetype longest = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        // A block that was never laid out has no lines in its layout, which is how untouched
        // blocks are told from the others.
        if (block.layout()->lineCount() > 0) {
            ++blocks;
            longest = std::max<qsizetype>(longest, block.length());
        }
    }
    // The extra one is the block separator, which QTextBlock::length() counts along with the
    // characters.
    if (blocks <= linesInSight && longest <= LongLineRows::rowLength + 1)
        return true;
    // The caller's QVERIFY would only report false, so the numbers are printed here.
    qWarning("%d blocks laid out where %d may be, the longest of %lld characters", blocks, linesInSight,
             qlonglong(longest));
    return false;
}

// The last copy is cut to reach the exact size, so a text may end in the middle of a piece. The
// piece must not be empty, or the loop would never end.
QString repeatedTo(const QString &piece, qsizetype size)
{
    QString text;
    while (text.size() < size)
        text += piece;
    return text.left(size);
}

// The flags are, in order: monospaced, wrap, line numbers and JSON colours. Only wrap can vary
// here.
PreviewTextInput json(const QString &text, bool wrap = true)
{
    return {text, true, wrap, true, true};
}

} // namespace

Q_DECLARE_METATYPE(Run)

class tst_PreviewTextView : public QObject
{
    Q_OBJECT

private slots:
    // The tests below resolve their expected colours for the dark appearance.
    void initTestCase() { Theme::shared().setForcedAppearance(Appearance::dark); }

    // The scroll bars of an unwrapped text are drawn in the appearance: dark on the dark
    // surface, light on the light one.
    void scrollBarsFollowTheAppearance_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void scrollBarsFollowTheAppearance()
    {
        QFETCH(bool, dark);
        PreviewTextView view;
        QStringList lines;
        // Forty long lines overflow a view of 240 by 160 both ways, so that both scroll bars
        // appear.
        for (int i = 0; i < 40; ++i)
            lines << QStringLiteral("line %1 runs well past the right edge of this small preview").arg(i);
        view.setInput({lines.join(u'\n'), true, false, false, false});
        view.resize(240, 160);
        view.show();
        // The switch comes after show(), so bars that already exist have to take on the new
        // appearance.
        Theme::shared().setForcedAppearance(dark ? Appearance::dark : Appearance::light);
        for (QScrollBar *bar : {view.horizontalScrollBar(), view.verticalScrollBar()}) {
            QTRY_VERIFY(bar->isVisible());
            const QImage image = bar->grab().toImage();
            qint64 lightness = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    lightness += QColor(image.pixel(x, y)).lightness();
            // The mean lightness runs from 0 to 255. The wide gap between the limits 96 and 160
            // lets the handle and its edges differ from the groove without tipping the result.
            const qint64 mean = lightness / (qint64(image.width()) * image.height());
            QVERIFY2(dark ? mean < 96 : mean > 160, qPrintable(QString::number(mean)));
        }
        Theme::shared().setForcedAppearance(Appearance::dark);
    }

    void lineBreaksOfAnyKindColourAndNumberAlike_data()
    {
        QTest::addColumn<QString>("lineBreak");
        QTest::newRow("CRLF") << "\r\n";
        QTest::newRow("lone CR") << "\r";
        QTest::newRow("paragraph separator") << QString(QChar(0x2029));
    }
    void lineBreaksOfAnyKindColourAndNumberAlike()
    {
        QFETCH(QString, lineBreak);
        const QStringList lines{"{", "  \"name\": \"qv\",", "  \"list\": [1, 22, -3],", "  \"ok\": true", "}"};
        PreviewTextView reference;
        reference.setInput(json(lines.join('\n')));
        PreviewTextView view;
        view.setInput(json(lines.join(lineBreak)));

        // Five lines joined by four breaks must give five blocks: a CRLF counts as one break, not
        // two.
        QCOMPARE(view.document()->blockCount(), 5);
        QCOMPARE(view.toPlainText(), lines.join('\n'));
        QCOMPARE(view.lineTable().lineCount(), 5);
        // Line starts count in the text after its breaks became single characters; otherwise each
        // CRLF would push the following starts on by one.
        QCOMPARE(view.lineTable().lineStarts, reference.lineTable().lineStarts);
        const auto table = colourTable(view);
        QCOMPARE(table, colourTable(reference));
        // Line 4 starts with the key "ok": its colour sits on the key, not shifted.
        const QRgb key = Theme::jsonKey.resolve(Appearance::dark).rgb();
        const QRgb boolean = Theme::jsonBool.resolve(Appearance::dark).rgb();
        // In this line two spaces come first, the quoted key takes offsets 2 to 5, the colon and a
        // space follow, and true starts at 8. The colon gets no run.
        QCOMPARE(table[3], (QList<Run>{{2, 4, key}, {8, 4, boolean}}));
    }

    void rulerWidthFollowsLineCount()
    {
        PreviewTextView view;
        // The width before any input was set.
        QCOMPARE(view.rulerThickness(), 40);
        view.setInput(json(QString("1\n").repeated(8) + "1"));
        // The width is 7 per digit of the line count plus 24: 9 lines need one digit and give 31,
        // 10 lines need two and give 38.
        QCOMPARE(view.rulerThickness(), 31);
        view.setInput(json(QString("1\n").repeated(9) + "1"));
        QCOMPARE(view.rulerThickness(), 38);
        QVERIFY(view.isRulerShown());
    }

    void lineNumbersOffHidesTheSameRuler()
    {
        PreviewTextView view;
        view.resize(400, 300);
        view.show();
        view.setInput(json("[1,\n2]"));
        QVERIFY(view.isRulerShown());
        // Text and line number flag change together: three lines arrive while the ruler is hidden,
        // not removed.
        view.setInput({"[1,\n2,\n3]", true, true, false, true});
        QVERIFY(view.hasRuler());
        QVERIFY(!view.isRulerShown());
        QCOMPARE(view.lineTable().lineCount(), 2); // kept as it was while hidden
        // The text is the same as in the hidden state, so showing the ruler must by itself bring
        // the line table up to date.
        view.setInput(json("[1,\n2,\n3]"));
        QVERIFY(view.isRulerShown());
        QCOMPARE(view.lineTable().lineCount(), 3);
        // The text area starts where the ruler ends, so they never overlap.
        QCOMPARE(view.viewport()->x(), view.rulerThickness());
    }

    void wrapAloneKeepsTextAndScroll()
    {
        PreviewTextView view;
        view.resize(300, 200);
        view.show();
        QString text;
        // The lines are short enough not to wrap, so scroll value 50 means the same line in both
        // modes, and there are enough of them to scroll that far.
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("{\"line\": %1}\n").arg(i);
        view.setInput(json(text));
        QCOMPARE(view.contentBuilds(), 1);
        view.verticalScrollBar()->setValue(50);
        // Only wrap differs, so the document must not be built again, which would lose the scroll
        // position.
        view.setInput(json(text, false));
        QCOMPARE(view.contentBuilds(), 1);
        QCOMPARE(view.lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(view.verticalScrollBar()->value(), 50);
        // An input equal to the present one changes nothing.
        view.setInput(json(text, false));
        QCOMPARE(view.contentBuilds(), 1);

        view.setInput(json(text + "{}", false));
        QCOMPARE(view.contentBuilds(), 2);
        QCOMPARE(view.verticalScrollBar()->value(), 0);
        view.verticalScrollBar()->setValue(20);
        // The text is unchanged, but a different font also builds the content anew and returns to
        // the top.
        view.setInput({text + "{}", false, false, true, true});
        QCOMPARE(view.contentBuilds(), 3);
        QCOMPARE(view.verticalScrollBar()->value(), 0);
    }

    void colouringStopsAtTheLimit()
    {
        // A string that starts before the limit and ends after it is coloured up to it.
        QString text = QString(65530, ' ') + QStringLiteral("\"abcdefghij\" 1");
        PreviewTextView view;
        view.setInput(json(text));
        view.selectAll();
        QCOMPARE(copied(view), text);
        // The limit is 65536 units and the string starts at 65530, so 6 units are coloured: the
        // quote and abcde. The number after it gets no colour, though the copy above still holds
        // the whole text.
        QCOMPARE(textRuns(view), (QList<Run>{{65530, 6, Theme::jsonString.resolve(Appearance::dark).rgb()}}));
    }

    void plainTextIsNotColoured()
    {
        PreviewTextView view;
        view.setInput({"{\"a\": 1}", false, true, false, false});
        QVERIFY(colourTable(view)[0].isEmpty());
        // The ruler is not even made while no input has asked for line numbers; this differs from
        // one that is merely hidden.
        QVERIFY(!view.hasRuler());
        QVERIFY(!view.font().fixedPitch() || view.font().pixelSize() == 13);
        // Proportional text is set at 13 pixels, monospaced text at 12.
        QCOMPARE(view.font().pixelSize(), 13);
        view.setInput({"{\"a\": 1}", true, true, false, false});
        QCOMPARE(view.font().pixelSize(), 12);
    }

    void appearanceChangeRecolours()
    {
        PreviewTextView view;
        view.setInput(json("{\"a\": 1}"));
        // No new input is set, so the view has to follow the theme by itself.
        Theme::shared().setForcedAppearance(Appearance::light);
        QCOMPARE(colourTable(view)[0].first().color, Theme::jsonKey.resolve(Appearance::light).rgb());
        Theme::shared().setForcedAppearance(Appearance::dark);
        QCOMPARE(colourTable(view)[0].first().color, Theme::jsonKey.resolve(Appearance::dark).rgb());
    }

    void hugeTextsStayBounded()
    {
        // 100,000 lines of JSON: numbered whole, coloured in the first 64 Ki units.
        QString lines;
        lines.reserve(1'100'000);
        lines += "[\n";
        // The two brackets and 99,998 numbers make 100,000 lines; the last bracket ends without a
        // break that would add one more.
        for (int i = 0; i < 99'998; ++i)
            lines += QStringLiteral("  %1,\n").arg(i % 1000);
        lines += "]";
        PreviewTextView view;
        view.resize(500, 400);
        view.setInput(json(lines));
        QCOMPARE(view.lineTable().lineCount(), 100'000);
        QCOMPARE(view.rulerThickness(), 6 * 7 + 24);
        // The coloured part ends after roughly 9,500 of these short lines, so the last block must
        // be free of formats while the ruler still counts it.
        const QTextBlock last = view.document()->lastBlock();
        QVERIFY(last.layout()->formats().isEmpty());

        // One line of 100,000 characters with right-to-left, combining marks and emoji.
        QString line;
        while (line.size() < 100'000)
            line += QStringLiteral("مرحبا e\u0301 👩‍👩‍👧 ");
        // The same view goes straight from very many short lines to one very long line, so nothing
        // of the old rows may remain.
        view.setInput({line, false, false, false, false});
        view.show();
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() <= LongLineRows::rowLength + 1);
        QVERIFY(!view.grab().isNull());
        view.selectAll();
        // The breaks between rows are the view's own and must not reach the clipboard.
        QCOMPARE(copied(view), line);
    }

    // A line of tens of thousands of characters, with or without places to break, is
    // held in rows: the view lays out what is in sight, not the whole line, wrapped or
    // not, and at any width. Copying gives the text as it is, the rows joined again.
    void longLinesAreLaidOutOnlyWhereSeen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("monospaced");
        // Digits and letters without a space offer no place to break between words, so rows cannot
        // rely on finding one.
        QTest::newRow("hex") << repeatedTo("0123456789abcdef", 100'000) << true;
        QTest::newRow("no space") << repeatedTo("Lorem_ipsum-dolor.sit,amet;", 100'000) << false;
        QTest::newRow("base64") << repeatedTo("QmFzZTY0IGJsb2Igb2YgYnl0ZXM+/w==", 100'000) << true;
        QTest::newRow("minified JSON")
            << repeatedTo(R"({"id":12,"name":"item twelve","tags":["a","b"],"ok":true},)", 100'000) << true;
        QTest::newRow("words") << repeatedTo("lorem ipsum dolor sit amet ", 100'000) << false;
        QTest::newRow("emoji and marks") << repeatedTo(QStringLiteral("e\u0301\U0001F469\u200D\U0001F467x"), 100'000)
                                         << false;
        // The long line sits between two short ones joined by CRLF, so that rows and real line
        // breaks occur in one text.
        QTest::newRow("among short lines")
            << QStringLiteral("first\r\n") + repeatedTo("f00d", 30'000) + QStringLiteral("\r\nlast") << true;
    }
    void longLinesAreLaidOutOnlyWhereSeen()
    {
        QFETCH(QString, text);
        QFETCH(bool, monospaced);
        // A copy gives single line feeds, so the expected text has its CRLF pairs replaced first.
        const QString normal = QString(text).replace("\r\n", "\n");
        PreviewTextView view;
        view.resize(560, 380);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 60000));
        // Wrapped, unwrapped and wrapped again covers a switch in both directions; each pass also
        // changes the width, which forces a new layout.
        for (const bool wrap : {true, false, true}) {
            view.setInput({text, monospaced, wrap, false, false});
            // Painting is what brings about the layout of the rows in sight, so it has to come
            // before the count.
            QVERIFY(!view.grab().isNull());
            QVERIFY(onlyRowsInSightLaidOut(view));
            view.resize(wrap ? 420 : 600, 380);
            QVERIFY(!view.grab().isNull());
            QVERIFY(onlyRowsInSightLaidOut(view));
            // Emptied between passes: with the same text a change of wrap alone would keep the
            // document, and the next pass would not start afresh.
            view.setInput({});
        }

        view.setInput({text, monospaced, true, false, false});
        view.selectAll();
        QCOMPARE(copied(view), normal);
        // A row never starts inside a character.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            const QString row = block.text();
            // An empty block is allowed only as an empty line of the text, never as the
            // continuation of a line.
            QVERIFY(!row.isEmpty() || !view.rows().continuesLine(block.position()));
            // A low surrogate, a combining mark or a zero width joiner at the start of a row would
            // mean that the cut fell inside a character.
            if (!row.isEmpty())
                QVERIFY2(!row.front().isLowSurrogate() && row.front().category() != QChar::Mark_NonSpacing
                             && row.front() != QChar(0x200D),
                         qPrintable(QString::number(block.blockNumber())));
        }
        // Across the first cut: the characters on both sides, and no break between.
        const QTextBlock firstRow = view.document()->findBlock(normal.indexOf(u'\n') + 1);
        // The long line is found after the first line feed: in the text with short lines that is
        // offset 6, past "first". Without a line feed indexOf() gives -1, and adding 1 leads to
        // offset 0, the first block.
        const QTextBlock secondRow = firstRow.next();
        QVERIFY(view.rows().continuesLine(secondRow.position()));
        QTextCursor cursor(view.document());
        // The selection spans 11 document positions: five characters, the break between the rows,
        // and five more. The copy must hold just the ten characters around the cut.
        cursor.setPosition(secondRow.position() - 6);
        cursor.setPosition(secondRow.position() + 5, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        const qsizetype cut = normal.indexOf(firstRow.text()) + firstRow.text().size();
        QCOMPARE(copied(view), normal.mid(cut - 5, 10));
    }

    // The rows of a long line take one number, on the first; the lines after it keep
    // theirs. Colours run on over a cut as they would in one line.
    void rowsOfALineShareItsNumberAndColours()
    {
        // Long enough for three rows.
        const QString line = repeatedTo(R"({"key":"a value","n":-12.5e3,"flag":false,"none":null},)",
                                        2 * LongLineRows::rowLength + 1000);
        const QString text = "[\n" + line + "\n]";
        PreviewTextView view;
        view.resize(560, 380);
        view.setInput(json(text));
        QList<std::optional<qsizetype>> numbers;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            numbers.append(view.lineNumberOf(block));
        QCOMPARE(numbers, (QList<std::optional<qsizetype>>{1, 2, std::nullopt, std::nullopt, 3}));
        QCOMPARE(view.lineTable().lineCount(), 3);

        QList<Run> expected;
        // The expected runs come from the uncut text, so a token lost, shifted or split at a cut
        // makes the comparison fail.
        for (const JSONToken &token : JSONHighlighting::tokenize(text, JSONHighlighting::previewLimit))
            expected.append({int(token.location), int(token.length), JSONHighlighting::color(token.kind).resolve(Appearance::dark).rgb()});
        QCOMPARE(textRuns(view), expected);
    }
};

QTEST_MAIN(tst_PreviewTextView)
#include "tst_PreviewTextView.moc"
