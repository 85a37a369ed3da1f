/*
 * Opens encrypted SQLite histories on real files and checks what an open, a failed open or a
 * checkpoint leaves on disk: modes, bytes, side files and folders. A stub key provider counts how
 * often it is asked, and a fake keychain stands in where the making of keys matters. Together the
 * failure tests fix the order of an open: a plain database is refused first, then the key is
 * fetched, and the folder is made after that. Rows go in and out through the database's pool, and
 * tests close the database before they look at the bytes of its main file. Each test works in a
 * fresh temporary folder, apart from the one for the default location.
 */
#include "FakeClock.h"
#include "FakeKeychain.h"
#include "TestFiles.h"

#include "storage/ClipDatabase.h"
#include "storage/DatabaseKeyProvider.h"
#include "storage/KeyProviderError.h"
#include "storage/KeychainKeyProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <latch>
#include <system_error>
#include <thread>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fixed key, or a failure, and how often it was asked.
class TestKeyProvider final : public DatabaseKeyProvider
{
public:
    // An empty key selects the failing provider; a key of another length is handed out unchecked,
    // which the wrong-length test relies on.
    explicit TestKeyProvider(QByteArray key) : m_key(std::move(key)) {}
    QByteArray key() const override
    {
        // Counted before the throw, so a request that fails is counted too.
        ++calls;
        if (m_key.isEmpty())
            throw KeyProviderError::keychain(-25300);
        return m_key;
    }
    // Mutable because key() is const in the interface, yet the tests need to see the calls.
    mutable int calls = 0;

private:
    QByteArray m_key;
};

// Makes a 32-byte key that depends on the seed alone. Byte i is seed + 7i, so keyOf(1) starts 1,
// 8, 15. As 7 * 31 = 217 is below 256, no byte repeats within a key, and two different seeds
// differ at every position.
QByteArray keyOf(char seed)
{
    QByteArray key(32, '\0');
    for (int i = 0; i < key.size(); ++i)
        key[i] = char(seed + i * 7);
    return key;
}


} // namespace

// A slot with a _data twin runs once for each row, and init() runs before each of those runs, so
// rows never see each other's files.
class tst_ClipDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void hexKey_data();
    void hexKey();
    void freshFolderIsCreatedPrivateAndFileEncrypted();
    void existingFolderIsLeftAsItIs();
    void defaultLocationIsInUserDataFolder();
    void everyConnectionIsPrepared();
    void wrongKeyFailsAndLeavesFileUnchanged();
    void keyProviderFailureEndsTheOpen();
    void aKeyIsMadeOnlyForANewHistory_data();
    void aKeyIsMadeOnlyForANewHistory();
    void keyOfWrongLengthIsTheProvidersError_data();
    void keyOfWrongLengthIsTheProvidersError();
    void databaseFilesAreOwnerOnly_data();
    void databaseFilesAreOwnerOnly();
    void aFileItsOwnerMayNotWriteIsLeftSoAndReported_data();
    void aFileItsOwnerMayNotWriteIsLeftSoAndReported();
    void folderThatCannotBeCreatedEndsTheOpenAfterTheKey();
    void aPlainDatabaseIsRefusedBeforeTheKeyAndKeepsItsMode();
    void imageStoreUsesDerivedKey();
    void checkpointEmptiesTheLogAndFailsWhenBlocked();
    void aHistoryOpenedThroughItsFolderFollowsTheFolder();
    void aNewHistoryThatCannotBeWrittenIsRemoved_data();
    void aNewHistoryThatCannotBeWrittenIsRemoved();

private:
    // Owns the folder on disk: replacing or destroying the object deletes the folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Passed to every database opened here; no test moves it.
    FakeClock m_clock;
};

void tst_ClipDatabase::init()
{
    // The assignment also deletes the folder of the test or row before.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_ClipDatabase::hexKey_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("hex");

    // Counts 0x00 to 0x1f. Without padding the first 16 bytes would give one digit each, and the
    // text would be 16 + 32 = 48 characters long instead of 64.
    QByteArray counting(32, '\0');
    for (int i = 0; i < 32; ++i)
        counting[i] = char(i);
    QTest::newRow("bytes below 16 keep their leading zero")
        << counting << "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    // Where char is signed, 0xff is -1; a conversion that widened it with its sign would print
    // more than two digits.
    QTest::newRow("high bytes are lower case") << QByteArray(32, '\xff') << QString(64, QChar(u'f'));
    QTest::newRow("zero key") << QByteArray(32, '\0') << QString(64, QChar(u'0'));
}

