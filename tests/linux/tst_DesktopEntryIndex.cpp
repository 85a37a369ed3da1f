/*
 * Writes small desktop entries into temporary folders and checks which entry id an index finds for
 * a window's instance and class, and when it reads the folders again. The table test builds a new
 * index for each row over a user folder and a system folder that initTestCase fills once, so its
 * rows must leave them unchanged. The tests of rereading use a folder of their own and set,
 * through the index's second argument, how old a reading must be before a miss repeats it.
 */
#include "linux/DesktopEntryIndex.h"

#include "EventWaits.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)

class tst_DesktopEntryIndex : public QObject
{
    Q_OBJECT

private:
    // Passed to the index ahead of m_system, so its entries take precedence over system entries
    // with the same id.
    QTemporaryDir m_user;
    QTemporaryDir m_system;

private slots:
    void initTestCase()
    {
        QVERIFY(m_user.isValid() && m_system.isValid());
        writeFile(m_system.filePath(QStringLiteral("org.example.Editor.desktop")),
                  "[Desktop Entry]\nName=Editor\nStartupWMClass=ExampleEditor\n");
        writeFile(m_system.filePath(QStringLiteral("firefox-esr.desktop")),
                  "[Desktop Entry]\nName=Firefox\nStartupWMClass=Firefox-esr\n");
        // No StartupWMClass here: this entry can be found only by its id.
        writeFile(m_system.filePath(QStringLiteral("xterm.desktop")), "[Desktop Entry]\nName=XTerm\n");
        writeFile(m_system.filePath(QStringLiteral("kde4/okular.desktop")), "[Desktop Entry]\nName=Okular\n");
        // The key outside the main group does not count.
        writeFile(m_system.filePath(QStringLiteral("org.example.Actions.desktop")),
                  "[Desktop Entry]\nName=A\n[Desktop Action new]\nStartupWMClass=ActionClass\n");
        // A user's copy shadows the system one; a hidden one removes it.
        writeFile(m_system.filePath(QStringLiteral("org.example.Shadowed.desktop")),
                  "[Desktop Entry]\nStartupWMClass=ShadowClass\n");
        // The same file name gives the same id, and that is what makes it shadow the system entry.
        // The class differs so that the rows can tell which copy was read.
        writeFile(m_user.filePath(QStringLiteral("org.example.Shadowed.desktop")),
                  "[Desktop Entry]\nStartupWMClass=UserShadowClass\n");
        writeFile(m_system.filePath(QStringLiteral("org.example.Removed.desktop")),
                  "[Desktop Entry]\nStartupWMClass=RemovedClass\n");
        // It needs no StartupWMClass of its own: the equal id is enough to take the system entry,
        // and its class with it, out of the index.
        writeFile(m_user.filePath(QStringLiteral("org.example.Removed.desktop")), "[Desktop Entry]\nHidden=true\n");
    }

    void idForWindowClass_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<std::optional<QString>>("expected");

