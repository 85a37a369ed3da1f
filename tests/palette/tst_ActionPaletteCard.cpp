/*
 * Drives the card with simulated keys and clicks, then checks both what it displays and what the
 * palette behind it did. Most tests call show(), which opens the palette on a clip before building
 * the card, and then send input to the search field or a row. Where a result may be applied, they
 * call finish() on the fixture before reading its recorded pasteboard writes, keystrokes or hides.
 * A few tests skip the window and check static helpers for highlighting, symbols and titles.
 */
#include "design/ThemedLabel.h"
#include "palette/ActionPaletteCard.h"
#include "palette/PaletteFooter.h"
#include "palette/PalettePreviewBox.h"
#include "palette/PaletteResultsList.h"
#include "palette/TransformLabel.h"
#include "design/Theme.h"
#include "transforms/Transforms.h"

#include "EventWaits.h"
#include "PaletteFixture.h"

#include <QLineEdit>
#include <QTest>
#include <QTranslator>

// The kind column of outputIsCutAt600Characters_data() holds this type, and Qt Test stores column
// values by metatype. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<ContentKind>)

namespace {

// Expected outputs are computed from this text by running the transform itself, so they are not
// written out by hand.
const QString jsonText = QStringLiteral(R"({"name":"quorvane","tags":[1,2,3]})");

// Answers one key of the transform titles.
class OneTitleTranslator final : public QTranslator
{
public:
    // A null string tells Qt that this translator has no answer, and the lookup falls through to
    // the source text. titlesAreLocalised() relies on that for json.minify.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // Wrapping the C strings makes the comparison look at their characters; comparing bare
        // pointers would only match the same address.
        if (QLatin1String(context) == QLatin1String("Transforms") && QLatin1String(source) == "transform.json.pretty")
            return QStringLiteral("Pretty-print JSON");
        return {};
    }
    // No message file is loaded, so the base class would report itself empty, and
    // installTranslator() would then return false without announcing a language change.
    bool isEmpty() const override { return false; }
};

} // namespace