void tst_ClipDatabase::hexKey()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, hex);
    const QString result = ClipDatabase::hexKey(key);
    QCOMPARE(result, hex);
    QCOMPARE(result.size(), 64);
}

// Writes a known text, closes the history and searches the raw file for it, then opens the file
// again to show that the text is really in there.
void tst_ClipDatabase::freshFolderIsCreatedPrivateAndFileEncrypted()
{
    // Neither "support" nor "Quorvane" exists yet, so the open has to make two levels, and both
    // are checked for 0700 below.
    const QString folder = m_dir->filePath(QStringLiteral("support/Quorvane"));
    const QString file = folder + QStringLiteral("/clips.sqlite");
    TestKeyProvider provider(keyOf(3));
    {
        ClipDatabase db(file, provider, m_clock);
        QCOMPARE(db.path(), file);
        QCOMPARE(db.dataDirectory(), folder);
        QCOMPARE(provider.calls, 1);
        db.pool().write([](Connection &c) {
            c.execute(QStringLiteral("CREATE TABLE marker (x TEXT)"));
            c.execute(QStringLiteral("INSERT INTO marker VALUES (?)"), {QStringLiteral("plain-marker-text")});
        });
        // Moves the pages from the write-ahead log into the main file. Without it the marker could
        // be missing from the file just because it was still in the log, and the search below
        // would prove nothing.
        db.checkpoint();
    }
    QCOMPARE(permissionsOf(folder), mode_t(0700));
    QCOMPARE(permissionsOf(m_dir->filePath(QStringLiteral("support"))), mode_t(0700));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Guards the two checks after it, which an empty file would pass as well.
    QVERIFY(bytes.size() >= 4096);
    // A plain SQLite file starts with this text, so its absence shows that the first page is
    // encrypted too.
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    QVERIFY(!bytes.contains("plain-marker-text"));

    // The same key opens it again and finds the row.
    ClipDatabase again(file, provider, m_clock);
    QCOMPARE(again.pool().read([](Connection &c) { return c.fetchText(QStringLiteral("SELECT x FROM marker")); }),
             QStringLiteral("plain-marker-text"));
}

void tst_ClipDatabase::existingFolderIsLeftAsItIs()
{
    const QString folder = m_dir->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(folder));
    // Set with chmod because the umask may narrow what mkdir gives. 0750 differs from the 0700 of
    // a folder the open makes itself, so a change would show.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0750) == 0);
    TestKeyProvider provider(keyOf(5));
    ClipDatabase db(folder + QStringLiteral("/clips.sqlite"), provider, m_clock);
    QCOMPARE(permissionsOf(folder), mode_t(0750));
}

