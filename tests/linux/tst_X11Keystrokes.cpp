// The keystroke's key and the keyboard state, against the real server's keymap.
#include "linux/X11Keystrokes.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// Both types travel through QVariant in the data columns; an empty optional stands for a layout in
// which no key types v.
Q_DECLARE_METATYPE(std::optional<quint32>)
Q_DECLARE_METATYPE(QList<quint32>)

class tst_X11Keystrokes : public QObject
{
    Q_OBJECT

private:
    Display *m_display = nullptr; // the test's own connection, to press keys with

    // Changes the keymap of the whole display, not just of this process. QProcess::execute waits
    // for setxkbmap to end, and a program that cannot be started gives a negative code, so false
    // covers that as well.
    static bool setLayout(const QString &layout)
    {
        return QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout}) == 0;
    }

    // XSync returns once the server has handled the event, so X11Keystrokes, which has a
    // connection of its own, sees the new key state at its next query.
    void press(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), down, CurrentTime);
        XSync(m_display, False);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X11 display");
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);
        QVERIFY(setLayout(QStringLiteral("us")));
    }

    void cleanupTestCase()
    {
        if (m_display) {
            // The layout would outlive the test, so the one set at the start is put back for
            // whatever uses the display next.
            setLayout(QStringLiteral("us"));
            XCloseDisplay(m_display);
        }
    }

    void findsTheKeyThatTypesV_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<std::optional<quint32>>("keyCode");

        // AB04 is keycode 55 and AB09 keycode 60 in the server's keycodes.
        QTest::newRow("US") << QStringLiteral("us") << std::optional<quint32>(55);
        QTest::newRow("Dvorak: the key that types v there") << QStringLiteral("us(dvorak)") << std::optional<quint32>(60);
        // Group one has a Cyrillic letter on key 55 and v is in group two of the same key, so a
        // search of the first group alone would find nothing.
        QTest::newRow("Russian first, v in the second group") << QStringLiteral("ru,us") << std::optional<quint32>(55);
        QTest::newRow("a layout without v") << QStringLiteral("ru") << std::optional<quint32>();
    }

    // Qt Test calls this once per row, and the static object lives through all of them. The
    // expected codes go 55, 60, 55, none, so a code remembered from the previous layout fails the
    // next row.
    void findsTheKeyThatTypesV()
    {
        QFETCH(QString, layout);
        QFETCH(std::optional<quint32>, keyCode);

        // One object across layouts: each change of keymap must be noticed.
        static X11Keystrokes keystrokes;
        QVERIFY(setLayout(layout));
        QCOMPARE(keystrokes.keyCodeForV(), keyCode);
    }

    void seesHeldModifiersButNotLocks()
    {
        QVERIFY(setLayout(QStringLiteral("us")));
        X11Keystrokes keystrokes;
        QVERIFY(!keystrokes.pasteKeysDown());
        // Return and the keypad's Enter are no modifiers, yet they have to count as held too.
        for (KeySym sym : {XK_Shift_L, XK_Control_R, XK_Alt_L, XK_Super_L, XK_Return, XK_KP_Enter}) {
            press(sym, true);
            QVERIFY2(keystrokes.pasteKeysDown(), XKeysymToString(sym));
            press(sym, false);
            QVERIFY2(!keystrokes.pasteKeysDown(), XKeysymToString(sym));
        }
        // Caps Lock turned on is a lock, not a held key.
        press(XK_Caps_Lock, true);
        press(XK_Caps_Lock, false);
        QVERIFY(!keystrokes.pasteKeysDown());
        // A second press and release switches the lock off again, so it does not stay on for later
        // tests.
        press(XK_Caps_Lock, true);
        press(XK_Caps_Lock, false);
    }

    // The key codes are listed modifiers first and the typing key last: 37 is Control, 50 Shift,
    // 64 Alt, 55 V and 118 Insert.
    void choosesTheKeystrokeByTheWindowsClass_data()
    {
        QTest::addColumn<QByteArray>("instance");
        QTest::addColumn<QByteArray>("windowClass");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QList<quint32>>("keyCodes"); // the server's US keycodes
        QTest::addColumn<bool>("readsPrimary");

        QTest::newRow("an editor") << QByteArray("gedit") << QByteArray("Gedit") << QStringLiteral("Ctrl+V")
                                   << QList<quint32>{37, 55} << false;
        QTest::newRow("GNOME Terminal") << QByteArray("gnome-terminal-server") << QByteArray("Gnome-terminal")
                                        << QStringLiteral("Ctrl+Shift+V") << QList<quint32>{37, 50, 55} << false;
        QTest::newRow("urxvt") << QByteArray("urxvt") << QByteArray("URxvt") << QStringLiteral("Ctrl+Alt+V")
                               << QList<quint32>{37, 64, 55} << false;
        // Shift+Insert makes xterm paste the primary selection rather than the clipboard, so this
        // is the row that expects readsPrimary.
        QTest::newRow("xterm") << QByteArray("xterm") << QByteArray("XTerm") << QStringLiteral("Shift+Insert")
                               << QList<quint32>{50, 118} << true;
        // Newline and DEL each have to come back as a question mark, giving "Evil?class=ok?", so a
        // window cannot begin a log line of its own.
        QTest::newRow("a class meant to break the log") << QByteArray("x") << QByteArray("Evil\nclass=ok\x7f")
                                                        << QStringLiteral("Ctrl+V") << QList<quint32>{37, 55} << false;
    }

    void choosesTheKeystrokeByTheWindowsClass()
    {
        QFETCH(QByteArray, instance);
        QFETCH(QByteArray, windowClass);
        QFETCH(QString, keys);
        QFETCH(QList<quint32>, keyCodes);
        QFETCH(bool, readsPrimary);

        QVERIFY(setLayout(QStringLiteral("us")));
        const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
        XClassHint hint{instance.data(), windowClass.data()};
        XSetClassHint(m_display, window, &hint);
        // The class is read over another connection, so the server must have handled the requests
        // before that. The window need not be mapped for its property to be readable.
        XSync(m_display, False);

        X11Keystrokes keystrokes;
        const std::optional<PasteKeystroke> keystroke = keystrokes.pasteKeystroke(PasteTarget{window, {}});
        // Destroyed before the checks, because a failing QVERIFY returns at once and would leave
        // the window behind.
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
        QVERIFY(keystroke);
        QCOMPARE(keystroke->keys, keys);
        QCOMPARE(keystroke->keyCodes, keyCodes);
        QCOMPARE(keystroke->readsPrimarySelection, readsPrimary);
        // The class goes to the log as printable text only.
        QCOMPARE(keystroke->windowClass, QString::fromLatin1(windowClass).replace(u'\n', u'?').replace(QChar(0x7f), u'?'));
    }

    // The id was real but is freed before it is read, as when the target closes just before a
    // paste. Xlib's default handler ends the process on such an error.
    void aWindowThatIsGoneGetsCtrlV()
    {
        QVERIFY(setLayout(QStringLiteral("us")));
        const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
        X11Keystrokes keystrokes;
        // The BadWindow must not end the program.
        QCOMPARE(keystrokes.windowClass(window), (std::pair<QByteArray, QByteArray>()));
        const std::optional<PasteKeystroke> keystroke = keystrokes.pasteKeystroke(PasteTarget{window, {}});
        QVERIFY(keystroke);
        QCOMPARE(keystroke->keys, QStringLiteral("Ctrl+V"));
        QCOMPARE(keystroke->windowClass, QString());
    }

    void refusesKeysOutsideTheKeymap()
    {
        X11Keystrokes keystrokes;
        QVERIFY(!keystrokes.postPaste(PasteKeystroke{QStringLiteral("Ctrl+V"), {}, false, {37, 0}}));
        // Core X keycodes fit in one byte: 300 cut down to that would be 300 - 256 = 44, another
        // key. The valid 37 beside it must not save the list, and an empty list is refused too.
        QVERIFY(!keystrokes.postPaste(PasteKeystroke{QStringLiteral("Ctrl+V"), {}, false, {37, 300}}));
        QVERIFY(!keystrokes.postPaste(PasteKeystroke{}));
    }
};

QTEST_GUILESS_MAIN(tst_X11Keystrokes)
#include "tst_X11Keystrokes.moc"