class tst_ActionPaletteCard : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PaletteFixture> f;
    // Declared after the fixture so that implicit destruction also drops the card first; the card
    // is built on the fixture's palette.
    std::unique_ptr<ActionPaletteCard> card;

    // The palette is already open when the card is constructed, so the card has to pick up
    // existing state here and not wait for a change.
    void show(const PaletteClip &clip)
    {
        f->open(clip);
        card = std::make_unique<ActionPaletteCard>(f->palette);
        card->show();
        // The wait ends as soon as the window is exposed, so the long limit costs time only when
        // that fails.
        QVERIFY(QTest::qWaitForWindowExposed(card.get(), 60000));
        card->focusSearchField();
    }

    QLineEdit *field() const { return card->searchField(); }
    PalettePreviewBox *output() const { return card->footer()->outputBox(); }

    // visualRect() answers in viewport coordinates, and an item view takes its mouse events on the
    // viewport, so the click goes there. The row is not scrolled into view first, so pass one that
    // is already visible. With twice set, the double-click event follows a complete click at the
    // same point.
    void clickRow(int row, bool twice = false)
    {
        PaletteResultsList *list = card->resultsList();
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

private slots:
    // Qt Test runs init() and cleanup() around each data row, not just each test function, so rows
    // never share a fixture.
    void init() { f = std::make_unique<PaletteFixture>(); }
    void cleanup()
    {
        // The order matters: the card goes while the palette it was built on still exists, and
        // settle() runs before the fixture is destroyed.
        card.reset();
        PaletteFixture::settle();
        f.reset();
    }

    void blockedShowsOnlyTheReason_data()
    {
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QString>("message");
        QTest::newRow("protected") << true << "Not available for protected clips";
        QTest::newRow("image") << false << "No actions for images and files";
    }

    void blockedShowsOnlyTheReason()
    {
        QFETCH(bool, masked);
        QFETCH(QString, message);
        PaletteClip clip = PaletteFixture::clip(QStringLiteral("secret"));
        // Each row has a single reason to be blocked: the protected clip is plain text, so the
        // mask alone must do it, and the image is unmasked, so its kind alone must.
        clip.isMasked = masked;
        clip.kind = masked ? ClipDisplayKind::text : ClipDisplayKind::image;
        show(clip);
        QCOMPARE(card->state(), ActionPaletteCard::State::blocked);
        QVERIFY(card->message()->isVisible());
        QCOMPARE(card->message()->text(), message);
        QCOMPARE(card->message()->height(), ActionPaletteCard::messageHeight);
        QVERIFY(!card->resultsList()->isVisible());
        QVERIFY(!card->footer()->isVisible());
        // The masked text is nowhere in the card.
        QVERIFY(card->footer()->originalBox()->text().isEmpty());

        // The card has nothing to apply in this state, so Return must not send the clip's text to
        // the pasteboard.
        QTest::keyClick(field(), Qt::Key_Return);
        f->finish();
        QVERIFY(f->fakes.pasteboard.writes.isEmpty());
    }

    void typingSearchesAndANonMatchSaysSo()
    {
        show(PaletteFixture::clip(jsonText, ContentKind::json));
        QCOMPARE(card->state(), ActionPaletteCard::State::listing);
        QTest::keyClicks(field(), QStringLiteral("minify"));
        QCOMPARE(f->palette.paletteQuery(), QStringLiteral("minify"));
        QCOMPARE(f->highlightedID(), QStringLiteral("json.minify"));

        // These keys add to what is already typed, so the query becomes "minifyzzz", which matches
        // nothing.
        QTest::keyClicks(field(), QStringLiteral("zzz"));
        QCOMPARE(card->state(), ActionPaletteCard::State::empty);
        QVERIFY(card->message()->isVisible());
        QCOMPARE(card->message()->text(), QStringLiteral("No matching actions"));
        QVERIFY(!card->footer()->isVisible());

        // Closing and opening again empties the field.
        f->palette.closePalette();
        // No clip is passed, so the listing returns for the one opened earlier. A leftover
        // "minifyzzz" would have produced the empty state again.
        f->palette.openPalette();
        QVERIFY(field()->text().isEmpty());
        QCOMPARE(card->state(), ActionPaletteCard::State::listing);
    }

    // The heights agree with a list that stops growing at five rows: 27 + 12 = 39 for one row, and
    // 5 * 27 + 12 = 147 for five, which is also the height expected for sixteen.
    void listHeightFollowsTheRowCount_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("height");
        QTest::newRow("one") << "camel" << 1 << 39;
        // An empty query sends no keys, so 16 is the unfiltered count for this JSON clip. Adding
        // or removing a transform offered for it changes that number, though not the height while
        // five or more remain.
        QTest::newRow("five or more") << QString() << 16 << 147;
    }

    void listHeightFollowsTheRowCount()
    {
        QFETCH(QString, query);
        QFETCH(int, rows);
        QFETCH(int, height);
        show(PaletteFixture::clip(jsonText, ContentKind::json));
        QTest::keyClicks(field(), query);
        QCOMPARE(f->palette.paletteResults().size(), rows);
        QCOMPARE(card->resultsList()->height(), height);
        QCOMPARE(card->width(), ActionPaletteCard::cardWidth);
    }

    void arrowsMoveTheHighlightIntoView()
    {
        show(PaletteFixture::clip(jsonText, ContentKind::json));
        PaletteResultsList *list = card->resultsList();
        // The highlight starts at row 0, so seven presses reach row 7, beyond the rows that fit
        // without scrolling.
        for (int step = 0; step < 7; ++step)
            QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(f->palette.paletteIndex(), 7);
        // The rectangle is relative to the viewport, so containment proves that the whole row was
        // scrolled into view. The current index is checked as well, because the palette and the
        // list each hold a position.
        const QRect row = list->visualRect(list->model()->index(7, 0));
        QVERIFY(list->viewport()->rect().contains(row));
        QCOMPARE(list->currentIndex().row(), 7);

        QTest::keyClick(field(), Qt::Key_Up);
        QCOMPARE(f->palette.paletteIndex(), 6);
        // With a modifier the arrows are the field's.
        QTest::keyClick(field(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(f->palette.paletteIndex(), 6);
    }

    // A paste is one pasteboard write plus one posted keystroke, while a copy is the write alone.
    // Modifiers are stored as int, which needs no metatype of its own, and returnKeys() converts
    // them back.
    void returnKeys_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("writes");
        QTest::addColumn<int>("keystrokes");
        QTest::newRow("Return pastes") << int(Qt::NoModifier) << 1 << 1;
        QTest::newRow("Ctrl+Return pastes") << int(Qt::ControlModifier) << 1 << 1;
        QTest::newRow("keypad Enter pastes") << int(Qt::KeypadModifier) << 1 << 1;
        QTest::newRow("Alt+Return copies") << int(Qt::AltModifier) << 1 << 0;
        QTest::newRow("Shift+Return does nothing") << int(Qt::ShiftModifier) << 0 << 0;
    }

    void returnKeys()
    {
        QFETCH(int, modifiers);
        QFETCH(int, writes);
        QFETCH(int, keystrokes);
        show(PaletteFixture::clip(jsonText, ContentKind::json));
        // The keypad key arrives as Key_Enter, not Key_Return, so that row covers a different key
        // code as well as the modifier.
        const Qt::Key key = modifiers & Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return;
        QTest::keyClick(field(), key, Qt::KeyboardModifiers(modifiers));
        f->finish();
        QCOMPARE(f->fakes.pasteboard.writes.size(), writes);
        QCOMPARE(f->fakes.keystrokes.posts.size(), keystrokes);
        // Applying closes the palette, and an ignored key leaves it open. In the Shift row this
        // compares true with 0 == 0.
        QCOMPARE(f->palette.paletteOpen(), writes == 0);
        QVERIFY(field()->text().isEmpty());
        // The Shift row writes nothing, so there is no string to compare. In the other rows
        // json.pretty is expected because it is highlighted when the palette opens.
        if (writes)
            QCOMPARE(f->fakes.pasteboard.current->string,
                     Transforms::transform(QStringLiteral("json.pretty"), TimestampZone::local)->apply(jsonText));
    }

    void returnTwiceAppliesOnce()
    {
        show(PaletteFixture::clip(jsonText, ContentKind::json));
        // Both presses come before finish(), so the second one arrives before the first has been
        // followed through and must not add a write or a hide.
        QTest::keyClick(field(), Qt::Key_Return);
        QTest::keyClick(field(), Qt::Key_Return);
        f->finish();
        QCOMPARE(f->fakes.pasteboard.writes.size(), 1);
        QCOMPARE(f->hides, 1);
    }

    void escapeAndCtrlKClose_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Ctrl+K") << int(Qt::Key_K) << int(Qt::ControlModifier);
    }

    void escapeAndCtrlKClose()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        show(PaletteFixture::clip(jsonText, ContentKind::json));
        // Typing first gives the later check something to prove; without it the query would be
        // empty whether or not closing cleared it.
        QTest::keyClicks(field(), QStringLiteral("json"));
        QTest::keyClick(field(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!f->palette.paletteOpen());
        QVERIFY(f->palette.paletteQuery().isEmpty());
        // Leaving the palette this way does not count as a hide, unlike applying an action, which
        // counts one.
        QCOMPARE(f->hides, 0);
    }

    void clickingARowHighlightsAndPastesIt()
    {
        show(PaletteFixture::clip(jsonText, ContentKind::json));
        // Row 0 is highlighted at first, so the minified result proves that the click moved the
        // highlight before applying.
        clickRow(1);
        f->finish();
        QCOMPARE(f->fakes.pasteboard.writes.size(), 1);
        QCOMPARE(f->fakes.pasteboard.current->string,
                 Transforms::transform(QStringLiteral("json.minify"), TimestampZone::local)->apply(jsonText));
        QCOMPARE(f->fakes.keystrokes.posts.size(), 1);
    }

    void doubleClickOnARowAppliesOnce()
    {
        show(PaletteFixture::clip(jsonText, ContentKind::json));
        // The first click already applies the row, so the double-click event that follows must
        // change nothing.
        clickRow(2, true);
        f->finish();
        QCOMPARE(f->fakes.pasteboard.writes.size(), 1);
        QCOMPARE(f->hides, 1);
    }

    void footerShowsComputingThenOutput()
    {
        // show() is not used because it opens the palette first, and the first preview change
        // would be missed. The card is built before the connection below because Qt calls slots in
        // connection order, which lets the lambda read the box after the card's own handlers have
        // run.
        card = std::make_unique<ActionPaletteCard>(f->palette);
        // What the box shows at each change of the preview, after the footer has seen it.
        QStringList shown;
        QList<ThemeColor> colors;
        connect(&f->palette, &ActionPalette::palettePreviewChanged, this, [&] {
            shown.append(output()->text());
            colors.append(output()->color());
        });
        f->open(PaletteFixture::clip(jsonText, ContentKind::json));
        QCOMPARE(card->footer()->headerText(), QStringLiteral("LIVE PREVIEW · FORMAT JSON"));
        QCOMPARE(card->footer()->originalBox()->text(), jsonText);
        const auto run = [](const char *id) {
            return Transforms::transform(QLatin1String(id), TimestampZone::local)->apply(jsonText);
        };
        // The whole list is compared, so exactly two changes are accepted: the placeholder, then
        // the result. The header and original text above are checked without waiting, since they
        // must be right as soon as open() returns.
        QTRY_COMPARE(shown, (QStringList{QStringLiteral("…"), run("json.pretty")}));
        QCOMPARE(colors, (QList<ThemeColor>{Theme::inkTertiary, Theme::ink}));

        // Clearing leaves just the changes caused by the move, so the new row must go through the
        // placeholder again and not keep showing the earlier output.
        shown.clear();
        f->palette.movePaletteSelection(1);
        QCOMPARE(card->footer()->headerText(), QStringLiteral("LIVE PREVIEW · MINIFY JSON"));
        QTRY_COMPARE(shown, (QStringList{QStringLiteral("…"), run("json.minify")}));
    }

    void footerShowsFailuresInTheDangerColour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("invalid") << "{\"a\":" << "Not valid JSON";
        // Each bracket takes one byte in UTF-8, so this text is a single byte over the limit. It
        // is also invalid JSON, so the expected message shows that size is reported ahead of
        // syntax.
        QTest::newRow("too large") << QString(ActionPalette::previewByteLimit + 1, QLatin1Char('[')) << "Too large to preview";
    }

    void footerShowsFailuresInTheDangerColour()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        show(PaletteFixture::clip(text, ContentKind::json));
        QTRY_COMPARE(output()->text(), error);
        QCOMPARE(output()->color(), Theme::danger);
        // left() returns the whole string when it is shorter than the limit, so one expression
        // covers both the short and the oversized row.
        QCOMPARE(card->footer()->originalBox()->text(), text.left(ActionPalette::originalCharacterLimit));
    }

    void outputIsCutAt600Characters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<ContentKind>>("kind");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("monochrome");
        QTest::addColumn<bool>("highlighted");
        QString lines;
        QString json = QStringLiteral("[");
        // The plain text comes to 3090 characters: 10 lines of 14, 90 of 15 and 100 of 16. Each
        // JSON item contains an escaped backslash and ends with a comma.
        for (int i = 0; i < 200; ++i) {
            lines += QStringLiteral("Line Number %1\n").arg(i);
            json += QStringLiteral("{\"n\":%1,\"s\":\"a\\\\b\"},").arg(i);
        }
        // The closing element follows the last comma, which would otherwise make the array
        // invalid.
        json += QStringLiteral("true]");
        QTest::newRow("snake case, plain") << lines << std::optional<ContentKind>(ContentKind::plainText) << "snake"
                                           << false << false;
        QTest::newRow("formatted JSON, coloured") << json << std::optional<ContentKind>(ContentKind::json)
                                                  << "format" << false << true;
        // The user's monochrome choice leaves JSON output in the plain ink colour.
        QTest::newRow("formatted JSON, monochrome") << json << std::optional<ContentKind>(ContentKind::json)
                                                    << "format" << true << false;
    }

    void outputIsCutAt600Characters()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<ContentKind>, kind);
        QFETCH(QString, query);
        QFETCH(bool, monochrome);
        QFETCH(bool, highlighted);
        // Set before show(), so the choice is in place when the card is built.
        if (monochrome)
            f->settings.set(SettingsKey::codeHighlight, rawValue(CodeHighlightChoice::monochrome));
        show(PaletteFixture::clip(text, kind));
        QTest::keyClicks(field(), query);
        // A preview can exist before its output does, so both are awaited.
        QTRY_VERIFY(f->palette.palettePreview() && f->palette.palettePreview()->output);
        // Guards the next check: with a shorter output, left() would return all of it and the
        // comparison would pass without any cut. The palette keeps the full output, and the box
        // alone shows the shortened text.
        QVERIFY(f->palette.palettePreview()->output->size() > PaletteFooter::outputCharacterLimit);
        QCOMPARE(output()->text(), f->palette.palettePreview()->output->left(PaletteFooter::outputCharacterLimit));
        QCOMPARE(output()->isHighlighted(), highlighted);
    }

    // The two url rows show that the group before the dot does not settle the answer, and the last
    // row shows that a bare "json" does not count.
    void jsonOutputsAreHighlighted_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("highlighted");
        QTest::newRow("json") << "json.pretty" << true;
        QTest::newRow("jwt") << "jwt.payload" << true;
        QTest::newRow("url query") << "url.query-json" << true;
        QTest::newRow("url decode") << "url.decode" << false;
        QTest::newRow("case") << "case.snake" << false;
        QTest::newRow("no dot") << "json" << false;
    }

    void jsonOutputsAreHighlighted()
    {
        QFETCH(QString, id);
        QFETCH(bool, highlighted);
        QCOMPARE(PaletteFooter::highlightsJSON(id), highlighted);
    }

    // The symbol follows the first non-empty part of the id between dots. So "..case.x" gives
    // "case", "lines" is its own group, and an unknown or empty group falls back to the wand.
    void transformSymbols_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<Symbol>("symbol");
        QTest::newRow("json") << "json.pretty" << Symbol::curlyBraces;
        QTest::newRow("jwt") << "jwt.decode" << Symbol::lockOpen;
        QTest::newRow("time") << "time.iso" << Symbol::clock;
        QTest::newRow("base64") << "base64.decode" << Symbol::numberSquare;
        QTest::newRow("base64url") << "base64url.encode" << Symbol::numberSquare;
        QTest::newRow("url") << "url.encode" << Symbol::link;
        QTest::newRow("case") << "case.camel" << Symbol::textFormatAbc;
        QTest::newRow("lines") << "lines.sort" << Symbol::listBullet;
        QTest::newRow("text") << "text.trim" << Symbol::textFormat;
        QTest::newRow("no dot, own group") << "lines" << Symbol::listBullet;
        QTest::newRow("leading dots") << "..case.x" << Symbol::textFormatAbc;
        QTest::newRow("unknown group") << "color.hex" << Symbol::wandAndStars;
        QTest::newRow("empty") << "" << Symbol::wandAndStars;
    }

    void transformSymbols()
    {
        QFETCH(QString, id);
        QFETCH(Symbol, symbol);
        // Built by hand with a function that returns its input, so the ids need not belong to
        // registered transforms.
        const ClipTransform transform(id, QStringLiteral("T"), {}, true, {}, [](const QString &t) { return t; });
        QCOMPARE(TransformLabel::transformSymbol(transform), symbol);
    }

    void titlesAreLocalised()
    {
        OneTitleTranslator translator;
        QCoreApplication::installTranslator(&translator);
        const auto title = [](const QString &id) {
            return TransformLabel::localizedTransformTitle(*Transforms::transform(id, TimestampZone::local));
        };
        QCOMPARE(title(QStringLiteral("json.pretty")), QStringLiteral("Pretty-print JSON"));
        QCOMPARE(title(QStringLiteral("json.minify")), QStringLiteral("Minify JSON"));
        // Once the translator is gone the English title must return, which shows that titles are
        // looked up on each call and not remembered.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(title(QStringLiteral("json.pretty")), QStringLiteral("Format JSON"));
    }

    void controlsHaveAccessibleNames()
    {
        show(PaletteFixture::clip(jsonText, ContentKind::json));
        QCOMPARE(card->accessibleName(), QStringLiteral("Actions"));
        QCOMPARE(field()->accessibleName(), QStringLiteral("Search actions"));
        QCOMPARE(field()->placeholderText(), QStringLiteral("Search actions…"));
        // Row labels come from the model's accessibility role, not from a widget, so the first row
        // is asked through its index.
        QCOMPARE(card->resultsList()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Format JSON"));
    }
};

// Supplies main() and the application object that widgets need. The moc output is included after
// it because a Q_OBJECT class defined in a source file has no header through which it could be
// built separately.
QTEST_MAIN(tst_ActionPaletteCard)
#include "tst_ActionPaletteCard.moc"