void tst_ClipDatabase::defaultLocationIsInUserDataFolder()
{
    // Sends QStandardPaths to its test locations, so that the history of the user running the
    // tests is not touched.
    QStandardPaths::setTestModeEnabled(true);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString url = ClipDatabase::defaultURL();
    QCOMPARE(url, base + QStringLiteral("/Quorvane/clips.sqlite"));
    // No database has been opened yet, so the base folder must be there by the time defaultURL()
    // returns.
    QVERIFY(QFileInfo(base).isDir());
    {
        TestKeyProvider provider(keyOf(9));
        // The constructor without a path must end up at the same place as defaultURL().
        ClipDatabase db(provider, m_clock);
        QCOMPARE(db.path(), url);
        QVERIFY(QFile::exists(url));
        QCOMPARE(permissionsOf(base + QStringLiteral("/Quorvane")), mode_t(0700));
    }
    // This folder lies outside m_dir, so the temporary folder's clean-up does not reach it. The
    // database above is closed by now.
    QDir(base + QStringLiteral("/Quorvane")).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

void tst_ClipDatabase::everyConnectionIsPrepared()
{
    TestKeyProvider provider(keyOf(11));
    ClipDatabase db(m_dir->filePath(QStringLiteral("clips.sqlite")), provider, m_clock);
    // Both settings belong to a connection and not to the file, so the same lambda runs once on
    // the writing and once on a reading connection.
    auto settings = [](Connection &c) {
        return QList<qint64>{*c.fetchInt64(QStringLiteral("PRAGMA secure_delete")),
                             *c.fetchInt64(QStringLiteral("PRAGMA temp_store"))};
    };
    // 1 is secure_delete switched on, 2 is temp_store in memory. A connection that missed its
    // preparation would show other values unless SQLite was built with these as defaults.
    QCOMPARE(db.pool().write(settings), (QList<qint64>{1, 2}));
    QCOMPARE(db.pool().read(settings), (QList<qint64>{1, 2}));
    QCOMPARE(db.pool().read([](Connection &c) { return c.fetchText(QStringLiteral("PRAGMA journal_mode")); }),
             QStringLiteral("wal"));
}

void tst_ClipDatabase::wrongKeyFailsAndLeavesFileUnchanged()
{
    const QString file = m_dir->filePath(QStringLiteral("clips.sqlite"));
    TestKeyProvider right(keyOf(1));
    {
        ClipDatabase db(file, right, m_clock);
        db.pool().write([](Connection &c) {
            c.execute(QStringLiteral("CREATE TABLE t (x)"));
            c.execute(QStringLiteral("INSERT INTO t VALUES (42)"));
        });
    }
    // Taken after the scope above has closed the database, so no connection still changes the
    // file.
    const QByteArray before = fileHash(file);
    QVERIFY(!before.isEmpty());

    TestKeyProvider wrong(keyOf(2));
    try {
        ClipDatabase db(file, wrong, m_clock);
        QFAIL("a wrong key opened the store");
    } catch (const DatabaseError &error) {
        // Pages that do not decrypt look like no database at all, so a wrong key gives the same
        // code as the plain file in aPlainDatabaseIsRefusedBeforeTheKeyAndKeepsItsMode().
        QCOMPARE(error.primaryCode(), SQLITE_NOTADB);
        // Error texts may end up in logs, so the key must not appear in them in the hex form used
        // to open the store.
        QVERIFY(!error.description().contains(ClipDatabase::hexKey(keyOf(2))));
    }
    QCOMPARE(fileHash(file), before);

    // The right key must still work after the failed attempt, which shows more than the equal
    // hash: no side file was left that gets in the way.
    ClipDatabase db(file, right, m_clock);
    QCOMPARE(db.pool().read([](Connection &c) { return c.fetchInt64(QStringLiteral("SELECT x FROM t")); }), 42);
}

void tst_ClipDatabase::keyProviderFailureEndsTheOpen()
{
    const QString file = m_dir->filePath(QStringLiteral("Quorvane/clips.sqlite"));
    // Braces are needed: with parentheses this line would declare a function instead of an object.
    TestKeyProvider failing{QByteArray()};
    QVERIFY_THROWS_EXCEPTION(KeyProviderError, ClipDatabase(file, failing, m_clock));
    // Nothing after the key ran: not even the folder is made.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("Quorvane"))));
}

// What lies at the history's path before the open under test. An empty file counts as no history,
// the same as an absent one.
enum class StoreFile { absent, empty, history };

// A new key cannot open a history written with an old one, so a key may be made only where no
// history exists. A row without an error must open; "adds" is the number of keys the open may
// store.
void tst_ClipDatabase::aKeyIsMadeOnlyForANewHistory_data()
{
    QTest::addColumn<StoreFile>("file");
    QTest::addColumn<bool>("itemStored");
    QTest::addColumn<QList<int>>("copyStatuses");
    QTest::addColumn<std::optional<KeyProviderError>>("error");
    QTest::addColumn<int>("adds");

    const QList<int> normal;
    const std::optional<KeyProviderError> opens;
    QTest::newRow("new history: a key is made") << StoreFile::absent << false << normal << opens << 1;
    QTest::newRow("empty file holds no history: a key is made") << StoreFile::empty << false << normal << opens << 1;
    QTest::newRow("history with its key opens") << StoreFile::history << true << normal << opens << 0;
    // The file is there but its key is gone. Making a key here would hide the loss behind a
    // decryption error, so the provider reports the missing key and stores nothing.
    QTest::newRow("history without its key: nothing is made")
        << StoreFile::history << false << normal << std::optional(KeyProviderError::missingStoredKey()) << 0;
    QTest::newRow("history, keyring locked: nothing is made")
        << StoreFile::history << true << QList<int>{Keychain::statusLocked}
        << std::optional(KeyProviderError::keychain(Keychain::statusLocked)) << 0;
}

void tst_ClipDatabase::aKeyIsMadeOnlyForANewHistory()
{
    QFETCH(StoreFile, file);
    QFETCH(bool, itemStored);
    QFETCH(QList<int>, copyStatuses);
    QFETCH(std::optional<KeyProviderError>, error);
    QFETCH(int, adds);

    const QString service = QStringLiteral("test.dbkey");
    const QString path = m_dir->filePath(QStringLiteral("Quorvane/clips.sqlite"));
    auto keychain = std::make_shared<FakeKeychain>();
    if (file == StoreFile::history) {
        // A history written with its own key, which the keychain may have lost since.
        KeychainKeyProvider creator(keychain, service);
        // The temporary is destroyed at the end of the statement, so the history is checkpointed
        // and closed before the keychain is changed.
        ClipDatabase(path, creator, m_clock).checkpoint();
        if (!itemStored)
            keychain->items.clear();
    } else if (file == StoreFile::empty) {
        writeFile(path, {});
    }
    // Making the history stored a key of its own; the count starts again so that it covers only
    // the open under test. The statuses are set here for the same reason: set earlier, they would
    // have hit the creator.
    keychain->addCalls = 0;
    keychain->copyStatuses = copyStatuses;
    const auto itemsBefore = keychain->items;
    const QByteArray fileBefore = readFile(path);

    KeychainKeyProvider provider(keychain, service);
    try {
        ClipDatabase db(path, provider, m_clock);
        QVERIFY2(!error, "the history opened");
        // Holds for a key made just now and for one that was there before: one history, one item.
        QCOMPARE(keychain->items.size(), 1);
    } catch (const KeyProviderError &thrown) {
        QVERIFY(error);
        QCOMPARE(thrown, *error);
        // A refused open must change neither side: the keychain keeps its items and the file its
        // bytes.
        QCOMPARE(keychain->items, itemsBefore);
        QCOMPARE(readFile(path), fileBefore);
    }
    QCOMPARE(keychain->addCalls, adds);
}

// 31 and 33 sit on either side of the valid 32; 64 is the length of the same key written as hex
// text.
void tst_ClipDatabase::keyOfWrongLengthIsTheProvidersError_data()
{
    QTest::addColumn<int>("length");
    QTest::newRow("one byte") << 1;
    QTest::newRow("31 bytes") << 31;
    QTest::newRow("33 bytes") << 33;
    QTest::newRow("64 bytes (hex text)") << 64;
}

// Thrown like any other key failure, so the start-up can say why the history is shut.
void tst_ClipDatabase::keyOfWrongLengthIsTheProvidersError()
{
    QFETCH(int, length);
    const QString file = m_dir->filePath(QStringLiteral("clips.sqlite"));
    TestKeyProvider provider(QByteArray(length, 'k'));
    try {
        ClipDatabase db(file, provider, m_clock);
        QFAIL("a key of the wrong length opened the store");
    } catch (const KeyProviderError &error) {
        QCOMPARE(error, KeyProviderError::malformedStoredKey());
    }
    // The length is checked before the file is made, so a bad key leaves no empty store behind.
    QVERIFY(!QFile::exists(file));
}

void tst_ClipDatabase::databaseFilesAreOwnerOnly_data()
{
    QTest::addColumn<bool>("leftByEarlierRelease");
    QTest::newRow("fresh") << false;
    QTest::newRow("earlier files were 0644") << true;
}

void tst_ClipDatabase::databaseFilesAreOwnerOnly()
{
    QFETCH(bool, leftByEarlierRelease);
    const QString file = m_dir->filePath(QStringLiteral("clips.sqlite"));
    // SQLite keeps its log and shared memory in files beside the store. The log holds copies of
    // pages, so it needs the same narrow mode as the store.
    const QStringList files{file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")};
    TestKeyProvider provider(keyOf(12));
    if (leftByEarlierRelease) {
        {
            ClipDatabase db(file, provider, m_clock);
        }
        for (const QString &f : files) {
            // SQLite normally removes both side files when the last connection closes, so they are
            // made again, empty, to have something with the wide mode.
            if (!QFile::exists(f))
                writeFile(f, QByteArray());
            QVERIFY(::chmod(QFile::encodeName(f).constData(), 0644) == 0);
        }
    }
    // Stays open through the checks, since the side files need not outlive the last connection.
    // The write makes sure that they exist.
    ClipDatabase db(file, provider, m_clock);
    db.pool().write([](Connection &c) { c.execute(QStringLiteral("CREATE TABLE t (x)")); });
    for (const QString &f : files) {
        QVERIFY2(QFile::exists(f), qPrintable(f));
        QCOMPARE(permissionsOf(f), mode_t(0600));
    }
}

// The expected mode is the old one with all but the owner's read and write bits removed. The
// missing write bit is not added back.
void tst_ClipDatabase::aFileItsOwnerMayNotWriteIsLeftSoAndReported_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("modeAfter");
    // Group and other bits still go: narrowing is always right.
    QTest::newRow("store 0400") << QString() << 0400 << 0400;
    QTest::newRow("store 0444") << QString() << 0444 << 0400;
    // The owner's execute bit goes as well: 0500 & 0600 = 0400.
    QTest::newRow("store 0500") << QString() << 0500 << 0400;
    // The log is held to the same rule as the store itself.
    QTest::newRow("log 0440") << QStringLiteral("-wal") << 0440 << 0400;
}

void tst_ClipDatabase::aFileItsOwnerMayNotWriteIsLeftSoAndReported()
{
    QFETCH(QString, suffix);
    QFETCH(int, mode);
    QFETCH(int, modeAfter);
    const QString store = m_dir->filePath(QStringLiteral("clips.sqlite"));
    TestKeyProvider provider(keyOf(9));
    {
        ClipDatabase db(store, provider, m_clock);
        db.pool().write([](Connection &c) { c.execute(QStringLiteral("CREATE TABLE t (x)")); });
    }
    const QString file = store + suffix;
    // Applies to the log row: closing the database above normally removes the log.
    if (!QFile::exists(file))
        writeFile(file, QByteArray());
    const QByteArray before = fileHash(file);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(mode)) == 0);

    // Checked by mode, not by a write: root could write it, and must not either.
    try {
        ClipDatabase db(store, provider, m_clock);
        QFAIL("a file its owner may not write was opened");
    } catch (const std::system_error &error) {
        QCOMPARE(error.code(), std::errc::permission_denied);
        // The message has to name the very file at fault, the log in the last row, so that the
        // user knows which one to change.
        QVERIFY2(QString::fromUtf8(error.what()).contains(file), error.what());
        QVERIFY2(QString::fromUtf8(error.what()).contains(QLatin1String("read-only")), error.what());
    }
    QCOMPARE(permissionsOf(file), mode_t(modeAfter));
    QCOMPARE(fileHash(file), before);

    // Made writable again, the history opens as before.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0600) == 0);
    ClipDatabase db(store, provider, m_clock);
    QCOMPARE(db.pool().read([](Connection &c) { return c.fetchInt64(QStringLiteral("SELECT count(*) FROM t")); }), 0);
}

