#include "linux/X11GlobalShortcut.h"
#include "shortcut/PanelShortcut.h"
#include "shortcut/ShortcutRecorder.h"
#include "preferences/SettingsStore.h"

#include "EventWaits.h"
#include "OtherX11Client.h"

#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Error = GlobalShortcut::Error;

Q_DECLARE_METATYPE(std::optional<GlobalShortcut::Error>)

namespace {

const QKeyCombination superShiftV(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_V);

void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    QVERIFY2(process.waitForFinished(60000), "xdotool did not finish");
    QCOMPARE(process.exitCode(), 0);
}

// Runs a program to its end; true when it succeeded.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

// The real X server of the test run; xdotool types as a user would, through XTest.
class tst_X11GlobalShortcut : public QObject
{
    Q_OBJECT

private:
    // The X server resets when its last client leaves, and refuses connections while it
    // does; this one stays for the whole run.
    std::unique_ptr<OtherX11Client> m_keepServer;

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the test display");
        m_keepServer = std::make_unique<OtherX11Client>();
    }

    void cleanup()
    {
        // The layout the test display starts with.
        QVERIFY(run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}));
    }

    // A layout switcher moves V to another key: the grab follows it, and the key that
    // typed V before is let go for others.
    void followsALayoutChange()
    {
        X11GlobalShortcut shortcut;
        int fired = 0;
        shortcut.onReleased = [&] { ++fired; };
        QCOMPARE(shortcut.setCombination(superShiftV), std::nullopt);
        QVERIFY(run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us"),
                                                 QStringLiteral("-variant"), QStringLiteral("dvorak")}));
        // Typed as a user would, by what the keys type now, until the new grab is in place.
        const bool fires = QTest::qWaitFor(
            [&] {
                return run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+v")})
                    && QTest::qWaitFor([&] { return fired > 0; }, 500);
            },
            60000);
        QVERIFY2(fires, "Super+Shift+V does nothing after the layout change");
        // Dvorak's K sits where V was.
        OtherX11Client other;
        QVERIFY(other.grabKeyTyping('k', XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4));
        QVERIFY(!other.grabV(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4));
    }

    // The new layout puts V on a key another program holds with the same modifiers: the
    // panel's shortcut says why it does not work, and works again once it can.
    void aLayoutChangeOntoATakenKeyIsReported()
    {
        QTemporaryDir folder;
        SettingsStore settings(
            std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        X11GlobalShortcut system;
        PanelShortcut shortcut(system, settings.togglePanelShortcut());
        QSignalSpy activated(&shortcut, &PanelShortcut::activated);
        QCOMPARE(shortcut.problem(), QString());
        {
            // Dvorak's V is the full stop's key in the US layout.
            OtherX11Client other;
            QVERIFY(other.grabKeyTyping('.', XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4));
            QVERIFY(run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us"),
                                                     QStringLiteral("-variant"), QStringLiteral("dvorak")}));
            QTRY_COMPARE_WITH_TIMEOUT(shortcut.problem(),
                                      QStringLiteral("Super+Shift+V is already used by another application."), 60000);
            QVERIFY(run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}));
            QTRY_COMPARE_WITH_TIMEOUT(shortcut.problem(), QString(), 60000);
        }
        xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")});
        QTRY_COMPARE(activated.count(), 1);
    }

    void firesOnRelease()
    {
        X11GlobalShortcut shortcut;
        int fired = 0;
        shortcut.onReleased = [&] { ++fired; };
        QCOMPARE(shortcut.setCombination(superShiftV), std::nullopt);

        xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")});
        QTRY_COMPARE(fired, 1);
        xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")});
        QTRY_COMPARE(fired, 2);
    }

    // A held combination: the server repeats the key while it is down; with release
    // and press pairs the panel would flip open and shut.
    void heldCombinationFiresOnceOnRelease()
    {
        X11GlobalShortcut shortcut;
        int fired = 0;
        shortcut.onReleased = [&] { ++fired; };
        QCOMPARE(shortcut.setCombination(superShiftV), std::nullopt);

        xdotool({QStringLiteral("keydown"), QStringLiteral("super+shift+v")});
        // Long enough for the server's auto-repeat (660 ms delay, then 25 a second).
        QTest::qWait(1200);
        QCOMPARE(fired, 0);
        xdotool({QStringLiteral("keyup"), QStringLiteral("super+shift+v")});
        QTRY_COMPARE(fired, 1);
    }

    // Typing on while the combination is still down: the key rolled in is kept for what
    // the combination opens, its release still fires it, and once the keys are let go
    // the keyboard goes on working.
    void aKeyRolledInBeforeTheReleaseDoesNotStopTheKeyboard()
    {
        X11GlobalShortcut shortcut;
        int fired = 0;
        shortcut.onReleased = [&] {
            ++fired;
            shortcut.releaseHeldKeys();
        };
        QCOMPARE(shortcut.setCombination(superShiftV), std::nullopt);

        xdotool({QStringLiteral("keydown"), QStringLiteral("super+shift+v"), QStringLiteral("key"), QStringLiteral("a"),
                 QStringLiteral("keyup"), QStringLiteral("super+shift+v")});
        QTRY_COMPARE_WITH_TIMEOUT(fired, 1, 60000);
        xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")});
        QTRY_COMPARE_WITH_TIMEOUT(fired, 2, 60000);
    }

    void worksWithLockKeys_data()
    {
        QTest::addColumn<QString>("lockKey");
        QTest::newRow("Caps Lock") << "Caps_Lock";
        QTest::newRow("Num Lock") << "Num_Lock";
    }

    void worksWithLockKeys()
    {
        QFETCH(QString, lockKey);
        X11GlobalShortcut shortcut;
        int fired = 0;
        shortcut.onReleased = [&] { ++fired; };
        QCOMPARE(shortcut.setCombination(superShiftV), std::nullopt);

        xdotool({QStringLiteral("key"), lockKey});
        xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")});
        xdotool({QStringLiteral("key"), lockKey});
        QTRY_COMPARE(fired, 1);
    }

    void otherCombinationsDoNotFire()
    {
        X11GlobalShortcut shortcut;
        int fired = 0;
        shortcut.onReleased = [&] { ++fired; };
        QCOMPARE(shortcut.setCombination(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J)),
                 std::nullopt);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+j"), QStringLiteral("alt+j"),
                 QStringLiteral("ctrl+alt+k"), QStringLiteral("ctrl+alt+j")});
        QTRY_COMPARE(fired, 1);
    }

    // Held by another program: a clear error, and the previous combination stays.
    void takenCombination()
    {
        OtherX11Client other;
        QVERIFY(other.grabV(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4));

        X11GlobalShortcut shortcut;
        int fired = 0;
        shortcut.onReleased = [&] { ++fired; };
        const QKeyCombination altShiftJ(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_J);
        QCOMPARE(shortcut.setCombination(altShiftJ), std::nullopt);
        QCOMPARE(shortcut.setCombination(superShiftV), std::optional(Error::taken));

        xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+j")});
        QTRY_COMPARE(fired, 1);
    }

    // Changing and clearing release the grabs, so other programs can have the keys.
    void releasesWhatItNoLongerUses()
    {
        X11GlobalShortcut shortcut;
        QCOMPARE(shortcut.setCombination(superShiftV), std::nullopt);
        {
            OtherX11Client other;
            QVERIFY(!other.grabV(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4 | XCB_MOD_MASK_LOCK));
        }
        QCOMPARE(shortcut.setCombination(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_V)),
                 std::nullopt);
        {
            OtherX11Client other;
            QVERIFY(other.grabV(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4 | XCB_MOD_MASK_LOCK));
            QVERIFY(!other.grabV(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
        }
        QCOMPARE(shortcut.setCombination(std::nullopt), std::nullopt);
        OtherX11Client other;
        QVERIFY(other.grabV(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    }

    // The panel's shortcut over the real grab: a new choice works at once, a taken one
    // is refused with the reason and the old one keeps working.
    void panelShortcutOverTheRealGrab()
    {
        QTemporaryDir folder;
        SettingsStore settings(
            std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        X11GlobalShortcut system;
        PanelShortcut shortcut(system, settings.togglePanelShortcut());
        connect(&shortcut, &PanelShortcut::combinationChanged, &settings, &SettingsStore::setTogglePanelShortcut);
        QSignalSpy activated(&shortcut, &PanelShortcut::activated);
        QCOMPARE(shortcut.problem(), QString());

        QCOMPARE(shortcut.setCombination(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J)),
                 std::nullopt);
        xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v"), QStringLiteral("ctrl+alt+j")});
        QTRY_COMPARE(activated.count(), 1);

        OtherX11Client other;
        QVERIFY(other.grabV(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
        QCOMPARE(shortcut.setCombination(QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V)),
                 QStringLiteral("Shift+Ctrl+V is already used by another application."));
        QCOMPARE(settings.togglePanelShortcut(), QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J));
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+j")});
        QTRY_COMPARE(activated.count(), 2);
    }

    // The recorder takes the key pressed, not the symbol Shift makes it type, in the
    // layout the keyboard has.
    void theRecorderTakesTheKeyPressedWithShift_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QKeyCombination>("combination");
        QTest::addColumn<QStringList>("caps");
        const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::newRow("Ctrl+Shift+1") << "us" << "ctrl+shift+1" << QKeyCombination(ctrlShift, Qt::Key_1)
                                      << QStringList{"Shift", "Ctrl", "1"};
        QTest::newRow("Ctrl+Shift+slash") << "us" << "ctrl+shift+slash" << QKeyCombination(ctrlShift, Qt::Key_Slash)
                                          << QStringList{"Shift", "Ctrl", "/"};
        QTest::newRow("Super+Shift+V") << "us" << "super+shift+v"
                                       << QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_V)
                                       << QStringList{"Super", "Shift", "V"};
        QTest::newRow("Ctrl+Alt+1 without Shift") << "us" << "ctrl+alt+1"
                                                  << QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_1)
                                                  << QStringList{"Alt", "Ctrl", "1"};
        // On a German keyboard Shift+7 types "/": the key is still 7.
        QTest::newRow("German Ctrl+Shift+7") << "de" << "ctrl+shift+7" << QKeyCombination(ctrlShift, Qt::Key_7)
                                             << QStringList{"Shift", "Ctrl", "7"};
    }

    void theRecorderTakesTheKeyPressedWithShift()
    {
        QFETCH(QString, layout);
        QFETCH(QString, keys);
        QFETCH(QKeyCombination, combination);
        QFETCH(QStringList, caps);
        QVERIFY(run(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout}));
        QTemporaryDir folder;
        SettingsStore settings(
            std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        X11GlobalShortcut system;
        PanelShortcut shortcut(system, settings.togglePanelShortcut());
        QWidget window;
        auto *recorder = new ShortcutRecorder(shortcut, &window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window, 60000));
        recorder->startRecording();
        xdotool({QStringLiteral("key"), keys});
        QTRY_VERIFY(!recorder->isRecording());
        QCOMPARE(recorder->shortcut(), combination);
        QCOMPARE(ShortcutRecorder::keycapParts(*recorder->shortcut()), caps);
        // Registered on the key pressed: the same keys fire it.
        QSignalSpy activated(&shortcut, &PanelShortcut::activated);
        xdotool({QStringLiteral("key"), keys});
        QTRY_COMPARE(activated.count(), 1);
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QKeyCombination>("combination");
        QTest::addColumn<std::optional<Error>>("error");
        QTest::newRow("no such display") << QByteArray(":4711") << superShiftV << std::optional(Error::unavailable);
        QTest::newRow("key not on the keyboard")
            << QByteArray() << QKeyCombination(Qt::MetaModifier, Qt::Key_F35) << std::optional(Error::unknownKey);
        QTest::newRow("key without a keysym")
            << QByteArray() << QKeyCombination(Qt::MetaModifier, Qt::Key_LaunchMail) << std::optional(Error::unknownKey);
    }

    void errors()
    {
        QFETCH(QByteArray, display);
        QFETCH(QKeyCombination, combination);
        QFETCH(std::optional<Error>, error);
        X11GlobalShortcut shortcut(display);
        QCOMPARE(shortcut.setCombination(combination), error);
    }
};

QTEST_MAIN(tst_X11GlobalShortcut)
#include "tst_X11GlobalShortcut.moc"
