// Every key of the panel, pressed on the window as the window system delivers it, with
// the search field focused: each reaches the model's operation before the field sees it.
#include "palette/ActionPaletteCard.h"
#include "palette/PaletteFooter.h"
#include "palette/PalettePreviewBox.h"
#include "palette/PaletteResultsList.h"
#include "panel/ClipListView.h"
#include "panel/LockedPanelView.h"
#include "panel/SearchRow.h"
#include "panel/RailButton.h"
#include "panel/TypeRail.h"

#include "EventWaits.h"
#include "PanelFixture.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

// Drives a shown panel with key presses, typed text and mouse clicks, then checks what came of
// them in the model, the view, the recorded pasteboard writes and the clip database. Qt Test calls
// init before each test and data row and cleanup after it, so no test sees another's state. A test
// starts with three clips, the panel open, the first row selected and the search field focused.
// Effects that may arrive after the event returns, such as focus changes and database writes, are
// awaited with the QTRY macros; the others must hold at once.
class tst_PanelKeys : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PanelFixture> f;

    QLineEdit &field() { return f->view().searchRow().field(); }
    // Index is a position in the list as it stands now, so the id must be read before a step that
    // filters or reorders it. After init, 0 is "third clip", 1 the JSON and 2 "first clip".
    qint64 idAt(int index) { return f->model.items().at(index).id; }
    // Completes pending pastes before reading, so a test can compare right after the key press.
    // Gives nullopt when nothing was written. An earlier write stays readable, so a test that
    // pastes twice should expect different text the second time.
    std::optional<QString> lastPasted()
    {
        f->paste.finishPastes();
        return f->paste.pasteboard.writes.isEmpty() ? std::nullopt : f->paste.pasteboard.writes.last().string;
    }