void tst_ClipDatabase::folderThatCannotBeCreatedEndsTheOpenAfterTheKey()
{
    // An ordinary file where a parent folder is needed: no folder can be made below it, whatever
    // rights the process has, so this works for root too.
    const QString blocker = m_dir->filePath(QStringLiteral("plainfile"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    TestKeyProvider provider(keyOf(4));
    QVERIFY_THROWS_EXCEPTION(std::system_error, ClipDatabase(blocker + QStringLiteral("/Quorvane/clips.sqlite"), provider, m_clock));
    // One request means the key came before the folder. keyProviderFailureEndsTheOpen() shows the
    // other half: without a key no folder is made.
    QCOMPARE(provider.calls, 1);
}

void tst_ClipDatabase::aPlainDatabaseIsRefusedBeforeTheKeyAndKeepsItsMode()
{
    const QString file = m_dir->filePath(QStringLiteral("Quorvane/clips.sqlite"));
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    {
        // A connection given no key writes an ordinary SQLite file. It does not make folders,
        // hence the mkpath above.
        Connection plain(file);
        plain.execute(QStringLiteral("CREATE TABLE t(x)"));
    }
    // Wider than the 0600 an accepted store gets, so a mode narrowed before the refusal would show
    // below.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
    const QByteArray before = fileHash(file);
    TestKeyProvider provider(keyOf(4));
    try {
        ClipDatabase db(file, provider, m_clock);
        QFAIL("an unencrypted database was opened");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.primaryCode(), SQLITE_NOTADB);
    }
    // The plain file is recognised without a key, so the keychain is not troubled for a file that
    // is refused anyway.
    QCOMPARE(provider.calls, 0);
    QCOMPARE(permissionsOf(file), mode_t(0644));
    QCOMPARE(fileHash(file), before);
    QVERIFY(!QFile::exists(file + QStringLiteral("-wal")));
}

void tst_ClipDatabase::imageStoreUsesDerivedKey()
{
    TestKeyProvider provider(keyOf(6));
    ClipDatabase db(m_dir->filePath(QStringLiteral("clips.sqlite")), provider, m_clock);
    // The image key is computed from the database key and not stored apart, so one keychain item
    // opens both. It must still differ from the database key, which the check below covers.
    QCOMPARE(db.imageKeyData(), EncryptedImageStore::deriveImageKey(keyOf(6)));
    QCOMPARE(db.imageKeyData().size(), 32);
    QVERIFY(db.imageKeyData() != keyOf(6));
    const EncryptedImageStore store = db.imageStore();
    // Images live below the folder of the history, so the relative paths that save() returns hold
    // when that folder moves.
    QCOMPARE(store.rootDirectory(), db.dataDirectory());
    QCOMPARE(store.keyData(), db.imageKeyData());
}

void tst_ClipDatabase::checkpointEmptiesTheLogAndFailsWhenBlocked()
{
    TestKeyProvider provider(keyOf(8));
    ClipDatabase db(m_dir->filePath(QStringLiteral("clips.sqlite")), provider, m_clock);
    const QString wal = db.path() + QStringLiteral("-wal");
    db.pool().write([](Connection &c) {
        c.execute(QStringLiteral("CREATE TABLE t (x)"));
        // Fifty rows of 300 characters give the log something to empty.
        for (int i = 0; i < 50; ++i)
            c.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {QString(300, QChar(u'y'))});
    });
    QVERIFY(QFileInfo(wal).size() > 0);

    // A reader inside its transaction keeps the log in use: the checkpoint must fail.
    std::latch readerIn(1), release(1);
    std::thread reader([&] {
        db.pool().read([&](Connection &c) {
            // The read itself takes the snapshot; a transaction that has only begun may hold none
            // yet. So the latch is counted down after this line, not before.
            c.fetchInt64(QStringLiteral("SELECT count(*) FROM t"));
            readerIn.count_down();
            release.wait();
        });
    });
    // Without this wait the checkpoint could run before the reader holds its snapshot, and
    // succeed.
    readerIn.wait();
    try {
        db.checkpoint();
        QFAIL("a blocked checkpoint passed for done");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.code, SQLITE_BUSY);
    }
    // The attempt that never waits gives up at once, well inside the busy timeout the
    // checkpoint above waited for.
    auto attempt = std::async(std::launch::async, [&] {
        try {
            db.tryCheckpoint();
            return SQLITE_OK;
        } catch (const DatabaseError &error) {
            return error.code;
        }
    });
    // Half the busy timeout: an attempt that waited for the reader would still be running at this
    // point. It runs on its own thread so that the wait can be bounded.
    QCOMPARE(attempt.wait_for(std::chrono::milliseconds(db.pool().configuration().busyTimeoutMilliseconds / 2)),
             std::future_status::ready);
    QCOMPARE(attempt.get(), SQLITE_BUSY);
    // The reader must be let go and joined before the next checkpoint, which needs the log free.
    release.count_down();
    reader.join();
    QVERIFY(QFileInfo(wal).size() > 0);

    db.checkpoint();
    // Size 0, not just copied pages: the log file is cut back. The count after it shows that the
    // rows reached the store.
    QCOMPARE(QFileInfo(wal).size(), 0);
    QCOMPARE(db.pool().read([](Connection &c) { return c.fetchInt64(QStringLiteral("SELECT count(*) FROM t")); }), 50);
}


