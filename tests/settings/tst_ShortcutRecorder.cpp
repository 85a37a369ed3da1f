/*
 * Tests a widget that records a global keyboard shortcut, along with the settings pages that show
 * shortcuts as key caps. Each test gets a fresh fixture and a shown window holding the recorder
 * and a plain line edit. A click on the recorder starts recording. Key presses are then sent to
 * the line edit, so the tests also prove that the recorder takes keys aimed at another widget.
 * Results are read back from the recorder, from the fixture's global shortcut, which tracks what
 * is registered and can pretend that others hold a combination, and from the stored setting.
 */
#include "SettingsFixture.h"

#include "shortcut/ShortcutRecorder.h"
#include "settings/GeneralPage.h"
#include "settings/ShortcutsPage.h"
#include "preferences/ShortcutCombination.h"

#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The combination every test starts from: the fixture already has it stored and registered, so
// "unchanged" in the checks below means equal to this.
const QKeyCombination superShiftV(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_V);

// What a single key press during recording leads to. Only set, cleared and cancelled end the
// recording; after keepsRecording and refused the recorder still waits for another press, and
// refused also leaves an error text.
enum class Outcome { set, keepsRecording, refused, cleared, cancelled };

} // namespace

// Lets QTest carry an Outcome in a data column. The macro has to stand at global scope, outside
// the unnamed namespace and ahead of the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Outcome)

class tst_ShortcutRecorder : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    // Declared after the fixture so that it is also destroyed first, the same order cleanup()
    // uses.
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through its layout, as is m_field; both are plain pointers that init()
    // sets anew for each test.
    ShortcutRecorder *m_recorder = nullptr;
    QLineEdit *m_field = nullptr;

    SettingsFixture &f() { return *m_fixture; }