private slots:
    void init()
    {
        f = std::make_unique<PanelFixture>();
        // Newest last: the list shows "third" first.
        f->addText(QStringLiteral("first clip"));
        f->addText(QStringLiteral("{\"second\": 2}"));
        f->addText(QStringLiteral("third clip"));
        QVERIFY(f->show(3));
        // Focus comes with window activation, which may lag behind the show; keys sent sooner
        // could miss the field.
        QTRY_COMPARE(f->view().focus(), std::optional(PanelFocus::search));
    }
    // Destroyed here, not by the assignment in init, which would build the new fixture while the
    // old one still exists.
    void cleanup() { f.reset(); }

    void arrowsMoveTheSelectionWhileTheFieldHasFocus()
    {
        QCOMPARE(f->model.selectedID(), std::optional(idAt(0)));
        f->key(Qt::Key_Down);
        QCOMPARE(f->model.selectedID(), std::optional(idAt(1)));
        // Row 1 to 2, then back to 1: one step past the target, so that Up has a visible effect of
        // its own.
        f->key(Qt::Key_Down);
        f->key(Qt::Key_Up);
        QCOMPARE(f->model.selectedID(), std::optional(idAt(1)));
        // Shift-arrows are the field's (selection of text), not the list's.
        f->key(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(f->model.selectedID(), std::optional(idAt(1)));
    }

    void ctrlReturnPastesAndShiftPastesPlain()
    {
        f->key(Qt::Key_Down);
        f->key(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(lastPasted(), std::optional(QStringLiteral("{\"second\": 2}")));
        // The paste hides the panel first, so the target can take the keystroke.
        QVERIFY(!f->panel().isVisible());

        QVERIFY(f->show(3));
        // The keypad's Enter is a different key code from Return and carries KeypadModifier, so
        // both must be matched. The expected text is the top clip, not the JSON selected before:
        // that selection does not survive reopening the panel.
        f->key(Qt::Key_Enter, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier);
        QCOMPARE(lastPasted(), std::optional(QStringLiteral("third clip")));
    }

    void plainReturnIsSwallowed()
    {
        // A QLineEdit that handles Return emits returnPressed, so a count of zero shows the key
        // was stopped before the field.
        QSignalSpy returns(&field(), &QLineEdit::returnPressed);
        f->key(Qt::Key_Return);
        QCOMPARE(returns.count(), 0);
        QVERIFY(f->paste.pasteboard.writes.isEmpty());
        QVERIFY(f->panel().isVisible());
    }

    void quickPasteByPosition()
    {
        // Digits count rows from 1: Ctrl+3 takes index 2, the oldest clip, while the selection is
        // still on index 0.
        f->key(Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(lastPasted(), std::optional(QStringLiteral("first clip")));
    }

    void ctrlPPins()
    {
        const qint64 id = idAt(0);
        f->key(Qt::Key_P, Qt::ControlModifier);
        // Looked up by id in the database, so the check does not depend on the clip's place in the
        // list after pinning.
        QTRY_VERIFY(ClipRepository(f->store.database()).record(id)->pinned);
    }

    void tabTogglesThePreviewAndAltZTheWrap()
    {
        // The test screen is 800 pixels wide, too narrow for the preview at 80 %.
        f->panel().setCardMaximumSize(QSize(1000, 700));
        // At 80 % the card would get 640 of the 800 pixels; 760 is wide enough for the preview and
        // still fits the screen.
        f->panel().setCardGeometry(QRect(0, 0, 760, 500));
        QTRY_VERIFY(f->view().isShowingPreview());
        f->key(Qt::Key_Tab);
        QVERIFY(!f->model.previewEnabled());
        QVERIFY(!f->view().isShowingPreview());
        // The focus stays in the field: Tab is the panel's, not focus navigation.
        QCOMPARE(f->view().focus(), std::optional(PanelFocus::search));
        f->key(Qt::Key_Tab);
        QVERIFY(f->view().isShowingPreview());

        // Compared with its own negation, so the test holds whichever way wrapping starts. The
        // empty field afterwards shows that Alt+Z typed no letter.
        const bool wrap = f->model.wrapPreview();
        f->key(Qt::Key_Z, Qt::AltModifier);
        QCOMPARE(f->model.wrapPreview(), !wrap);
        QCOMPARE(field().text(), QString());
    }

    void railKeys_data()
    {
        QTest::addColumn<Qt::Key>("key");
        // The filter travels as an int, and railKeys casts it back to RailFilter to find the
        // button.
        QTest::addColumn<int>("filter");
        QTest::newRow("1 all") << Qt::Key_1 << int(RailFilter::all);
        QTest::newRow("2 text") << Qt::Key_2 << int(RailFilter::text);
        QTest::newRow("3 code") << Qt::Key_3 << int(RailFilter::code);
        QTest::newRow("4 link") << Qt::Key_4 << int(RailFilter::link);
        QTest::newRow("5 image") << Qt::Key_5 << int(RailFilter::image);
        QTest::newRow("6 file") << Qt::Key_6 << int(RailFilter::file);
        QTest::newRow("7 guarded") << Qt::Key_7 << int(RailFilter::guarded);
    }
    void railKeys()
    {
        QFETCH(Qt::Key, key);
        QFETCH(int, filter);
        // The rail starts at "all", so going to 7 first makes the "1 all" row prove a real change.
        // In the "7 guarded" row the second press repeats the first, and must leave the filter on.
        f->key(Qt::Key_7, Qt::ControlModifier | Qt::AltModifier);
        f->key(key, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(int(f->model.railFilter()), filter);
        QVERIFY(f->view().typeRail().button(RailFilter(filter))->isSelected());
        // Ctrl with a digit pastes by position; with Alt added, the same digit must only filter.
        QVERIFY(f->paste.pasteboard.writes.isEmpty());
    }

    void bracketsCycleTheRail()
    {
        // The rail wraps at both ends: from "all", left gives "guarded", the first right returns
        // to "all" and the second reaches "text".
        f->key(Qt::Key_BracketLeft, Qt::ControlModifier);
        QCOMPARE(f->model.railFilter(), RailFilter::guarded);
        f->key(Qt::Key_BracketRight, Qt::ControlModifier);
        f->key(Qt::Key_BracketRight, Qt::ControlModifier);
        QCOMPARE(f->model.railFilter(), RailFilter::text);
    }

    void backspaceRemovesAChipOnlyFromAnEmptyField()
    {
        // The trailing space completes the token: its text leaves the field and becomes a chip.
        f->type(QStringLiteral("is:pinned "));
        QTRY_COMPARE(f->model.tokens().size(), 1);
        QCOMPARE(field().text(), QString());
        QCOMPARE(f->view().searchRow().chips().size(), 1);

        f->type(QStringLiteral("ab"));
        f->key(Qt::Key_Backspace);
        QCOMPARE(field().text(), QStringLiteral("a"));
        QCOMPARE(f->model.tokens().size(), 1);
        f->key(Qt::Key_Backspace);
        QCOMPARE(field().text(), QString());
        // The field has gone from "ab" to "a" to empty; this press finds nothing to delete, and
        // after it the chip is gone from both the model and the row.
        f->key(Qt::Key_Backspace);
        QCOMPARE(f->model.tokens().size(), 0);
        QCOMPARE(f->view().searchRow().chips().size(), 0);
    }

    void ctrlBackspaceDeletesTheClipOnlyWhileTheFieldIsEmpty()
    {
        // With text, the field deletes a word and the clips stay.
        f->type(QStringLiteral("clip"));
        f->key(Qt::Key_Backspace, Qt::ControlModifier);
        QCOMPARE(field().text(), QString());
        QCOMPARE(ClipRepository(f->store.database()).count(), 3);

        // The typed query may have narrowed the list; all three rows must be back before the
        // selection is read, or it could belong to the filtered list.
        QTRY_COMPARE(f->model.items().size(), 3);
        // Kept by value, because the selection cannot stay on a clip that is deleted.
        const qint64 selected = *f->model.selectedID();
        f->key(Qt::Key_Backspace, Qt::ControlModifier);
        QTRY_VERIFY(!ClipRepository(f->store.database()).record(selected));
        QTRY_COMPARE(f->model.items().size(), 2);
    }

    void anInputMethodKeepsItsKeysWhileComposing()
    {
        // Preedit text without a commit string puts the field into composition while its text()
        // stays unchanged.
        QInputMethodEvent composing(QStringLiteral("ni"), {});
        QCoreApplication::sendEvent(&field(), &composing);
        QVERIFY(f->panel().isComposing());
        const qint64 first = idAt(0);
        f->key(Qt::Key_Down);
        f->key(Qt::Key_Return);
        QCOMPARE(f->model.selectedID(), std::optional(first));
        // Ctrl combinations still act.
        f->key(Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(lastPasted(), std::optional(QStringLiteral("third clip")));

        // An empty preedit with a commit string ends the composition.
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("你"));
        QCoreApplication::sendEvent(&field(), &committed);
        QVERIFY(!f->panel().isComposing());
    }

    void lettersReachTheField()
    {
        f->type(QStringLiteral("third"));
        QCOMPARE(field().text(), QStringLiteral("third"));
        QCOMPARE(f->model.query(), QStringLiteral("third"));
        // Left puts the cursor before the "d", so Backspace removes the "r": "third" becomes
        // "thid". Left therefore still reaches the field, unlike Up and Down.
        f->key(Qt::Key_Left);
        f->key(Qt::Key_Backspace);
        QCOMPARE(field().text(), QStringLiteral("thid"));
    }

    void ctrlKTogglesThePaletteAndEscapeClosesItBeforeThePanel()
    {
        f->key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(f->model.paletteOpen());
        QVERIFY(f->view().paletteOverlay().isVisible());
        // The card's top-right corner: 112 below the card's top, 12 in from its right.
        const QRect card = f->view().paletteCard().geometry();
        QCOMPARE(card.top(), 112);
        // Uses x + width because QRect::right() is one less. With x 600 and width 188 in a view
        // 800 wide this gives 12, where right() would give 13.
        QCOMPARE(f->view().width() - (card.x() + card.width()), 12);
        f->key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!f->model.paletteOpen());

        f->key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(f->model.paletteOpen());
        f->key(Qt::Key_Escape);
        QVERIFY(!f->model.paletteOpen());
        QVERIFY(!f->view().paletteOverlay().isVisible());
        QVERIFY(f->panel().isVisible());
        // Closing the palette must hand the focus back to the search field; the next Escape then
        // finds no palette open and hides the panel.
        QTRY_COMPARE(f->view().focus(), std::optional(PanelFocus::search));
        f->key(Qt::Key_Escape);
        QVERIFY(!f->panel().isVisible());
    }

    void paletteKeysActOnThePalette()
    {
        f->key(Qt::Key_Down); // the JSON clip
        f->key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(f->model.paletteOpen());
        // Text typed before the palette has the focus could land in the search field.
        QTRY_COMPARE(f->view().focus(), std::optional(PanelFocus::palette));
        QVERIFY(!f->model.palette().paletteResults().isEmpty());

        // Typing goes to the palette's field, not the search field.
        f->type(QStringLiteral("json"));
        QTRY_COMPARE(f->model.palette().paletteQuery(), QStringLiteral("json"));
        QCOMPARE(field().text(), QString());
        // At least two results are needed, or Down would have nowhere to move.
        QTRY_VERIFY(f->model.palette().paletteResults().size() > 1);

        const int index = f->model.palette().paletteIndex();
        f->key(Qt::Key_Down);
        QCOMPARE(f->model.palette().paletteIndex(), index + 1);
        f->key(Qt::Key_Up);
        QCOMPARE(f->model.palette().paletteIndex(), index);
        // The list's selection stays where it was.
        QCOMPARE(f->model.selectedID(), std::optional(idAt(1)));

        // Shift+Return is swallowed; Alt+Return copies the result and hides the panel.
        f->key(Qt::Key_Return, Qt::ShiftModifier);
        QVERIFY(f->model.paletteOpen());
        QVERIFY(f->paste.pasteboard.writes.isEmpty());
        const std::optional<ClipTransform> transform = f->model.palette().selectedTransform();
        QVERIFY(transform);
        f->key(Qt::Key_Return, Qt::AltModifier);
        QTRY_VERIFY(!f->paste.pasteboard.writes.isEmpty());
        // Checks only for the JSON's key, so the test is not tied to the exact output of the
        // highlighted transform.
        QVERIFY(f->paste.pasteboard.writes.last().string->contains(QStringLiteral("second")));
        QTRY_VERIFY(!f->panel().isVisible());

        // Plain Return pastes the highlighted transform's result.
        QVERIFY(f->show(3));
        f->key(Qt::Key_Down);
        f->key(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(!f->model.palette().paletteResults().isEmpty());
        // The copy made above is still in the list of writes, so the paste is recognised by the
        // count growing by exactly one.
        const qsizetype writes = f->paste.pasteboard.writes.size();
        f->key(Qt::Key_Return);
        f->paste.finishPastes();
        QTRY_COMPARE(f->paste.pasteboard.writes.size(), writes + 1);
        QTRY_VERIFY(!f->panel().isVisible());
    }

    void aClickOutsideThePaletteOnlyClosesIt()
    {
        f->key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(f->model.paletteOpen());
        const qint64 selected = *f->model.selectedID();
        // On the list, under the overlay: the click closes the palette and selects nothing.
        QWidget &overlay = f->view().paletteOverlay();
        QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(100, 200));
        QVERIFY(!f->model.paletteOpen());
        QCOMPARE(f->model.selectedID(), std::optional(selected));
    }

    void aClickInsideThePaletteCardKeepsItOpen_data()
    {
        // The column holds functions, not widgets: Qt Test runs the data function before init,
        // when no fixture exists to take a widget from.
        QTest::addColumn<std::function<QWidget *(ActionPaletteCard &)>>("target");
        // The spelled-out return type matters: std::function deduces its signature from the
        // lambda, and a derived pointer type would no longer match the column's type.
        QTest::addRow("output box") << std::function([](ActionPaletteCard &card) -> QWidget * {
            return card.footer()->outputBox();
        });
        QTest::addRow("original box") << std::function([](ActionPaletteCard &card) -> QWidget * {
            return card.footer()->originalBox();
        });
        QTest::addRow("live preview header") << std::function([](ActionPaletteCard &card) -> QWidget * {
            return card.footer()->header();
        });
        // Above the first row: the list's inset, where no row takes the press.
        QTest::addRow("list inset") << std::function([](ActionPaletteCard &card) -> QWidget * {
            return card.resultsList();
        });
    }

    void aClickInsideThePaletteCardKeepsItOpen()
    {
        QFETCH(std::function<QWidget *(ActionPaletteCard &)>, target);
        f->key(Qt::Key_Down); // the JSON clip
        f->key(Qt::Key_K, Qt::ControlModifier);
        QTRY_COMPARE(f->view().focus(), std::optional(PanelFocus::palette));
        ActionPaletteCard &card = f->view().paletteCard();
        QTRY_COMPARE(card.state(), ActionPaletteCard::State::listing);
        QWidget *pressed = target(card);
        QVERIFY(pressed->isVisible());
        // Clicked through the window, as the window system delivers it: the press lands on
        // whatever widget lies there.
        const QPoint at = pressed == card.resultsList() ? QPoint(pressed->width() / 2, 2) : pressed->rect().center();
        const QPoint inWindow = pressed->mapTo(&f->panel(), at);
        // Confirms that the point hits something inside the card. isAncestorOf is false for the
        // card itself and for null, so a click beside the target's widgets fails here and not in a
        // later check.
        QVERIFY(card.isAncestorOf(f->panel().childAt(inWindow)));
        QTest::mouseClick(f->panel().windowHandle(), Qt::LeftButton, {}, inWindow);

        QVERIFY(f->model.paletteOpen());
        QCOMPARE(f->view().focus(), std::optional(PanelFocus::palette));
        // Typing still goes to the palette's field.
        f->type(QStringLiteral("min"));
        QTRY_COMPARE(f->model.palette().paletteQuery(), QStringLiteral("min"));
        QCOMPARE(field().text(), QString());
    }

    void lockedPanelLetsOnlyReturnAndEscapeAct()
    {
        f->lock.configure(true, RelockInterval::immediately);
        // With immediate relocking, hiding the panel once is enough for it to come back locked.
        f->controller->hidePanel();
        QVERIFY(f->show(3));
        QVERIFY(f->lock.isLocked());
        QVERIFY(f->view().isShowingLocked());

        const qint64 selected = *f->model.selectedID();
        // Each of these keys does something in an unlocked panel: move, open the palette, paste,
        // delete, toggle the preview or type. The checks below look for each of those effects.
        for (const auto &[key, modifiers] : QList<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
                 {Qt::Key_Down, Qt::NoModifier},
                 {Qt::Key_K, Qt::ControlModifier},
                 {Qt::Key_Return, Qt::ControlModifier},
                 {Qt::Key_1, Qt::ControlModifier},
                 {Qt::Key_Backspace, Qt::ControlModifier},
                 {Qt::Key_Tab, Qt::NoModifier},
                 {Qt::Key_A, Qt::NoModifier}}) {
            f->key(key, modifiers);
        }
        QCOMPARE(f->model.selectedID(), std::optional(selected));
        QVERIFY(!f->model.paletteOpen());
        QVERIFY(f->model.previewEnabled());
        QCOMPARE(f->model.query(), QString());
        QCOMPARE(ClipRepository(f->store.database()).count(), 3);
        QVERIFY(f->paste.pasteboard.writes.isEmpty());
        // Ctrl+Return was among the keys, so only Return without modifiers may ask for
        // authentication.
        QCOMPARE(f->authentication.openPrompts(), 0);

        // Return starts one unlock; the prompt does not hide the panel.
        f->key(Qt::Key_Return);
        QTRY_COMPARE(f->authentication.openPrompts(), 1);
        f->authentication.answer(DeviceOwnerAuthentication::Result::succeeded);
        QTRY_VERIFY(!f->view().isShowingLocked());
        QTRY_COMPARE(f->view().focus(), std::optional(PanelFocus::search));

        // Locked again, Escape hides.
        f->lock.lockNow();
        // Locking while the panel is open must replace the content at once, hence no retry here.
        QVERIFY(f->view().isShowingLocked());
        f->key(Qt::Key_Escape);
        QVERIFY(!f->panel().isVisible());
    }

    void aFailedUnlockShowsWhy()
    {
        f->lock.configure(true, RelockInterval::immediately);
        f->controller->hidePanel();
        QVERIFY(f->show(3));
        // With no failure to report the text is a single space, not an empty string.
        QCOMPARE(f->view().lockedView().failureText(), QStringLiteral(" "));
        f->key(Qt::Key_Return);
        QTRY_COMPARE(f->authentication.openPrompts(), 1);
        f->authentication.answer(DeviceOwnerAuthentication::Result::failed);
        QTRY_COMPARE(f->view().lockedView().failureText(), QStringLiteral("Authentication failed."));
        QVERIFY(f->view().isShowingLocked());
    }
};

// Supplies main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(tst_PanelKeys)
#include "tst_PanelKeys.moc"