// Opened by its folder's descriptor, the history's every file and connection follows
// the folder when it is moved: a reader opened afterwards, the log, the images.
void tst_ClipDatabase::aHistoryOpenedThroughItsFolderFollowsTheFolder()
{
    const QString folder = m_dir->filePath(QStringLiteral("history"));
    const QString moved = m_dir->filePath(QStringLiteral("moved"));
    QVERIFY(QDir().mkpath(folder));
    // The descriptor refers to the folder itself and not to its name, so it stays good across the
    // rename.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // Declared before the databases, so it runs after they are destroyed and the path through the
    // descriptor stays valid until then.
    const auto close = qScopeGuard([fd] { ::close(fd); });
    TestKeyProvider provider(keyOf(9));
    {
        // Linux resolves this path to wherever the open folder is at the moment, so files opened
        // later land in the moved folder.
        ClipDatabase db(QStringLiteral("/proc/self/fd/%1/clips.sqlite").arg(fd), provider, m_clock);
        db.pool().write([](Connection &c) {
            c.execute(QStringLiteral("CREATE TABLE t (x)"));
            c.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        });
        QVERIFY(QDir().rename(folder, moved));
        db.pool().write([](Connection &c) { c.execute(QStringLiteral("INSERT INTO t VALUES (2)")); });
        QCOMPARE(db.pool().read([](Connection &c) { return c.fetchInt64(QStringLiteral("SELECT count(*) FROM t")); }),
                 std::optional<qint64>(2));
        const QString image = db.imageStore().save(QByteArray("image bytes"));
        QVERIFY(QFileInfo::exists(moved + QLatin1Char('/') + image));
        // Nothing opened after the move may have made the old folder anew.
        QVERIFY(!QFileInfo::exists(folder));
    }
    // Closed where it is: the log was checkpointed into the file there and removed.
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!QFileInfo::exists(moved + QStringLiteral("/clips.sqlite-wal")));
    ClipDatabase again(moved + QStringLiteral("/clips.sqlite"), provider, m_clock);
    QCOMPARE(again.pool().read([](Connection &c) { return c.fetchInt64(QStringLiteral("SELECT count(*) FROM t")); }),
             std::optional<qint64>(2));
}