private slots:
    void init()
    {
        m_fixture = std::make_unique<SettingsFixture>();
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_recorder = new ShortcutRecorder(f().panelShortcut);
        m_field = new QLineEdit;
        layout->addWidget(m_recorder);
        layout->addWidget(m_field);
        m_window->show();
        m_window->activateWindow();
        // Keyboard focus needs an active window, so the wait comes before setFocus(). It returns
        // as soon as the window is active; 60000 ms is only the upper limit. If it fails, QTest
        // skips the test function.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get(), 60000));
        m_field->setFocus();
    }
    void cleanup()
    {
        // The window goes first because it owns the recorder, which works on the fixture's
        // panelShortcut. Destroying a recorder that is still recording registers the shortcut
        // again, and that needs a living fixture.
        m_window.reset();
        m_fixture.reset();
    }

    void showsTheStoredShortcutAsKeyCaps()
    {
        QCOMPARE(m_recorder->shortcut(), superShiftV);
        QCOMPARE(ShortcutRecorder::keycapParts(superShiftV), (QStringList{"Super", "Shift", "V"}));
        QCOMPARE(m_recorder->height(), 34);
        QVERIFY(m_recorder->width() >= 224);
        QCOMPARE(f().globalShortcut.registered, superShiftV);
    }

    void keycapsReadSuperAltShiftCtrl_data()
    {
        QTest::addColumn<QKeyCombination>("combination");
        QTest::addColumn<QStringList>("caps");
        // The caps follow a fixed order whatever order the modifiers are combined in: Ctrl | Shift
        // with C still gives Shift, Ctrl, C.
        QTest::newRow("Ctrl+Shift+C") << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C)
                                      << QStringList{"Shift", "Ctrl", "C"};
        QTest::newRow("Ctrl+Alt+Space") << QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Space)
                                        << QStringList{"Alt", "Ctrl", "Space"};
        QTest::newRow("all four") << QKeyCombination(Qt::MetaModifier | Qt::ControlModifier | Qt::AltModifier
                                                         | Qt::ShiftModifier,
                                                     Qt::Key_K)
                                  << QStringList{"Super", "Alt", "Shift", "Ctrl", "K"};
    }

    void keycapsReadSuperAltShiftCtrl()
    {
        QFETCH(QKeyCombination, combination);
        QFETCH(QStringList, caps);
        QCOMPARE(ShortcutRecorder::keycapParts(combination), caps);
    }

    void recorderAndShortcutsPageAgreeOnTheOrder()
    {
        // "Paste as plain text" on the Shortcuts page is Shift, Ctrl and Return.
        const QList<ShortcutsPage::Row> rows = ShortcutsPage::rows();
        const auto plain = std::find_if(rows.cbegin(), rows.cend(),
                                        [](const ShortcutsPage::Row &row) { return row.label == "Paste as plain text"; });
        // QVERIFY returns from the test on failure, so the iterator is never dereferenced when the
        // row is absent.
        QVERIFY(plain != rows.cend());
        const QStringList recorded =
            ShortcutRecorder::keycapParts(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Return));
        // Compares just the two modifier caps, Shift and Ctrl. The third cap is left out, so this
        // test does not depend on how either side names Return.
        QCOMPARE(recorded.mid(0, 2), plain->keys.mid(0, 2));
    }

    // Key caps read as Linux keyboards label the keys: no macOS symbols.
    void theShortcutsPageNamesKeysInWords_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("Tab") << "Toggle preview" << QStringList{"Tab"};
        QTest::newRow("Backspace") << "Delete" << QStringList{"Ctrl", "Backspace"};
        QTest::newRow("Esc") << "Close panel" << QStringList{"Esc"};
    }

    void theShortcutsPageNamesKeysInWords()
    {
        QFETCH(QString, label);
        QFETCH(QStringList, keys);
        const QList<ShortcutsPage::Row> rows = ShortcutsPage::rows();
        const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                      [&](const ShortcutsPage::Row &r) { return r.label == label; });
        QVERIFY(row != rows.cend());
        QCOMPARE(row->keys, keys);
        // Goes through all rows of the page, not just the one looked up. The caps of a row are
        // joined so that one search per symbol covers them all, and the row's label is printed on
        // failure.
        for (const ShortcutsPage::Row &r : rows) {
            for (const QChar symbol : {QChar(0x238B), QChar(0x21E5), QChar(0x232B), QChar(0x2318), QChar(0x2325)})
                QVERIFY2(!r.keys.join(QString()).contains(symbol), qPrintable(r.label));
        }
    }

    void recordingSuspendsTheGlobalShortcutUntilItEnds()
    {
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        QVERIFY(m_recorder->isRecording());
        QCOMPARE(f().globalShortcut.registered, std::nullopt); // the combination reaches the program
        QTest::mouseClick(m_recorder, Qt::LeftButton);         // a second click ends it unchanged
        QVERIFY(!m_recorder->isRecording());
        QCOMPARE(f().globalShortcut.registered, superShiftV);
        QCOMPARE(m_recorder->shortcut(), superShiftV);
    }

    void acceptsAndRefusesCombinations_data()
    {
        // The key travels as an int and is turned back into Qt::Key in the test.
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Outcome>("outcome");
        using M = Qt::KeyboardModifiers;
        QTest::newRow("Super+Shift+K") << int(Qt::Key_K) << M(Qt::MetaModifier | Qt::ShiftModifier) << Outcome::set;
        QTest::newRow("Ctrl+Alt+P") << int(Qt::Key_P) << M(Qt::ControlModifier | Qt::AltModifier) << Outcome::set;
        QTest::newRow("Ctrl+W") << int(Qt::Key_W) << M(Qt::ControlModifier) << Outcome::set;
        QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << M(Qt::ControlModifier) << Outcome::set;
        QTest::newRow("Ctrl+Shift+C") << int(Qt::Key_C) << M(Qt::ControlModifier | Qt::ShiftModifier) << Outcome::set;
        QTest::newRow("letter alone") << int(Qt::Key_K) << M() << Outcome::keepsRecording;
        // Shift does not count as enough of a modifier: Shift+K is ignored just like K alone,
        // while Super+Shift+K is accepted.
        QTest::newRow("Shift+letter") << int(Qt::Key_K) << M(Qt::ShiftModifier) << Outcome::keepsRecording;
        QTest::newRow("Shift+Backspace") << int(Qt::Key_Backspace) << M(Qt::ShiftModifier) << Outcome::keepsRecording;
        QTest::newRow("Ctrl pressed alone") << int(Qt::Key_Control) << M(Qt::ControlModifier) << Outcome::keepsRecording;
        QTest::newRow("Super pressed alone") << int(Qt::Key_Super_L) << M() << Outcome::keepsRecording;
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << M(Qt::ControlModifier) << Outcome::refused;
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << M(Qt::ControlModifier) << Outcome::refused;
        // Refused only because the test marks Ctrl+Alt+T as taken; Ctrl+Alt+P above has the same
        // modifiers and is accepted.
        QTest::newRow("held by another program") << int(Qt::Key_T) << M(Qt::ControlModifier | Qt::AltModifier)
                                                 << Outcome::refused;
        // Backspace has three meanings by modifier: alone it clears the shortcut, with Ctrl it is
        // recorded, and with Shift it is ignored.
        QTest::newRow("Backspace alone") << int(Qt::Key_Backspace) << M() << Outcome::cleared;
        QTest::newRow("Delete alone") << int(Qt::Key_Delete) << M() << Outcome::cleared;
        // Keys on the keypad carry KeypadModifier, which must not make Delete look like a
        // combination.
        QTest::newRow("keypad Delete") << int(Qt::Key_Delete) << M(Qt::KeypadModifier) << Outcome::cleared;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << M() << Outcome::cancelled;
        // Escape cancels even with Ctrl held, so Ctrl+Escape cannot be recorded.
        QTest::newRow("Ctrl+Escape") << int(Qt::Key_Escape) << M(Qt::ControlModifier) << Outcome::cancelled;
    }
    void acceptsAndRefusesCombinations()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Outcome, outcome);
        // Must be set before the key press, since the recorder learns of the conflict when it
        // tries the combination.
        f().globalShortcut.takenByOthers = {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T)};
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        // Sent to the line edit, not the recorder. Without the interception, "letter alone" would
        // leave a "k" in the field and fail the check below.
        QTest::keyClick(m_field, Qt::Key(key), modifiers);
        const QKeyCombination pressed(modifiers & ~Qt::KeypadModifier, Qt::Key(key));

        QCOMPARE(m_field->text(), QString()); // every key was taken
        switch (outcome) {
        case Outcome::set:
            QVERIFY(!m_recorder->isRecording());
            QCOMPARE(m_recorder->shortcut(), pressed);
            QCOMPARE(f().globalShortcut.registered, pressed); // registered at once
            QCOMPARE(shortcutFromStoredText(f().store->value(SettingsKey::togglePanelShortcut).toString()), pressed);
            QCOMPARE(m_recorder->error(), QString());
            break;
        case Outcome::keepsRecording:
            QVERIFY(m_recorder->isRecording());
            // An ignored press must not touch the stored setting, though the shortcut is
            // unregistered for as long as recording lasts.
            QCOMPARE(shortcutFromStoredText(f().store->value(SettingsKey::togglePanelShortcut).toString()), superShiftV);
            QCOMPARE(m_recorder->error(), QString());
            break;
        case Outcome::refused:
            QVERIFY(m_recorder->isRecording());
            QVERIFY(!m_recorder->error().isEmpty());
            QCOMPARE(shortcutFromStoredText(f().store->value(SettingsKey::togglePanelShortcut).toString()), superShiftV);
            // A refusal leaves recording on, so Escape is needed to end it before the old
            // registration can be checked.
            QTest::keyClick(m_field, Qt::Key_Escape);
            QCOMPARE(f().globalShortcut.registered, superShiftV); // the old one still works
            break;
        case Outcome::cleared:
            QVERIFY(!m_recorder->isRecording());
            QCOMPARE(m_recorder->shortcut(), std::nullopt);
            QCOMPARE(f().globalShortcut.registered, std::nullopt);
            break;
        case Outcome::cancelled:
            QVERIFY(!m_recorder->isRecording());
            QCOMPARE(m_recorder->shortcut(), superShiftV);
            QCOMPARE(f().globalShortcut.registered, superShiftV);
            break;
        }
    }

    // The shortcut already in use is a valid choice and not a conflict with itself: recording ends
    // and it is registered again.
    void recordingTheCurrentShortcutRecordsItAgain()
    {
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        QTest::keyClick(m_field, Qt::Key_V, Qt::MetaModifier | Qt::ShiftModifier);
        QVERIFY(!m_recorder->isRecording());
        QCOMPARE(f().globalShortcut.registered, superShiftV);
    }

    void keysReachNoShortcutOfTheProgramWhileRecording()
    {
        int fired = 0;
        // A rival shortcut in the same window on Ctrl+W, a combination the recorder accepts. It
        // must stay silent while the recorder takes the press.
        auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), m_window.get());
        connect(close, &QShortcut::activated, this, [&] { ++fired; });
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        QTest::keyClick(m_field, Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(fired, 0);
        QCOMPARE(m_recorder->shortcut(), QKeyCombination(Qt::ControlModifier, Qt::Key_W));
    }

    void recordingStopsWhenTheWindowHides()
    {
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        // Closing only hides the window here, so the same objects can be shown again below.
        m_window->close();
        QVERIFY(!m_recorder->isRecording());
        QCOMPARE(f().globalShortcut.registered, superShiftV);
        m_window->show();
        QTest::keyClick(m_field, Qt::Key_A);
        QCOMPARE(m_field->text(), QStringLiteral("a")); // no key is swallowed any more
    }

    void recordingStopsWhenTheProgramLosesTheFocus()
    {
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        // Emitted by hand so the test needs no real switch to another program.
        emit qApp->applicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(!m_recorder->isRecording());
        QCOMPARE(f().globalShortcut.registered, superShiftV);
    }

    void recordingStopsWhenTheRecorderGoes()
    {
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        // Deleting the child also removes it from its parent, so cleanup() does not delete it
        // twice. The pointer dangles from here on and must not be used again in this test.
        delete m_recorder;
        QCOMPARE(f().globalShortcut.registered, superShiftV);
        QTest::keyClick(m_field, Qt::Key_A);
        QCOMPARE(m_field->text(), QStringLiteral("a"));
    }

    void showingTheRecorderReadsTheShortcutAgain()
    {
        // The change is made while the window is hidden, so the new value has to be picked up on
        // showing.
        m_window->hide();
        f().panelShortcut.setCombination(QKeyCombination(Qt::AltModifier, Qt::Key_Space));
        m_window->show();
        QCOMPARE(m_recorder->shortcut(), QKeyCombination(Qt::AltModifier, Qt::Key_Space));
    }

    void generalPageShowsAShortcutThatCannotBeRegistered()
    {
        // The fixture registered the combination before this point, so it is marked as taken first
        // and then registered anew to make that attempt fail. The page is built afterwards and
        // must still report the earlier failure.
        f().globalShortcut.takenByOthers = {superShiftV};
        f().panelShortcut.resume(); // registers the stored one again: now taken
        GeneralPage page(f().context());
        page.show();
        QVERIFY(page.shortcutError().contains(QStringLiteral("already used")));
    }
};

QTEST_MAIN(tst_ShortcutRecorder)
#include "tst_ShortcutRecorder.moc"
