// The one reader of desktop entries: locale keys with their fallbacks, string escapes,
// hidden entries and the precedence of the XDG data folders.
#include "linux/DesktopEntryFile.h"
#include "linux/DesktopEntryIndex.h"

#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

// Needed before the type can be the column type of a data table and be fetched again by QFETCH. It
// has to stand outside any class or namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_DesktopEntryFile : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole run and is deleted with the test object.
    QTemporaryDir m_folder;

    // Every call uses the same path, so two entries made this way cannot be on disk side by side.
    // Read what a test needs from one entry before making the next.
    DesktopEntryFile entry(const QByteArray &text)
    {
        const QString path = m_folder.filePath(QStringLiteral("entry.desktop"));
        writeFile(path, text);
        return DesktopEntryFile(path);
    }

private slots:
    // The locale column takes the forms found in the environment: language, country, encoding and
    // modifier, as in "sr_RS.UTF-8@latin". An expected value of none means that no translation
    // matched, even though a plain Name is present.
    void localizedValues_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<std::optional<QString>>("expected");

        // What is absent matters as much as what is there: no de_AT, no sr or sr_RS without
        // "@latin", and for fr only two spaces.
        const QByteArray names = "[Desktop Entry]\nName=Editor\nName[de]=Bearbeiter\nName[de_DE]=Bearbeiter DE\n"
                                 "Name[sr@latin]=Urednik\nName[sr_RS@latin]=Urednik RS\nName[fr]=  \n";
        const std::optional<QString> none;
        QTest::newRow("language and country") << names << "de_DE.UTF-8" << std::optional<QString>("Bearbeiter DE");
        // The encoding is dropped and Name[de_AT] is not there, so the lookup goes on to Name[de]
        // and gives "Bearbeiter", not the text for Germany.
        QTest::newRow("country falls back to the language") << names << "de_AT.UTF-8"
                                                            << std::optional<QString>("Bearbeiter");
        QTest::newRow("language alone") << names << "de" << std::optional<QString>("Bearbeiter");
        QTest::newRow("modifier with country") << names << "sr_RS.UTF-8@latin" << std::optional<QString>("Urednik RS");
        // There is no Name[sr_ME@latin]. The country is given up before the modifier, which leads
        // to Name[sr@latin] and "Urednik".
        QTest::newRow("modifier, other country") << names << "sr_ME@latin" << std::optional<QString>("Urednik");
        // Both Serbian keys carry "@latin" and the locale does not ask for it, so neither may be
        // used: a reader of the other script would get the wrong one. The plain "Editor" is not
        // given in their place.
        QTest::newRow("modifier missing: no latin form") << names << "sr_RS" << none;
        // The value is blank once trimmed. It gives none, not an empty string, so a caller can
        // still fall back to another name.
        QTest::newRow("blank translation does not count") << names << "fr_FR.UTF-8" << none;
        // The untranslated Name=Editor is not reported as a translation; callers get it through
        // string() instead.
        QTest::newRow("C locale") << names << "C" << none;
        QTest::newRow("POSIX locale") << names << "POSIX" << none;
        // The C++ literal doubles each backslash, so the file holds Ein\sTab\there. The \s becomes
        // a space and the \t a tab, which leaves "here" after it.
        QTest::newRow("escapes in a translation") << QByteArray("[Desktop Entry]\nName[de]=Ein\\sTab\\there\n")
                                                  << "de_DE" << std::optional<QString>("Ein Tab\there");
    }

    void localizedValues()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, locale);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(entry(text).localeString(QStringLiteral("Name"), locale), expected);
    }

    // Each row checks two readings of one key: "expected" with the escapes resolved, and "raw" as
    // the file has it. For a missing key string() gives an empty string while raw() gives none, so
    // only raw() can tell missing from empty.
    void strings_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<std::optional<QString>>("raw");

        QTest::newRow("space, newline, tab, return") << QByteArray("[Desktop Entry]\nName=a\\sb\\nc\\td\\re\n") << "Name"
                                                     << "a b\nc\td\re" << std::optional<QString>("a\\sb\\nc\\td\\re");
        // The file holds two backslashes, which become one. They must be consumed as a pair;
        // otherwise the second could be taken as the start of an escape with the "d" after it.
        QTest::newRow("backslash") << QByteArray("[Desktop Entry]\nName=C:\\\\dir\n") << "Name" << "C:\\dir"
                                   << std::optional<QString>("C:\\\\dir");
        // Once unescaped, the semicolon inside the first item looks like a separator: "a;b;c;"
        // seems to have three items where the file has two. Code that splits a list has to start
        // from raw().
        QTest::newRow("semicolon escaped in a list") << QByteArray("[Desktop Entry]\nKeywords=a\\;b;c;\n")
                                                     << "Keywords" << "a;b;c;" << std::optional<QString>("a\\;b;c;");
        // Both characters are kept, so a value written without proper escaping loses nothing.
        QTest::newRow("unknown escape stays") << QByteArray("[Desktop Entry]\nName=x\\qy\n") << "Name" << "x\\qy"
                                              << std::optional<QString>("x\\qy");
        // The value ends right after the backslash, so there is no next character to look at; the
        // reader must not run past the end.
        QTest::newRow("trailing backslash stays") << QByteArray("[Desktop Entry]\nName=x\\\n") << "Name" << "x\\"
                                                  << std::optional<QString>("x\\");
        QTest::newRow("first of a key twice counts") << QByteArray("[Desktop Entry]\nName=One\nName=Two\n") << "Name"
                                                     << "One" << std::optional<QString>("One");
        // Name occurs before the main group, in an action's group. A reader that ignored group
        // headers would return "Action".
        QTest::newRow("other groups do not count")
            << QByteArray("[Desktop Action new]\nName=Action\n[Desktop Entry]\nType=Application\n") << "Name" << ""
            << std::optional<QString>();
        // In order: a line before any group, a comment that looks like a key, an empty key, and
        // bytes that are not valid UTF-8. None of them stops the reading, and the blanks around
        // the last key and its value are trimmed.
        QTest::newRow("comments and garbage are skipped")
            << QByteArray("garbage\n[Desktop Entry]\n# Name=Comment\n=nokey\n\xff\xfe\nName = Spaced \n") << "Name"
            << "Spaced" << std::optional<QString>("Spaced");
        // Name stands at the very start and the padding of 307200 bytes is one comment line, so
        // only the size can make the result empty. The file is refused as a whole, not read up to
        // a limit.
        QTest::newRow("file larger than any entry") << QByteArray("[Desktop Entry]\nName=Huge\n") + QByteArray(300 * 1024, '#')
                                                    << "Name" << "" << std::optional<QString>();
    }

    void strings()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(std::optional<QString>, raw);
        const DesktopEntryFile file = entry(text);
        QCOMPARE(file.string(key), expected);
        QCOMPARE(file.raw(key), raw);
    }

    // The two flags are separate: each row states both, so that setting one does not turn on the
    // other.
    void hiddenEntries_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("noDisplay");
        QTest::newRow("plain") << QByteArray("[Desktop Entry]\nName=A\n") << false << false;
        QTest::newRow("Hidden=true") << QByteArray("[Desktop Entry]\nHidden=true\n") << true << false;
        QTest::newRow("NoDisplay=true") << QByteArray("[Desktop Entry]\nNoDisplay=true\n") << false << true;
        QTest::newRow("false is false") << QByteArray("[Desktop Entry]\nHidden=false\nNoDisplay=false\n") << false
                                        << false;
        // Only the literal word "true" counts; "yes" and "1" leave the entry visible.
        QTest::newRow("only true is true") << QByteArray("[Desktop Entry]\nHidden=yes\nNoDisplay=1\n") << false
                                           << false;
        QTest::newRow("in another group") << QByteArray("[Other]\nHidden=true\n[Desktop Entry]\nName=B\n") << false
                                          << false;
    }

    void hiddenEntries()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, hidden);
        QFETCH(bool, noDisplay);
        const DesktopEntryFile file = entry(text);
        QCOMPARE(file.isHidden(), hidden);
        QCOMPARE(file.isNoDisplay(), noDisplay);
    }

    // $XDG_DATA_HOME first, then $XDG_DATA_DIRS in order: the first entry of an id is the
    // one, hidden or not; the id is the path under the folder with "-" for "/".
    void earlierFoldersWin()
    {
        QTemporaryDir home;
        QTemporaryDir first;
        QTemporaryDir second;
        writeFile(home.filePath("org.example.Editor.desktop"), "[Desktop Entry]\nName=Home\n");
        writeFile(first.filePath("org.example.Editor.desktop"), "[Desktop Entry]\nName=First\n");
        writeFile(first.filePath("Viewer.desktop"), "[Desktop Entry]\nHidden=true\n");
        // The id differs from "Viewer" only in case, and the expected map has no "viewer". Ids are
        // thus matched without regard to case, and a hidden entry blocks a visible one in a later
        // folder.
        writeFile(second.filePath("viewer.desktop"), "[Desktop Entry]\nName=Second viewer\n");
        writeFile(second.filePath("kde/okular.desktop"), "[Desktop Entry]\nName=Okular\n");
        // Its content is a valid entry; the file name alone keeps it out.
        writeFile(second.filePath("notes.txt"), "[Desktop Entry]\nName=Not an entry\n");

        QMap<QString, QString> seen;
        DesktopEntryIndex::forEachEntry({home.path(), first.path(), second.path()},
                                        [&](const QString &id, const QString &path) {
                                            // An id reported twice would overwrite the first in
                                            // the map and go unnoticed without this check. A
                                            // failure here leaves only the lambda, but the test
                                            // still counts as failed.
                                            QVERIFY(!seen.contains(id));
                                            seen.insert(id, DesktopEntryFile(path).isHidden()
                                                                ? QStringLiteral("(hidden)")
                                                                : DesktopEntryFile(path).string("Name"));
                                        });
        // A QMap is sorted by key, so the comparison says nothing about the order in which the
        // entries were visited.
        const QMap<QString, QString> expected{{"org.example.Editor", "Home"},
                                              {"Viewer", "(hidden)"},
                                              {"kde-okular", "Okular"}};
        QCOMPARE(seen, expected);
    }
};

QTEST_GUILESS_MAIN(tst_DesktopEntryFile)
#include "tst_DesktopEntryFile.moc"
