/*
 * Runs XdgAutostartLoginItem against an autostart folder inside a temporary directory, so the
 * user's own entries are not touched. The tests register and unregister an item, judge entries
 * written by hand, take paths through the Exec quoting and back, and make the folder unwritable.
 * What they share is on disk: init clears the folder and creates the program file before each test
 * and row, so no entry is carried over.
 */
#include "linux/XdgAutostartLoginItem.h"
#include "linux/DesktopEntryFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class tst_XdgAutostartLoginItem : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString folder() const { return m_dir.filePath(QStringLiteral("autostart")); }
    QString program() const { return m_dir.filePath(QStringLiteral("bin/quorvane")); }

    // Takes the path from the item, so the test need not know the entry's file name. The file is
    // closed on return, which puts the body on disk before status reads it. A failing QVERIFY
    // leaves only this helper, though the test is still recorded as failed.
    void writeEntry(const XdgAutostartLoginItem &item, const QByteArray &body)
    {
        QDir().mkpath(folder());
        QFile file(item.entryPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(body);
    }

private slots:
    void init()
    {
        // The folder is removed and not made again, so registerItem has to create it.
        QDir(folder()).removeRecursively();
        QDir().mkpath(m_dir.filePath(QStringLiteral("bin")));
        QFile exe(program());
        // Opening creates the file, empty and without execute permission, so an entry can count as
        // enabled without that permission.
        QVERIFY(exe.open(QIODevice::WriteOnly));
    }

    void registerWritesAnEntryThatRunsThisProgram()
    {
        XdgAutostartLoginItem item(folder(), program());
        QCOMPARE(item.status(), LoginItem::Status::notRegistered);
        item.registerItem();
        QCOMPARE(item.status(), LoginItem::Status::enabled);
        QFile file(item.entryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("Exec=\"" + program().toUtf8() + "\"\n"));
        item.unregisterItem();
        QCOMPARE(item.status(), LoginItem::Status::notRegistered);
        item.unregisterItem(); // nothing left to remove is no failure
    }

    void onlyAnEnabledEntryForThisProgramCounts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("enabled");
        // Shared by the rows so that each differs from an accepted entry in one respect.
        const QByteArray exec = "Exec=\"" + program().toUtf8() + "\"\n";
        QTest::newRow("plain") << "[Desktop Entry]\nType=Application\n" + exec << true;
        QTest::newRow("unquoted") << "[Desktop Entry]\nExec=" + program().toUtf8() + "\n" << true;
        QTest::newRow("hidden") << "[Desktop Entry]\nHidden=true\n" + exec << false;
        QTest::newRow("switched off") << "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n" + exec << false;
        QTest::newRow("another program") << QByteArray("[Desktop Entry]\nExec=/usr/bin/other\n") << false;
        QTest::newRow("relative path") << QByteArray("[Desktop Entry]\nExec=quorvane\n") << false;
        // An absolute path with the same file name is not enough; the entry has to name this very
        // program.
        QTest::newRow("moved binary") << QByteArray("[Desktop Entry]\nExec=\"/opt/gone/quorvane\"\n") << false;
        QTest::newRow("unterminated quote") << "[Desktop Entry]\nExec=\"" + program().toUtf8() + "\n" << false;
        // The Exec line itself is right, but keys count only in the [Desktop Entry] group.
        QTest::newRow("exec in another group") << "[Desktop Action x]\n" + exec << false;
        QTest::newRow("empty file") << QByteArray() << false;
    }
    void onlyAnEnabledEntryForThisProgramCounts()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, enabled);
        XdgAutostartLoginItem item(folder(), program());
        writeEntry(item, body);
        // Only enabled or not is compared; which other status a rejected entry gets is left open
        // here.
        QCOMPARE(item.status() == LoginItem::Status::enabled, enabled);
    }

    // The value has to come back as exactly one argument. Unquoted, the first path would split
    // into "/opt/My" and "Apps/quorvane"; quote, dollar, backtick and backslash need escaping
    // inside the quotes, and a percent sign otherwise begins a field code.
    void pathsWithSpacesQuotesAndPercentRoundTrip_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("space") << QStringLiteral("/opt/My Apps/quorvane");
        QTest::newRow("quote and dollar") << QStringLiteral("/opt/a\"b$c/quorvane");
        QTest::newRow("backslash and backtick") << QStringLiteral("/opt/a\\b`c/quorvane");
        QTest::newRow("percent") << QStringLiteral("/opt/100%/quorvane");
    }
    void pathsWithSpacesQuotesAndPercentRoundTrip()
    {
        QFETCH(QString, path);
        QCOMPARE(XdgAutostartLoginItem::execArguments(XdgAutostartLoginItem::execValue(path)), QStringList{path});
    }

    // The entry names the program in TryExec as well, so a session skips it quietly
    // once the program is gone (the package removed) rather than failing to start it.
    void theEntryIsTriedOnlyWhileTheProgramIsThere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("quorvane");
        QTest::newRow("space") << QStringLiteral("My Apps/quorvane");
        QTest::newRow("backslash") << QStringLiteral("a\\b/quorvane");
    }
    void theEntryIsTriedOnlyWhileTheProgramIsThere()
    {
        QFETCH(QString, name);
        // None of these files is created, so registering must not depend on the program being
        // there. TryExec is a plain string without the quoting of Exec, but a backslash is still
        // an escape character in it.
        const QString path = m_dir.filePath(name);
        XdgAutostartLoginItem item(folder(), path);
        item.registerItem();
        QCOMPARE(DesktopEntryFile(item.entryPath()).string(QStringLiteral("TryExec")), path);
    }

    void aFolderThatCannotBeWrittenGivesTheError()
    {
        if (::geteuid() == 0)
            QSKIP("root writes through permissions");
        QDir().mkpath(folder());
        // Without write permission the folder can be listed and entered, but no file can be
        // created in it.
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner);
        XdgAutostartLoginItem item(folder(), program());
        bool failed = false;
        try {
            item.registerItem();
        } catch (const LoginItemError &error) {
            failed = !error.description().isEmpty();
        }
        // Restored before the checks, since a failing one returns at once and would leave the
        // folder locked. The try block above serves the same end: it catches the error without
        // leaving the test.
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(failed);
        QCOMPARE(item.status(), LoginItem::Status::notRegistered);
    }

    void aFolderThatIsAFileGivesTheError()
    {
        // Works for root too: the autostart folder's place is taken by a file.
        QFile blocker(folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        XdgAutostartLoginItem item(folder(), program());
        QVERIFY_THROWS_EXCEPTION(LoginItemError, item.registerItem());
        // Removed by hand, as removeRecursively in init works on directories and would leave a
        // plain file in the way of the next test.
        QFile::remove(folder());
    }
};

QTEST_GUILESS_MAIN(tst_XdgAutostartLoginItem)
#include "tst_XdgAutostartLoginItem.moc"
