/*
 * Drives the panel's shortcut against a fake of the system's global shortcuts, so that
 * registering, refusals and a missing X11 session can be tried without touching the desktop. The
 * tests of the panel's shortcut open a settings store on one ini file, build the shortcut from the
 * stored choice and connect its changes back to the store; a second store on the same file stands
 * for the next start of the program. The later tests leave these objects out and check the plain
 * functions that judge a combination, read it from a key event and turn it into names and stored
 * text.
 */
#include "shortcut/PanelShortcut.h"
#include "preferences/ShortcutCombination.h"
#include "preferences/SettingsStore.h"

#include "FakeGlobalShortcut.h"

#include <QKeyEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Test data columns hold their values in a QVariant, which needs these types declared, and the
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QKeyCombination>)
Q_DECLARE_METATYPE(std::optional<ShortcutRefusal>)

namespace {

const QKeyCombination superShiftV(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_V);
const QKeyCombination ctrlAltSpace(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Space);

} // namespace

class tst_PanelShortcut : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;

    // Every call makes a new store on the same file, so a later one can show what an earlier one
    // wrote.
    std::unique_ptr<SettingsStore> openSettings()
    {
        return std::make_unique<SettingsStore>(
            std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
    }

    // As the program wires it: the settings keep each new choice.
    static void keep(PanelShortcut &shortcut, SettingsStore &settings)
    {
        // Connected once the shortcut exists, so whatever its constructor does is not written back
        // as a new choice.
        connect(&shortcut, &PanelShortcut::combinationChanged, &settings, &SettingsStore::setTogglePanelShortcut);
    }

private slots:
    // The folder lives as long as the test object, so the file goes before each test and each data
    // row. Otherwise Ctrl+Alt+Space kept by one test would be the start of the next, where the
    // default is expected.
    void init() { QFile::remove(m_folder.filePath(QStringLiteral("settings.ini"))); }

    void registersTheStoredChoice()
    {
        auto settings = openSettings();
        FakeGlobalShortcut system;
        // Declared after the fake and the store, so it is destroyed before them.
        PanelShortcut shortcut(system, settings->togglePanelShortcut());
        keep(shortcut, *settings);
        // No settings file exists yet, so this is the default choice.
        QCOMPARE(system.registered, superShiftV);
        QCOMPARE(shortcut.combination(), superShiftV);
        QCOMPARE(shortcut.problem(), QString());

        QSignalSpy activated(&shortcut, &PanelShortcut::activated);
        // Letting the keys go is what activates the shortcut, not pressing them.
        system.release();
        QCOMPARE(activated.count(), 1);
    }

    void changeIsStoredAndRegistered()
    {
        {
            // The inner block ends the first store and shortcut before the second ones open, as a
            // restart would, so the choice has to come back from the file.
            auto settings = openSettings();
            FakeGlobalShortcut system;
            PanelShortcut shortcut(system, settings->togglePanelShortcut());
        keep(shortcut, *settings);
            QSignalSpy changed(&shortcut, &PanelShortcut::combinationChanged);
            QCOMPARE(shortcut.setCombination(ctrlAltSpace), std::nullopt);
            QCOMPARE(system.registered, ctrlAltSpace);
            QCOMPARE(shortcut.combination(), ctrlAltSpace);
            // The same choice again changes nothing to keep.
            QCOMPARE(shortcut.setCombination(ctrlAltSpace), std::nullopt);
            QCOMPARE(changed.count(), 1);
        }
        auto settings = openSettings();
        FakeGlobalShortcut system;
        PanelShortcut shortcut(system, settings->togglePanelShortcut());
        keep(shortcut, *settings);
        QCOMPARE(system.registered, ctrlAltSpace);
    }

    void clearing()
    {
        auto settings = openSettings();
        FakeGlobalShortcut system;
        PanelShortcut shortcut(system, settings->togglePanelShortcut());
        keep(shortcut, *settings);
        // The two empty values differ in meaning: the argument asks for no shortcut, the result
        // says there was no error message.
        QCOMPARE(shortcut.setCombination(std::nullopt), std::nullopt);
        QCOMPARE(system.registered, std::nullopt);
        QCOMPARE(settings->togglePanelShortcut(), std::nullopt);
        // The store is closed before the file is read again. A cleared choice must be stored as
        // such: if it merely left the entry out, the default Super+Shift+V would come back.
        settings.reset();
        QCOMPARE(openSettings()->togglePanelShortcut(), std::nullopt);
    }

    void rejected_data()
    {
        QTest::addColumn<QKeyCombination>("combination");
        QTest::addColumn<QString>("message");
        QTest::newRow("no modifier") << QKeyCombination(Qt::Key_F5) << "Use Ctrl, Alt or Super in the shortcut.";
        QTest::newRow("Shift only")
            << QKeyCombination(Qt::ShiftModifier, Qt::Key_V) << "Use Ctrl, Alt or Super in the shortcut.";
        QTest::newRow("copy") << QKeyCombination(Qt::ControlModifier, Qt::Key_C)
                              << "Ctrl+C, Ctrl+V and Ctrl+X stay copy, paste and cut.";
        QTest::newRow("paste") << QKeyCombination(Qt::ControlModifier, Qt::Key_V)
                               << "Ctrl+C, Ctrl+V and Ctrl+X stay copy, paste and cut.";
        QTest::newRow("cut") << QKeyCombination(Qt::ControlModifier, Qt::Key_X)
                             << "Ctrl+C, Ctrl+V and Ctrl+X stay copy, paste and cut.";
        // This combination passes the rules on modifiers and reserved keys; it is refused because
        // the test marks it as held by others. The message puts Alt before Ctrl, whatever order
        // the flags were given in.
        QTest::newRow("taken") << ctrlAltSpace << "Alt+Ctrl+Space is already used by another application.";
    }

    // Nothing changes: the stored choice and the registered combination stay.
    void rejected()
    {
        QFETCH(QKeyCombination, combination);
        QFETCH(QString, message);
        auto settings = openSettings();
        FakeGlobalShortcut system;
        // Set before the shortcut is built. The default is not in the list, so the start succeeds
        // and the refusal comes from the change under test.
        system.takenByOthers = {ctrlAltSpace};
        PanelShortcut shortcut(system, settings->togglePanelShortcut());
        keep(shortcut, *settings);
        QSignalSpy changed(&shortcut, &PanelShortcut::combinationChanged);
        QCOMPARE(shortcut.setCombination(combination), message);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(shortcut.combination(), superShiftV);
        QCOMPARE(system.registered, superShiftV);
        QCOMPARE(settings->togglePanelShortcut(), superShiftV);
    }

    void storedChoiceTakenAtStart()
    {
        // This store is a temporary that is gone at the end of the statement, before the next line
        // opens the file.
        openSettings()->setTogglePanelShortcut(ctrlAltSpace);
        auto settings = openSettings();
        FakeGlobalShortcut system;
        system.takenByOthers = {ctrlAltSpace};
        PanelShortcut shortcut(system, settings->togglePanelShortcut());
        keep(shortcut, *settings);
        QCOMPARE(shortcut.problem(), QStringLiteral("Alt+Ctrl+Space is already used by another application."));
        QCOMPARE(system.registered, std::nullopt);

        // The spy starts after the constructor has met the problem, so the one signal counted is
        // the problem going away.
        QSignalSpy problem(&shortcut, &PanelShortcut::problemChanged);
        QCOMPARE(shortcut.setCombination(superShiftV), std::nullopt);
        QCOMPARE(shortcut.problem(), QString());
        QCOMPARE(problem.count(), 1);
    }

    void withoutX11()
    {
        auto settings = openSettings();
        FakeGlobalShortcut system;
        // Has to come before the constructor, which already tries to register the stored choice
        // and reports the problem.
        system.available = false;
        PanelShortcut shortcut(system, settings->togglePanelShortcut());
        keep(shortcut, *settings);
        QCOMPARE(shortcut.problem(), QStringLiteral("Global shortcuts need an X11 session."));
        // With no shortcut wanted there is nothing to register, so clearing works even without X11
        // and takes the problem away.
        QCOMPARE(shortcut.setCombination(std::nullopt), std::nullopt);
        QCOMPARE(shortcut.problem(), QString());
    }

    // The recorder suspends the shortcut so its keys reach the application.
    void suspendAndResume()
    {
        auto settings = openSettings();
        FakeGlobalShortcut system;
        system.takenByOthers = {QKeyCombination(Qt::AltModifier, Qt::Key_J)};
        PanelShortcut shortcut(system, settings->togglePanelShortcut());
        keep(shortcut, *settings);
        shortcut.suspend();
        QCOMPARE(system.registered, std::nullopt);

        // A taken combination is refused at once even while suspended, not first on resuming.
        QCOMPARE(shortcut.setCombination(QKeyCombination(Qt::AltModifier, Qt::Key_J)),
                 QStringLiteral("Alt+J is already used by another application."));
        QCOMPARE(shortcut.setCombination(ctrlAltSpace), std::nullopt);
        QCOMPARE(system.registered, std::nullopt);

        // Resuming registers the choice made in the meantime, not the one that was suspended.
        shortcut.resume();
        QCOMPARE(system.registered, ctrlAltSpace);
    }

    void refusals_data()
    {
        QTest::addColumn<QKeyCombination>("combination");
        QTest::addColumn<std::optional<ShortcutRefusal>>("refusal");
        // An empty refusal means allowed. It is a typed variable because the values streamed into
        // a row must have exactly the column's type, which a bare std::nullopt has not.
        const std::optional<ShortcutRefusal> allowed;
        QTest::newRow("Super+Shift+V") << superShiftV << allowed;
        // Copy, paste and cut are reserved with Ctrl alone; one more modifier, as here, makes the
        // same key free to use.
        QTest::newRow("Ctrl+Shift+V") << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V) << allowed;
        QTest::newRow("Alt+V") << QKeyCombination(Qt::AltModifier, Qt::Key_V) << allowed;
        QTest::newRow("Ctrl+Alt+C") << QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_C) << allowed;
        QTest::newRow("Super+C") << QKeyCombination(Qt::MetaModifier, Qt::Key_C) << allowed;
        QTest::newRow("V") << QKeyCombination(Qt::Key_V) << std::optional(ShortcutRefusal::noModifier);
        QTest::newRow("Shift+F1")
            << QKeyCombination(Qt::ShiftModifier, Qt::Key_F1) << std::optional(ShortcutRefusal::noModifier);
        // Qt reports the keypad as a modifier flag, but it does not count as one here, so testing
        // for any flag at all would wrongly allow this row.
        QTest::newRow("keypad flag only")
            << QKeyCombination(Qt::KeypadModifier, Qt::Key_5) << std::optional(ShortcutRefusal::noModifier);
        QTest::newRow("Ctrl+X") << QKeyCombination(Qt::ControlModifier, Qt::Key_X) << std::optional(ShortcutRefusal::reserved);
    }

    void refusals()
    {
        QFETCH(QKeyCombination, combination);
        QFETCH(std::optional<ShortcutRefusal>, refusal);
        QCOMPARE(shortcutRefusal(combination), refusal);
    }

    void fromKeyEvent_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<std::optional<QKeyCombination>>("combination");
        QTest::newRow("Super+Shift+V") << int(Qt::Key_V) << int(Qt::MetaModifier | Qt::ShiftModifier)
                                       << std::optional(superShiftV);
        QTest::newRow("keypad flag dropped") << int(Qt::Key_5) << int(Qt::ControlModifier | Qt::KeypadModifier)
                                             << std::optional(QKeyCombination(Qt::ControlModifier, Qt::Key_5));
        // Qt reports Tab pressed with Shift as a key of its own, Backtab. The combination names
        // the key Tab and keeps the Shift; Ctrl is held too in this row.
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                   << std::optional(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Tab));
        // A modifier pressed by itself gives no combination, although its own flag is set in the
        // event.
        QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << int(Qt::ControlModifier)
                                    << std::optional<QKeyCombination>();
        QTest::newRow("Super alone") << int(Qt::Key_Super_L) << int(Qt::MetaModifier)
                                     << std::optional<QKeyCombination>();
        QTest::newRow("Caps Lock") << int(Qt::Key_CapsLock) << 0 << std::optional<QKeyCombination>();
    }

    void fromKeyEvent()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(std::optional<QKeyCombination>, combination);
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(shortcutFromKeyEvent(event), combination);
    }

    void keyNames_data()
    {
        QTest::addColumn<QKeyCombination>("combination");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("default") << superShiftV << QStringList{"Super", "Shift", "V"};
        // The names come in a fixed order, Super, Alt, Shift, Ctrl and then the key, while the
        // flags here are combined in another.
        QTest::newRow("all four") << QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier | Qt::ControlModifier
                                                         | Qt::AltModifier,
                                                     Qt::Key_F5)
                                  << QStringList{"Super", "Alt", "Shift", "Ctrl", "F5"};
        QTest::newRow("space") << ctrlAltSpace << QStringList{"Alt", "Ctrl", "Space"};
    }

    void keyNames()
    {
        QFETCH(QKeyCombination, combination);
        QFETCH(QStringList, names);
        QCOMPARE(shortcutKeyNames(combination), names);
        QCOMPARE(shortcutText(combination), names.join(u'+'));
        // The stored text has functions of its own, apart from the text shown; what counts is that
        // reading it back gives the same combination.
        QCOMPARE(shortcutFromStoredText(shortcutStoredText(combination)), combination);
    }
};

QTEST_MAIN(tst_PanelShortcut)
#include "tst_PanelShortcut.moc"
