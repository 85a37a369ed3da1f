/*
 * Writes desktop entry files into temporary folders and checks what a DesktopApplicationCatalog
 * makes of them. One set of files, written once before the tests, serves a table of single
 * look-ups; the listing test builds two folders of its own, since there the order of the folders
 * counts. Each look-up makes a new catalog with its locale passed in, so neither the rows before
 * it nor the language of the machine can change the result.
 */
#include "linux/DesktopApplicationCatalog.h"

#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

// Lets the optional be a column of test data, as addColumn and QFETCH find types by their
// meta-type. It has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<ApplicationEntry>)

namespace {

// A null name means the entry has no such name, which compares unequal to an empty one.
ApplicationEntry entry(const char *localized, const char *name, const char *icon)
{
    const auto optional = [](const char *text) {
        return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
    };
    return {optional(localized), optional(name), QString::fromUtf8(icon)};
}

} // namespace

class tst_DesktopApplicationCatalog : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the files are there for every row; the folder is
    // deleted with it.
    QTemporaryDir m_data;
    QString apps() const { return m_data.filePath("applications"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // The Name in the action's group comes last, so a reader that ignored groups would answer
        // "New Window" instead of "Editor".
        writeFile(apps() + "/org.example.Editor.desktop",
                  "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\n"
                  "Name[de_CH]=Editor CH\nName[sr@latin]=Urednik\nIcon=org.example.Editor\n"
                  "[Desktop Action new]\nName=New Window\n");
        writeFile(apps() + "/kde/org.example.Sub.desktop", "[Desktop Entry]\nName=Sub\nIcon=/opt/sub.png\n");
        // The file stays a known application: the look-up expects an entry without names or icon,
        // not the absence of one.
        writeFile(apps() + "/broken.desktop",
                  "garbage before the group\n[Desktop Entry]\nName\n=nokey\nName[de]=   \nName=\n"
                  "\xff\xfe binary\nIcon=\n");
        // On disk the value reads Tab\sand\\slash\q. The \s becomes a space, the double backslash
        // a single one, and the unknown \q stays as it is, giving Tab and\slash\q.
        writeFile(apps() + "/escaped.desktop", "[Desktop Entry]\nName=Tab\\sand\\\\slash\\q\n# Name=Comment\n");
        writeFile(apps() + "/hidden.desktop", "[Desktop Entry]\nName=Hidden\nHidden=true\n");
        // The name stands at the very start, yet is expected to be missing: a file of this size is
        // not read even in part.
        writeFile(apps() + "/huge.desktop", "[Desktop Entry]\nName=Huge\n" + QByteArray(300 * 1024, '#'));
        // Outside the applications folder: never reachable by an identifier.
        writeFile(m_data.filePath("evil.desktop"), "[Desktop Entry]\nName=Evil\n");
        // Without the suffix too, so that "../evil" would hit a file whether or not a suffix is
        // added to the identifier.
        writeFile(m_data.filePath("evil"), "[Desktop Entry]\nName=Evil\n");
    }

    void entries_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<std::optional<ApplicationEntry>>("expected");
        const std::optional<ApplicationEntry> none;
        QTest::newRow("untranslated") << "C" << "org.example.Editor"
                                      << std::optional(entry(nullptr, "Editor", "org.example.Editor"));
        // There is no Name[de_DE], so the country is dropped and Name[de] is used.
        QTest::newRow("language") << "de_DE.UTF-8" << "org.example.Editor"
                                  << std::optional(entry("Bearbeiter", "Editor", "org.example.Editor"));
        QTest::newRow("language and country") << "de_CH.UTF-8" << "org.example.Editor"
                                              << std::optional(entry("Editor CH", "Editor", "org.example.Editor"));
        // The encoding and the country are dropped but the modifier is kept: sr_RS.UTF-8@latin
        // finds Name[sr@latin].
        QTest::newRow("modifier") << "sr_RS.UTF-8@latin" << "org.example.Editor"
                                  << std::optional(entry("Urednik", "Editor", "org.example.Editor"));
        QTest::newRow("other language") << "fr_FR.UTF-8" << "org.example.Editor"
                                        << std::optional(entry(nullptr, "Editor", "org.example.Editor"));
        QTest::newRow("letter case ignored") << "C" << "ORG.example.editor"
                                             << std::optional(entry(nullptr, "Editor", "org.example.Editor"));
        // Folders below the applications folder join the identifier with a dash:
        // kde/org.example.Sub.desktop is kde-org.example.Sub.
        QTest::newRow("subfolder id") << "C" << "kde-org.example.Sub"
                                      << std::optional(entry(nullptr, "Sub", "/opt/sub.png"));
        QTest::newRow("broken keys") << "de" << "broken" << std::optional(entry(nullptr, nullptr, ""));
        QTest::newRow("escapes") << "C" << "escaped" << std::optional(entry(nullptr, "Tab and\\slash\\q", ""));
        QTest::newRow("hidden") << "C" << "hidden" << none;
        QTest::newRow("too large to read") << "C" << "huge" << std::optional(entry(nullptr, nullptr, ""));
        QTest::newRow("not installed") << "C" << "org.example.Missing" << none;
        QTest::newRow("empty") << "C" << "" << none;
        QTest::newRow("parent folder") << "C" << "../evil" << none;
        QTest::newRow("dot dot") << "C" << ".." << none;
        QTest::newRow("absolute path") << "C" << m_data.filePath("evil") << none;
        QTest::newRow("slash into a subfolder") << "C" << "kde/org.example.Sub" << none;
        QTest::newRow("file name") << "C" << "org.example.Editor.desktop" << none;
        // A regular expression ending in $ also matches before a final line break, so a check
        // written that way would let this one through.
        QTest::newRow("line break") << "C" << "org.example.Editor\n" << none;
        QTest::newRow("leading dash") << "C" << "-editor" << none;
        QTest::newRow("non-ASCII") << "C" << "org.exämple.Editor" << none;
        QTest::newRow("very long") << "C" << QString(300, 'a') << none;
    }

    void entries()
    {
        QFETCH(QString, locale);
        QFETCH(QString, identifier);
        QFETCH(std::optional<ApplicationEntry>, expected);
        DesktopApplicationCatalog catalog({apps()}, locale);
        QCOMPARE(catalog.entry(identifier), expected);
    }

    // The chooser's list: only entries a user could mean, the first folder winning.
    void installedApplications()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        const QString a = first.filePath("applications");
        const QString b = second.filePath("applications");
        writeFile(a + "/org.keepassxc.KeePassXC.desktop",
                  "[Desktop Entry]\nType=Application\nName=KeePassXC\nName[de]=KeePassXC DE\nIcon=keepassxc\n");
        writeFile(a + "/gnome/org.example.Nested.desktop", "[Desktop Entry]\nType=Application\nName=Nested\n");
        // Even a hidden entry claims its identifier, letter case aside, so the visible one in the
        // second folder must not be listed either.
        writeFile(a + "/Shadowed.desktop", "[Desktop Entry]\nType=Application\nName=Hidden here\nHidden=true\n");
        writeFile(b + "/shadowed.desktop", "[Desktop Entry]\nType=Application\nName=Shadowed\n");
        writeFile(b + "/org.example.Later.desktop", "[Desktop Entry]\nType=Application\nName=Later\n");
        writeFile(a + "/nodisplay.desktop", "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
        writeFile(a + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Web page\nURL=https://example.org\n");
        // Left out for the spaces in its file name alone; its contents are complete.
        writeFile(a + "/no group.desktop", "[Desktop Entry]\nType=Application\nName=Spaces in the id\n");
        writeFile(a + "/broken.desktop", "garbage\n\xff\xfe\n");
        // A look-up by identifier still finds a file this large, without a name; the list drops
        // it.
        writeFile(a + "/huge.desktop", "[Desktop Entry]\nType=Application\nName=Huge\n" + QByteArray(300 * 1024, '#'));

        DesktopApplicationCatalog catalog({a, b}, "de_DE.UTF-8");
        QList<InstalledApplication> found = catalog.installed();
        // Sorted so that the comparison does not depend on the order in which folders are read.
        std::sort(found.begin(), found.end(),
                  [](const auto &l, const auto &r) { return l.identifier < r.identifier; });
        const QList<InstalledApplication> expected = {
            {"gnome-org.example.Nested", entry(nullptr, "Nested", "")},
            {"org.example.Later", entry(nullptr, "Later", "")},
            {"org.keepassxc.KeePassXC", entry("KeePassXC DE", "KeePassXC", "keepassxc")},
        };
        QCOMPARE(found, expected);
        QVERIFY(DesktopApplicationCatalog({m_data.filePath("nowhere")}, "C").installed().isEmpty());
    }

    void messagesLocaleFromTheEnvironment()
    {
        qputenv("LC_ALL", "");
        qputenv("LC_MESSAGES", "de_CH.UTF-8");
        qputenv("LANG", "en_US.UTF-8");
        QCOMPARE(DesktopApplicationCatalog::currentMessagesLocale(), "de_CH.UTF-8");
        // LC_MESSAGES is still de_CH.UTF-8 from above, so this shows that LC_ALL goes before it.
        qputenv("LC_ALL", "sr_RS@latin");
        QCOMPARE(DesktopApplicationCatalog::currentMessagesLocale(), "sr_RS@latin");
    }
};

QTEST_GUILESS_MAIN(tst_DesktopApplicationCatalog)
#include "tst_DesktopApplicationCatalog.moc"