// A disk that takes no byte more (here, a file-size limit of nothing): a new history
// cannot be written, and what its opening made goes again, the folder too when the
// opening made it. An existing history is left as it is.
void tst_ClipDatabase::aNewHistoryThatCannotBeWrittenIsRemoved_data()
{
    // Says what exists before the open: nothing, the bare folder, or a history with a table in it.
    QTest::addColumn<QString>("before");
    QTest::newRow("no folder") << QString();
    QTest::newRow("empty folder") << QStringLiteral("folder");
    QTest::newRow("existing history") << QStringLiteral("history");
}

void tst_ClipDatabase::aNewHistoryThatCannotBeWrittenIsRemoved()
{
    QFETCH(QString, before);
    const QString folder = m_dir->filePath(QStringLiteral("history"));
    const QString path = folder + QStringLiteral("/clips.sqlite");
    TestKeyProvider provider(keyOf(12));
    if (!before.isEmpty())
        QVERIFY(QDir().mkpath(folder));
    if (before == u"history") {
        ClipDatabase db(path, provider, m_clock);
        db.pool().write([](Connection &c) { c.execute(QStringLiteral("CREATE TABLE t (x)")); });
        // Brings the whole history into the main file, so that the bytes compared at the end are
        // complete.
        db.checkpoint();
    }
    const QByteArray historyBefore = readFile(path);

    struct rlimit limit;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that SQLite can report.
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops. The hard limit stays, as an unprivileged process could not raise
    // it again.
    struct rlimit nothing = limit;
    nothing.rlim_cur = 0;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &nothing), 0);
    bool failed = false;
    try {
        ClipDatabase db(path, provider, m_clock);
        // Inside the try as well, because a history that already exists may open without writing
        // and fail only here.
        db.pool().write([](Connection &c) { c.execute(QStringLiteral("CREATE TABLE u (x)")); });
    } catch (const DatabaseError &) {
        failed = true;
    }
    // Restored before the checks, since the test's own output may go to a file.
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    ::signal(SIGXFSZ, previous);
    QVERIFY(failed);
    // The folder outlives the failure only if it was there before the open.
    QCOMPARE(QFileInfo::exists(folder), !before.isEmpty());
    if (before == u"history")
        QCOMPARE(readFile(path), historyBefore);
    else
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
}

// The class is declared in a .cpp file, so the moc output has to be included here, after it.
QTEST_GUILESS_MAIN(tst_ClipDatabase)
#include "tst_ClipDatabase.moc"
