// The terminals' paste keys, chosen by WM_CLASS.
#include "linux/TerminalPasteKeys.h"

#include <QTest>

#include <X11/keysym.h>

// Feeds name pairs to forWindowClass and checks the key text, the PRIMARY flag and the key symbols
// of the result. It needs no window, since the two WM_CLASS strings are the whole input.
class tst_TerminalPasteKeys : public QObject
{
    Q_OBJECT

private slots:
    // WM_CLASS holds an instance and a class name, and users can change either, so the rows cover
    // known names in both places, in one of them and in neither.
    void choosesByWindowClass_data()
    {
        QTest::addColumn<QByteArray>("instance");
        QTest::addColumn<QByteArray>("windowClass");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("readsPrimary");

        // The WM_CLASS each terminal sets by default.
        QTest::newRow("GNOME Terminal") << QByteArray("gnome-terminal-server") << QByteArray("Gnome-terminal")
                                        << QStringLiteral("Ctrl+Shift+V") << false;
        QTest::newRow("Konsole") << QByteArray("konsole") << QByteArray("konsole") << QStringLiteral("Ctrl+Shift+V") << false;
        QTest::newRow("xfce4-terminal") << QByteArray("xfce4-terminal") << QByteArray("Xfce4-terminal")
                                        << QStringLiteral("Ctrl+Shift+V") << false;
        QTest::newRow("kitty") << QByteArray("kitty") << QByteArray("kitty") << QStringLiteral("Ctrl+Shift+V") << false;
        QTest::newRow("alacritty") << QByteArray("Alacritty") << QByteArray("Alacritty") << QStringLiteral("Ctrl+Shift+V")
                                   << false;
        QTest::newRow("urxvt") << QByteArray("urxvt") << QByteArray("URxvt") << QStringLiteral("Ctrl+Alt+V") << false;
        // Shift+Insert makes xterm paste the PRIMARY selection and not the clipboard, so the keys
        // alone are not enough: the flag tells the caller where the text has to be.
        QTest::newRow("xterm reads PRIMARY") << QByteArray("xterm") << QByteArray("XTerm") << QStringLiteral("Shift+Insert")
                                             << true;
        QTest::newRow("uxterm") << QByteArray("uxterm") << QByteArray("UXTerm") << QStringLiteral("Shift+Insert") << true;
        // The class alone decides here, since the instance says nothing of a terminal.
        QTest::newRow("renamed instance, class still known")
            << QByteArray("scratchpad") << QByteArray("kitty") << QStringLiteral("Ctrl+Shift+V") << false;
        // The other way round: the instance alone must bring both the keys and the PRIMARY flag.
        QTest::newRow("renamed class, instance still known")
            << QByteArray("xterm") << QByteArray("Dropdown") << QStringLiteral("Shift+Insert") << true;
        QTest::newRow("an editor") << QByteArray("gedit") << QByteArray("Gedit") << QStringLiteral("Ctrl+V") << false;
        // The WM_CLASS the terminals added later set, each with its own default paste key.
        for (const auto &[instance, windowClass] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"lxterminal", "Lxterminal"}, {"st-256color", "St"}, {"stterm-256color", "stterm-256color"},
                 {"terminator", "Terminator"}, {"tilix", "Tilix"}, {"mate-terminal", "Mate-terminal"},
                 {"qterminal", "qterminal"}, {"sakura", "Sakura"}, {"terminology", "terminology"},
                 {"guake", "Guake"}, {"tilda", "Tilda"}, {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm"},
                 {"cool-retro-term", "cool-retro-term"}, {"kgx", "org.gnome.Console"}})
            QTest::addRow("%s", windowClass) << QByteArray(instance) << QByteArray(windowClass)
                                             << QStringLiteral("Ctrl+Shift+V") << false;
        // Names without an entry of their own are judged by what they contain, and get the common
        // terminal keys without PRIMARY.
        QTest::newRow("a class not in the table that names a terminal")
            << QByteArray("myterm") << QByteArray("Myterm") << QStringLiteral("Ctrl+Shift+V") << false;
        // The same fallback has to look at the instance too, as the class gives no sign of a
        // terminal.
        QTest::newRow("an instance that names a terminal")
            << QByteArray("dropdown-terminal") << QByteArray("Dropdown") << QStringLiteral("Ctrl+Shift+V") << false;
        // Empty names must not count as a match; the result is the same as for the editor above.
        QTest::newRow("no WM_CLASS") << QByteArray() << QByteArray() << QStringLiteral("Ctrl+V") << false;
    }

    void choosesByWindowClass()
    {
        QFETCH(QByteArray, instance);
        QFETCH(QByteArray, windowClass);
        QFETCH(QString, keys);
        QFETCH(bool, readsPrimary);

        const TerminalPasteKeys::Keys chosen = TerminalPasteKeys::forWindowClass(instance, windowClass);
        QCOMPARE(chosen.text, keys);
        QCOMPARE(chosen.readsPrimarySelection, readsPrimary);
        // The text names the keys that are pressed, modifiers first.
        const QStringList names = keys.split(u'+');
        // Checked before the loop, so that at(i) stays within range.
        QCOMPARE(chosen.keysyms.size(), names.size());
        // The letter is the lower-case symbol although the text shows a capital, because Shift is
        // pressed as a key of its own. A name missing from this table would give 0, so a new key
        // in the rows needs an entry here.
        const QHash<QString, quint32> symbols{{QStringLiteral("Ctrl"), XK_Control_L}, {QStringLiteral("Shift"), XK_Shift_L},
                                              {QStringLiteral("Alt"), XK_Alt_L},      {QStringLiteral("V"), XK_v},
                                              {QStringLiteral("Insert"), XK_Insert}};
        // Order counts: "Ctrl+Shift+V" splits into three names and expects XK_Control_L,
        // XK_Shift_L and XK_v at 0, 1 and 2.
        for (qsizetype i = 0; i < names.size(); ++i)
            QCOMPARE(chosen.keysyms.at(i), symbols.value(names.at(i)));
    }
};

// No application object is made, as nothing here needs an event loop or a display.
QTEST_APPLESS_MAIN(tst_TerminalPasteKeys)
#include "tst_TerminalPasteKeys.moc"