        // The instance matches no entry, so the class alone has to lead to the id.
        QTest::newRow("StartupWMClass") << QStringLiteral("example-editor") << QStringLiteral("ExampleEditor")
                                        << std::optional(QStringLiteral("org.example.Editor"));
        QTest::newRow("StartupWMClass ignoring case") << QStringLiteral("Navigator") << QStringLiteral("firefox-ESR")
                                                      << std::optional(QStringLiteral("firefox-esr"));
        QTest::newRow("entry id equal to the class") << QStringLiteral("xterm") << QStringLiteral("XTerm")
                                                     << std::optional(QStringLiteral("xterm"));
        // The class is empty and the instance does the matching. The id comes from
        // kde4/okular.desktop, with "-" in place of the folder separator.
        QTest::newRow("entry in a subfolder") << QStringLiteral("kde4-okular") << QString()
                                              << std::optional(QStringLiteral("kde4-okular"));
        QTest::newRow("other groups do not count") << QString() << QStringLiteral("ActionClass")
                                                   << std::optional<QString>();
        QTest::newRow("user entry shadows") << QString() << QStringLiteral("UserShadowClass")
                                            << std::optional(QStringLiteral("org.example.Shadowed"));
        // The system copy is dropped whole, not merged with the user's, so its old class leads
        // nowhere.
        QTest::newRow("shadowed system key is gone") << QString() << QStringLiteral("ShadowClass")
                                                     << std::optional<QString>();
        QTest::newRow("hidden entry removes it") << QString() << QStringLiteral("RemovedClass")
                                                 << std::optional<QString>();
        QTest::newRow("unknown") << QStringLiteral("nothing") << QStringLiteral("Nothing") << std::optional<QString>();
        // Empty names must not match entries that lack a StartupWMClass, such as xterm's.
        QTest::newRow("empty") << QString() << QString() << std::optional<QString>();
    }

    void idForWindowClass()
    {
        QFETCH(QString, instance);
        QFETCH(QString, windowClass);
        QFETCH(std::optional<QString>, expected);
        // The order of the folders is their precedence; swapping them would break the rows on
        // shadowed and hidden entries.
        DesktopEntryIndex index({m_user.path(), m_system.path()});
        QCOMPARE(index.idForWindowClass(instance, windowClass), expected);
    }

    // An application installed later: the lookup that misses it answers at once from
    // what was read, and the folders are read again beside it; every copy of the index
    // (the catalog's, the paste targets', capture's) then finds it.
    void aMissReadsTheFoldersAgainInTheBackground()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        writeFile(folder.filePath(QStringLiteral("xterm.desktop")), "[Desktop Entry]\nName=XTerm\n");
        // With an age of zero any miss is old enough to start another reading, so the test need
        // not wait for time to pass.
        const DesktopEntryIndex index({folder.path()}, std::chrono::milliseconds(0));
        const DesktopEntryIndex shared = index;
        // This hit makes sure that the folder has been read before the new entry is written;
        // otherwise the first reading could already contain it.
        QCOMPARE(index.idForWindowClass(QString(), QStringLiteral("XTerm")), std::optional(QStringLiteral("xterm")));

        writeFile(folder.filePath(QStringLiteral("org.example.New.desktop")),
                  "[Desktop Entry]\nName=New\nStartupWMClass=NewClass\n");
        // This lookup both starts the new reading and shows that it does not wait for it: the
        // answer is still none.
        QCOMPARE(index.idForWindowClass(QString(), QStringLiteral("NewClass")), std::optional<QString>());
        // Asks through the copy while the event loop runs, until the reading started by the miss
        // on `index` shows up there too.
        QTRY_COMPARE(shared.idForWindowClass(QString(), QStringLiteral("NewClass")),
                     std::optional(QStringLiteral("org.example.New")));
        // The id is matched without regard to case, but the path comes back as the file is really
        // named.
        QCOMPARE(index.pathForId(QStringLiteral("ORG.EXAMPLE.NEW")),
                 std::optional(folder.filePath(QStringLiteral("org.example.New.desktop"))));
    }

    // Until a miss is old enough, the folders are not read again.
    void aRecentReadingIsNotRepeated()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // An hour is far longer than the test runs, so no miss in it can become old enough.
        const DesktopEntryIndex index({folder.path()}, std::chrono::hours(1));
        // The folder is still empty here, so the reading that answers this lookup cannot contain
        // the entry written next.
        QCOMPARE(index.pathForId(QStringLiteral("org.example.Late")), std::optional<QString>());
        writeFile(folder.filePath(QStringLiteral("org.example.Late.desktop")), "[Desktop Entry]\nName=Late\n");
        for (int i = 0; i < 3; ++i)
            QCOMPARE(index.pathForId(QStringLiteral("org.example.Late")), std::optional<QString>());
        // A new index finds the entry at once. The file is therefore valid, and only the age of
        // the first reading kept it out of the answers above.
        QCOMPARE(DesktopEntryIndex({folder.path()}).pathForId(QStringLiteral("org.example.Late")),
                 std::optional(folder.filePath(QStringLiteral("org.example.Late.desktop"))));
    }
};

QTEST_GUILESS_MAIN(tst_DesktopEntryIndex)
#include "tst_DesktopEntryIndex.moc"
