/*
 * Drives the encrypting VFS through real SQLite connections and inspects the files they leave. A
 * test typically writes a database under a raw key, closes it or leaves it in mid-flight, changes
 * bytes or copies files, and then reopens to see what can be read. Each connection must be given
 * its key before it touches content. Hashes taken before and after show whether a failed open
 * altered anything. Other tests run several connections at once, in threads or in a forked child,
 * and compare what each one sees.
 */
#include "EncryptedDbTest.h"
#include "TestFiles.h"
#include "TestFixtures.h"

#include "storage/vfs/EncryptedVfs.h"
#include "storage/vfs/SqlCipherPageCodec.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class tst_EncryptedVfs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void readsSqlCipherFixture();
    void fixtureRefusesOtherKeysAndChangedPages_data();
    void fixtureRefusesOtherKeysAndChangedPages();
    void keyPragmaAcceptsOnlyRawKeys_data();
    void keyPragmaAcceptsOnlyRawKeys();
    void keyPragmaOnAKeyedConnection();
    void newFilesUseTheSqlCipherLayout();
    void markerNeverReachesTheDisk_data();
    void markerNeverReachesTheDisk();
    void damagedFilesFailAndStayUnchanged_data();
    void damagedFilesFailAndStayUnchanged();
    void tornLastWalFrameEndsTheLog();
    void withoutTheKeyRecoveryLeavesFilesAlone_data();
    void withoutTheKeyRecoveryLeavesFilesAlone();
    void survivesSigkillMidBurst_data();
    void survivesSigkillMidBurst();
    void roundTrip_data();
    void roundTrip();
    void readerAndWriterSideBySide();
    void keyedBeforeTheFileExistedRecoversItsLog();
    void scansSeeWhatAnotherConnectionChanged_data();
    void scansSeeWhatAnotherConnectionChanged();
    void scanMeetsADamagedPage_data();
    void scanMeetsADamagedPage();
    void scansWhileStoresAndCheckpointsRun();
    void pageChangedAfterItWasReadFails_data();
    void pageChangedAfterItWasReadFails();
    void imagesAuthenticUnderAnotherKeyOrSaltFail_data();
    void imagesAuthenticUnderAnotherKeyOrSaltFail();
    void connectionsLookUpPagesSideBySide();

private:
    QString copyFixture();
    QStringList markerHits(const QByteArray &marker) const;
    QStringList openTemporaryFiles() const;

    // SQLite holds on to this folder name for the life of the process, so one folder serves all
    // tests, unlike m_dir.
    QTemporaryDir m_sqliteTemp;
    // Replaced before each test row. The old folder is deleted with its files at that moment, so
    // connections have to live no longer than their test function.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_EncryptedVfs::initTestCase()
{
    QVERIFY(m_sqliteTemp.isValid());
    // SQLite reads its temporary folder once, when it initialises.
    qputenv("SQLITE_TMPDIR", QFile::encodeName(m_sqliteTemp.path()));
    // The second call checks that registering again does no harm.
    EncryptedVfs::ensureRegistered();
    EncryptedVfs::ensureRegistered();
    QCOMPARE(QByteArray(EncryptedVfs::name()), QByteArray("quorvane-crypt"));
    QVERIFY(sqlite3_vfs_find(EncryptedVfs::name()));
    // The encrypting VFS must not become the default one, because connections opened without a VFS
    // name would then get it as well.
    QVERIFY(sqlite3_vfs_find(nullptr) != sqlite3_vfs_find(EncryptedVfs::name()));
}

void tst_EncryptedVfs::init()
{
    // Every row starts in an empty folder, so files of the same name from earlier rows cannot be
    // found by accident.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

namespace {
const QString rawKeyFixture = QStringLiteral("sqlcipher4-rawkey.db");
}

// Works on a copy so that damage and side files stay away from the stored fixture. An empty string
// means that copying failed, and callers check for it.
QString tst_EncryptedVfs::copyFixture()
{
    const QString target = m_dir->filePath(QStringLiteral("fixture.db"));
    if (!QFile::copy(fixturePath(rawKeyFixture), target))
        return {};
    // The copy takes over the permissions of its source, which may be read-only, and the tests
    // have to write to it.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

void tst_EncryptedVfs::readsSqlCipherFixture()
{
    QUORVANE_REQUIRE_FIXTURE(rawKeyFixture);
    const QString path = copyFixture();
    QVERIFY(!path.isEmpty());
    const auto before = snapshot(path);
    {
        Db db(path);
        QCOMPARE(db.one(keyPragma(fixtureKey)), QStringLiteral("ok"));
        QCOMPARE(db.one("SELECT count(*), sum(length(body)) FROM note"), QStringLiteral("400|43309"));
        // The second and third rows tell NULL from an empty blob, which quote() shows as X''.
        QCOMPARE(db.rows("SELECT id, body, quote(data) FROM note WHERE id <= 3 ORDER BY id"),
                 (QStringList{QStringLiteral("1|first note|X'00FF10'"), QStringLiteral("2|zweite Notiz — ümlaut|NULL"),
                              QStringLiteral("3|第三个笔记|X''")}));
        // The trigram index finds text inside a word: "otiz" is part of "Notiz".
        QCOMPARE(db.rows("SELECT body FROM note_tri WHERE note_tri MATCH 'otiz'"),
                 QStringList{QStringLiteral("zweite Notiz — ümlaut")});
        QCOMPARE(db.one("PRAGMA page_count"), QStringLiteral("49"));
        QCOMPARE(db.one("PRAGMA journal_mode"), QStringLiteral("delete"));
        QCOMPARE(db.one("PRAGMA integrity_check"), QStringLiteral("ok"));
    }
    // Reading alone must leave the database as it was. A side file left behind would show too, as
    // an additional entry in the map.
    QCOMPARE(snapshot(path), before);
}

void tst_EncryptedVfs::fixtureRefusesOtherKeysAndChangedPages_data()
{
    QUORVANE_REQUIRE_FIXTURE(rawKeyFixture);
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("pageOf");  // dbstat name of the page to change, or empty
    QTest::addColumn<qint64>("changeAt"); // offset (within that page, if any); -1 for none
    QTest::addColumn<qint64>("truncateTo");
    QTest::addColumn<int>("keyResult");

    QTest::newRow("other key") << rawKey(9) << QString() << qint64(-1) << qint64(-1) << SQLITE_NOTADB;
    // The file begins with its salt, so a change here leads to different derived keys although the
    // page content is intact.
    QTest::newRow("page 1 salt") << fixtureKey << QString() << qint64(3) << qint64(-1) << SQLITE_NOTADB;
    QTest::newRow("page 1 content") << fixtureKey << QString() << qint64(200) << qint64(-1) << SQLITE_NOTADB;
    // The last byte of a page belongs to its authentication code, which must be checked as
    // strictly as the content.
    QTest::newRow("page 1 hmac") << fixtureKey << QString() << qint64(pageSize - 1) << qint64(-1) << SQLITE_NOTADB;
    QTest::newRow("table leaf page") << fixtureKey << QStringLiteral("note") << qint64(1500) << qint64(-1) << SQLITE_OK;
    QTest::newRow("full-text index page") << fixtureKey << QStringLiteral("note_tri_data") << qint64(700) << qint64(-1)
                                          << SQLITE_OK;
    // The last 80 bytes of a page are reserved and begin with the 16-byte IV, at offsets 4016 to
    // 4031. This change falls on 4026.
    QTest::newRow("iv of body index page") << fixtureKey << QStringLiteral("note_body") << qint64(pageSize - 70)
                                           << qint64(-1) << SQLITE_OK;
    // Cuts the 49 pages down to 30 whole ones and 100 bytes of the next, 122980 bytes in all. Page
    // 1 is complete, so the key is accepted.
    QTest::newRow("truncated inside a page") << fixtureKey << QString() << qint64(-1) << qint64(30 * pageSize + 100)
                                             << SQLITE_OK;
    // Less than one page is left, so there is no page 1 to check the key against.
    QTest::newRow("truncated below one page") << fixtureKey << QString() << qint64(-1) << qint64(1000) << SQLITE_NOTADB;
}

void tst_EncryptedVfs::fixtureRefusesOtherKeysAndChangedPages()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, pageOf);
    QFETCH(qint64, changeAt);
    QFETCH(qint64, truncateTo);
    QFETCH(int, keyResult);

    const QString path = copyFixture();
    QVERIFY(!path.isEmpty());
    // Stays -1 when nothing is to be changed; the check before the flip relies on that.
    qint64 offset = changeAt;
    if (!pageOf.isEmpty()) {
        // The page has to be looked up before the damage, while the file is still readable, and
        // this connection closes before the file is changed.
        Db db(path);
        QCOMPARE(db.exec(keyPragma(fixtureKey)), SQLITE_OK);
        const int page = db.one("SELECT pageno FROM dbstat WHERE name = '" + pageOf.toUtf8() + "' ORDER BY pageno DESC")
                             .toInt();
        // A name that dbstat does not know gives an empty string and so page 0; this catches that,
        // and also keeps page 1 out of these rows.
        QVERIFY(page > 1);
        // Pages count from 1. Offset 1500 in page 10, for example, is byte 9 * 4096 + 1500 = 38364
        // of the file.
        offset += qint64(page - 1) * pageSize;
    }
    if (offset >= 0)
        QVERIFY(flipByte(path, offset));
    if (truncateTo >= 0)
        QVERIFY(QFile::resize(path, truncateTo));
    const auto before = snapshot(path);
    {
        Db db(path);
        QCOMPARE(db.exec(keyPragma(key)), keyResult);
        if (keyResult != SQLITE_OK)
            QVERIFY2(db.error().contains(QStringLiteral("not a database")), qPrintable(db.error()));
        // Whatever is still readable reads right; nothing reads wrong.
        const QList<QPair<QByteArray, QString>> queries = {
            {"SELECT count(*), sum(length(body)), sum(length(data)) FROM note", QString()},
            {"SELECT body FROM note_tri WHERE note_tri MATCH 'otiz'", QStringLiteral("zweite Notiz — ümlaut")},
            {"SELECT count(*) FROM note WHERE body >= ''", QStringLiteral("400")},
            {"PRAGMA integrity_check", QStringLiteral("ok")},
        };
        int failures = 0;
        // The damage may lie off the path of one query, so each query may succeed with the right
        // answer or fail with a read error; a wrong answer is not accepted.
        for (const auto &[sql, expected] : queries) {
            int rc = SQLITE_OK;
            const QStringList rows = db.rows(sql, &rc);
            // The integrity check can run to its end and list the damage as rows, which counts as
            // a failure noticed. This branch must come before the next one, which would compare
            // those rows with "ok".
            if (rc == SQLITE_DONE && sql.startsWith("PRAGMA integrity_check") && rows.value(0) != expected) {
                ++failures; // damage reported as such
            } else if (rc == SQLITE_DONE) {
                // An empty expectation stands for the totals query. Just its first two columns are
                // compared, since the sum over the blobs is not pinned here.
                if (!expected.isEmpty())
                    QCOMPARE(rows.value(0), expected);
                else
                    QCOMPARE(rows.value(0).section(QLatin1Char('|'), 0, 1), QStringLiteral("400|43309"));
            } else {
                QVERIFY2(isReadFailure(rc), qPrintable(QStringLiteral("%1: %2").arg(rc).arg(db.error())));
                ++failures;
            }
        }
        // At least one of the queries has to notice the damage; without this, a change that went
        // undetected would pass.
        QVERIFY(failures > 0);
    }
    QCOMPARE(snapshot(path), before);
}

void tst_EncryptedVfs::keyPragmaAcceptsOnlyRawKeys_data()
{
    QUORVANE_REQUIRE_FIXTURE(rawKeyFixture);
    // Skips the leading x' and takes the 64 hex digits that make up 32 bytes.
    const QByteArray hex = fixtureKey.mid(2, 64);
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<int>("result");
    QTest::newRow("raw key in double quotes") << keyPragma(fixtureKey) << SQLITE_OK;
    // Inside an SQL string a doubled quote stands for one, so the value arrives as x'...' again.
    // The digits are in upper case, which must be accepted as well.
    QTest::newRow("raw key as a string") << "PRAGMA key = 'x''" + hex.toUpper() + "'''" << SQLITE_OK;
    QTest::newRow("passphrase") << QByteArray("PRAGMA key = 'hunter2-passphrase'") << SQLITE_ERROR;
    // SQLCipher itself also takes 96 digits, a key followed by a salt; this VFS refuses that form.
    QTest::newRow("key and salt") << keyPragma("x'" + hex + hex.left(32) + "'") << SQLITE_ERROR;
    QTest::newRow("short key") << keyPragma("x'" + hex.left(60) + "'") << SQLITE_ERROR;
    // Has the right length of 64 characters, so it is the last character alone that makes it
    // invalid.
    QTest::newRow("not hexadecimal") << keyPragma("x'" + hex.left(63) + "g'") << SQLITE_ERROR;
    QTest::newRow("no value") << QByteArray("PRAGMA key") << SQLITE_ERROR;
    QTest::newRow("rekey") << "PRAGMA rekey = \"x'" + hex + "'\"" << SQLITE_ERROR;
    QTest::newRow("hexkey") << "PRAGMA hexkey = '" + hex + "'" << SQLITE_ERROR;
}

void tst_EncryptedVfs::keyPragmaAcceptsOnlyRawKeys()
{
    QFETCH(QByteArray, statement);
    QFETCH(int, result);
    const QString path = copyFixture();
    const auto before = snapshot(path);
    {
        Db db(path);
        QCOMPARE(db.exec(statement), result);
        if (result != SQLITE_OK) {
            QVERIFY2(db.error().contains(QStringLiteral("PRAGMA")), qPrintable(db.error()));
            // The message never repeats what was given.
            QVERIFY(!db.error().contains(QStringLiteral("0102030405")));
            QVERIFY(!db.error().contains(QStringLiteral("hunter2")));
            int rc = SQLITE_OK;
            QVERIFY(db.rows("SELECT count(*) FROM note", &rc).isEmpty());
            QCOMPARE(rc, SQLITE_NOTADB);
        } else {
            QCOMPARE(db.one("SELECT count(*) FROM note"), QStringLiteral("400"));
        }
    }
    QCOMPARE(snapshot(path), before);
}

void tst_EncryptedVfs::keyPragmaOnAKeyedConnection()
{
    QUORVANE_REQUIRE_FIXTURE(rawKeyFixture);
    const QString path = copyFixture();
    Db db(path);
    QCOMPARE(db.exec(keyPragma(fixtureKey)), SQLITE_OK);
    // Repeating the same key is accepted, while another key on a connection that has one is an
    // error. The last query shows that the refused key did not replace the working one.
    QCOMPARE(db.exec(keyPragma(fixtureKey)), SQLITE_OK);
    QCOMPARE(db.exec(keyPragma(rawKey(3))), SQLITE_ERROR);
    QCOMPARE(db.one("SELECT count(*) FROM note"), QStringLiteral("400"));
}

void tst_EncryptedVfs::newFilesUseTheSqlCipherLayout()
{
    const QByteArray key = rawKey(1);
    QList<QByteArray> headers;
    for (const QString &name : {QStringLiteral("a.db"), QStringLiteral("b.db")}) {
        const QString path = m_dir->filePath(name);
        {
            Db db(path);
            QCOMPARE(db.one(keyPragma(key)), QStringLiteral("ok"));
            // Asking for another page size cannot change the format.
            QCOMPARE(db.exec("PRAGMA page_size = 8192"), SQLITE_OK);
            QCOMPARE(db.exec("CREATE TABLE t(v); INSERT INTO t VALUES ('hello')"), SQLITE_OK);
            QCOMPARE(db.one("PRAGMA page_size"), QStringLiteral("4096"));
            int reserve = -1;
            // A negative value asks for the current setting without changing it, and the answer is
            // written back into the variable.
            QCOMPARE(sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve), SQLITE_OK);
            QCOMPARE(reserve, SqlCipherPageCodec::reserveSize);
        }
        const QByteArray bytes = readFile(path);
        // One page for the schema and one for the table is the least this database can have.
        QVERIFY(bytes.size() >= 2 * pageSize);
        QCOMPARE(bytes.size() % pageSize, 0);
        // The first 16 bytes hold the salt in place of SQLite's usual header text.
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        QVERIFY(!bytes.contains("hello"));
        headers.append(bytes.left(16));

        // Every page is a SQLCipher 4 page under this key and salt.
        SqlCipherPageCodec::Key raw;
        // The pages are decrypted here by the codec directly, without SQLite, so that the layout
        // on disk is checked and not just that the VFS can read what it wrote.
        QVERIFY(SqlCipherPageCodec::parseRawKey(key.constData(), raw));
        SqlCipherPageCodec::Salt salt;
        std::memcpy(salt.data(), bytes.constData(), salt.size());
        SqlCipherPageCodec codec;
        QVERIFY(codec.setKey(raw, salt));
        // The numbering starts at 1 because the codec is given SQLite's own page numbers.
        for (int number = 1; number <= bytes.size() / pageSize; ++number) {
            // Decryption works in place, so it gets a copy of the page and the bytes read from the
            // file stay as they were.
            QByteArray page = bytes.mid(qint64(number - 1) * pageSize, pageSize);
            QVERIFY(codec.decryptPage(quint32(number), reinterpret_cast<unsigned char *>(page.data())));
            if (number == 1) {
                // The salt took the place of the header text on disk, so decryption has to put the
                // text back for page 1.
                QVERIFY(page.startsWith(QByteArray("SQLite format 3\0", 16)));
                // Bytes 16 and 17 hold the page size in big-endian order, 0x1000 = 4096, and byte
                // 20 the number of reserved bytes at the end of each page.
                QCOMPARE(quint8(page[16]), quint8(0x10));
                QCOMPARE(quint8(page[17]), quint8(0x00));
                QCOMPARE(quint8(page[20]), quint8(80));
            }
        }
    }
    // Both files have the same key, so different first bytes mean that each file got a salt of its
    // own.
    QVERIFY(headers[0] != headers[1]);
}

// Lists the files that contain the marker as plain bytes, first in the test folder with its side
// files and then among the files this process has open. An empty list is the wanted result.
QStringList tst_EncryptedVfs::markerHits(const QByteArray &marker) const
{
    QStringList hits;
    QDirIterator files(m_dir->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (readFile(file).contains(marker))
            hits.append(file);
    }
    // Files already unlinked (SQLite's temporary files) are still open here.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString path = fds.filePath(fd);
        struct stat info;
        // The descriptors may include pipes or a terminal, where reading could block, so anything
        // but a regular file is passed over. The stat call follows the link to the open file
        // itself.
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Opening the link under /proc gives a fresh view from the start of the file, even when
        // its name is already gone.
        if (readFile(path).contains(marker))
            hits.append(QFile::symLinkTarget(path));
    }
    return hits;
}

// Collects scratch files in two ways: through open descriptors, which also finds files already
// unlinked, and by listing the folder SQLite was given. SQLite starts such names with "etilqs_",
// so those placed elsewhere are found too.
QStringList tst_EncryptedVfs::openTemporaryFiles() const
{
    QStringList files;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.startsWith(m_sqliteTemp.path()) || target.contains(QStringLiteral("etilqs_")))
            files.append(target);
    }
    return files + QDir(m_sqliteTemp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

void tst_EncryptedVfs::markerNeverReachesTheDisk_data()
{
    QTest::addColumn<QByteArray>("journalMode");
    QTest::addColumn<bool>("tempInMemory");
    QTest::newRow("wal, temp_store memory") << QByteArray("WAL") << true;
    QTest::newRow("delete journal, temp_store memory") << QByteArray("DELETE") << true;
    // Even without the temp_store setting no scratch file may appear; the test asks for an empty
    // list in every row.
    QTest::newRow("wal, temp_store left at its default") << QByteArray("WAL") << false;
}

void tst_EncryptedVfs::markerNeverReachesTheDisk()
{
    QFETCH(QByteArray, journalMode);
    QFETCH(bool, tempInMemory);
    // A new random marker for every run, so a hit cannot come from older data or an unrelated
    // file.
    const QByteArray marker = "qv-marker-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    const QString path = m_dir->filePath(QStringLiteral("clips.db"));
    Db db(path);
    QCOMPARE(db.exec(keyPragma(rawKey(2))), SQLITE_OK);
    // SQLite answers with the mode now in force, in lower case, so a refused change would show
    // here.
    QCOMPARE(db.one("PRAGMA journal_mode = " + journalMode), QString::fromLatin1(journalMode.toLower()));
    if (tempInMemory)
        QCOMPARE(db.exec("PRAGMA temp_store = MEMORY"), SQLITE_OK);
    // A tiny cache makes SQLite spill dirty pages into the file (and their old
    // images into the journal) in the middle of transactions.
    QCOMPARE(db.exec("PRAGMA secure_delete = ON; PRAGMA cache_size = 8"), SQLITE_OK);
    QCOMPARE(db.exec("CREATE TABLE clip(id INTEGER PRIMARY KEY, text TEXT NOT NULL);"
                     "CREATE INDEX clip_text ON clip(text);"
                     "CREATE VIRTUAL TABLE clip_tri USING fts5(text, content='clip', content_rowid='id', "
                     "tokenize='trigram');"),
             SQLITE_OK);
    // Each row carries the marker and 600 random hex digits, close to 2 MB over 3000 rows and far
    // more than a cache of 8 pages holds.
    QCOMPARE(db.exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3000) "
                     "INSERT INTO clip(id, text) SELECT x, '"
                     + marker + " ' || x || ' ' || hex(randomblob(300)) FROM n;"
                                "INSERT INTO clip_tri(rowid, text) SELECT id, text FROM clip;"),
             SQLITE_OK);
    // The marker contains hyphens, which mean something in the FTS5 query language, so it is
    // passed as a quoted phrase. The hits also prove that the marker really is in the database,
    // without which an empty search of the disk would mean nothing.
    QCOMPARE(db.one("SELECT count(*) FROM clip_tri WHERE clip_tri MATCH '\"" + marker + "\"'"),
             QStringLiteral("3000"));
    // Sorting, a temporary table and a statement journal all want scratch files.
    QCOMPARE(db.exec("CREATE TEMP TABLE copy AS SELECT text FROM clip ORDER BY substr(text, 20) DESC"), SQLITE_OK);
    QCOMPARE(db.one("SELECT count(DISTINCT substr(text, 15)) FROM clip"), QStringLiteral("3000"));
    // Leaves the transaction open on purpose: the files are inspected before COMMIT.
    QCOMPARE(db.exec("BEGIN; UPDATE clip SET text = text || ' again' WHERE id % 2 = 0;"
                     "INSERT INTO clip(text) SELECT text FROM copy LIMIT 500"),
             SQLITE_OK);

    // In the middle of the transaction: the journal or the WAL holds page images.
    if (journalMode == "WAL") {
        // Makes sure there is something to inspect; with no log or journal on disk the next checks
        // would pass for the wrong reason.
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        QVERIFY(QFileInfo(path + QStringLiteral("-shm")).size() > 0);
    } else {
        QVERIFY(QFileInfo(path + QStringLiteral("-journal")).size() > 0);
    }
    QCOMPARE(markerHits(marker), QStringList());
    QCOMPARE(openTemporaryFiles(), QStringList());

    QCOMPARE(db.exec("COMMIT"), SQLITE_OK);
    // The 3000 original rows and the 500 copies all begin with the marker.
    QCOMPARE(db.one("SELECT count(*) FROM clip WHERE text LIKE '" + marker + "%'"), QStringLiteral("3500"));
    QCOMPARE(markerHits(marker), QStringList());
    db.close();
    // Closing the last connection moves the log into the database file, so the files are searched
    // once more in that final state.
    QCOMPARE(markerHits(marker), QStringList());
    QCOMPARE(openTemporaryFiles(), QStringList());
}

void tst_EncryptedVfs::damagedFilesFailAndStayUnchanged_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("keyResult");
    QTest::newRow("truncated below one page") << QStringLiteral("truncate-small") << SQLITE_NOTADB;
    QTest::newRow("truncated inside a page") << QStringLiteral("truncate-page") << SQLITE_OK;
    QTest::newRow("random bytes") << QStringLiteral("random") << SQLITE_NOTADB;
    QTest::newRow("plain SQLite database") << QStringLiteral("plain") << SQLITE_NOTADB;
    QTest::newRow("text file") << QStringLiteral("text") << SQLITE_NOTADB;
    QTest::newRow("changed byte deep in a long scan") << QStringLiteral("scan-page") << SQLITE_OK;
}

// Builds a file with the named kind of damage, then requires that keying gives the expected
// result, that the query fails with no partial row, and that the files are byte for byte what they
// were.
void tst_EncryptedVfs::damagedFilesFailAndStayUnchanged()
{
    QFETCH(QString, damage);
    QFETCH(int, keyResult);
    const QString path = m_dir->filePath(QStringLiteral("damaged.db"));
    const QByteArray key = rawKey(4);

    if (damage == QStringLiteral("plain")) {
        // A null VFS name selects SQLite's default, so this file is written without encryption.
        Db plain(path, nullptr);
        QCOMPARE(plain.exec("CREATE TABLE t(v); INSERT INTO t VALUES (1)"), SQLITE_OK);
    } else if (damage == QStringLiteral("random")) {
        QByteArray bytes(3 * pageSize, '\0');
        // The generator fills 32-bit words, hence the byte count divided by 4.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        QVERIFY(writeAll(path, bytes));
    } else if (damage == QStringLiteral("text")) {
        // Sixteen characters repeated 600 times make 9600 bytes, more than two pages, so the
        // refusal cannot be put down to a short file.
        QVERIFY(writeAll(path, QByteArray("just some notes\n").repeated(600)));
    } else {
        Db db(path);
        QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
        QCOMPARE(db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)"), SQLITE_OK);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(db.exec("INSERT INTO t(v) SELECT randomblob(900) FROM (SELECT 1 UNION ALL SELECT 2)"), SQLITE_OK);
        if (damage == QStringLiteral("scan-page")) {
            // Three rows of 1000 bytes fit into the 4016 usable bytes of a page, so 600 rows take
            // about 200 leaves, which the size check further down relies on.
            QCOMPARE(db.exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 600) "
                             "INSERT INTO t(v) SELECT randomblob(1000) FROM c"),
                     SQLITE_OK);
        }
    }
    if (damage == QStringLiteral("scan-page")) {
        QVERIFY(QFileInfo(path).size() > 150 * pageSize);
        // Byte 333 of page 121: the 120 pages before it are skipped.
        QVERIFY(flipByte(path, 120 * pageSize + 333));
    }
    if (damage == QStringLiteral("truncate-small"))
        QVERIFY(QFile::resize(path, 1000));
    if (damage == QStringLiteral("truncate-page"))
        QVERIFY(QFile::resize(path, QFileInfo(path).size() - 100));

    const auto before = snapshot(path);
    {
        Db db(path);
        QCOMPARE(db.exec(keyPragma(key)), keyResult);
        int rc = SQLITE_OK;
        const QStringList rows = db.rows("SELECT count(*), sum(length(v)) FROM t", &rc);
        // Damage may surface as an I/O error, as corruption or as "not a database", depending on
        // where it sits, so the whole group is accepted here.
        QVERIFY2(isReadFailure(rc), qPrintable(QStringLiteral("%1 %2").arg(rc).arg(rows.join(QLatin1Char(',')))));
        QVERIFY(rows.isEmpty());
        // A page that fails authentication is reported as such, not as corruption.
        if (damage == QStringLiteral("scan-page"))
            QCOMPARE(rc, SQLITE_IOERR_DATA);
    }
    QCOMPARE(snapshot(path), before);
}

void tst_EncryptedVfs::tornLastWalFrameEndsTheLog()
{
    // A process killed between a frame header and its page leaves a last frame
    // that fails authentication; like a failed checksum, it ends the log.
    const QString path = m_dir->filePath(QStringLiteral("torn.db"));
    const QByteArray key = rawKey(5);
    {
        Db db(path);
        QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
        QCOMPARE(db.one("PRAGMA journal_mode = WAL"), QStringLiteral("wal"));
        // Without this, closing the last connection would copy the log into the database and
        // delete it, and there would be no frame left to damage.
        QCOMPARE(sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        QCOMPARE(db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)"), SQLITE_OK);
        // Each insert commits on its own and changes one page, so the last frame of the log holds
        // the fifth row and nothing else that is needed.
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(db.exec("INSERT INTO t(v) VALUES ('row " + QByteArray::number(i) + "')"), SQLITE_OK);
    }
    const QString walPath = path + QStringLiteral("-wal");
    // A log is a 32-byte header followed by frames of 24 + 4096 = 4120 bytes, so the file size
    // gives their number.
    const qint64 frames = (QFileInfo(walPath).size() - walHeaderSize) / frameSize;
    // Skips the header of the last frame and changes byte 100 of its page.
    QVERIFY(flipByte(walPath, walHeaderSize + (frames - 1) * frameSize + 24 + 100));

    Db db(path);
    QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
    // The four commits before the broken frame survive; the fifth is treated as if it had never
    // been committed.
    QCOMPARE(db.one("SELECT group_concat(v) FROM t"), QStringLiteral("row 1,row 2,row 3,row 4"));
    QCOMPARE(db.one("PRAGMA integrity_check"), QStringLiteral("ok"));
    // After the cut the log must accept writes again, and the new row brings the count back to
    // five.
    QCOMPARE(db.exec("INSERT INTO t(v) VALUES ('row 5 again')"), SQLITE_OK);
    QCOMPARE(db.one("SELECT count(*) FROM t"), QStringLiteral("5"));
}

void tst_EncryptedVfs::withoutTheKeyRecoveryLeavesFilesAlone_data()
{
    QTest::addColumn<QByteArray>("journalMode");
    QTest::addColumn<bool>("wrongKey");
    QTest::newRow("hot journal, no key") << QByteArray("DELETE") << false;
    QTest::newRow("hot journal, wrong key") << QByteArray("DELETE") << true;
    QTest::newRow("wal with frames, no key") << QByteArray("WAL") << false;
    QTest::newRow("wal with frames, wrong key") << QByteArray("WAL") << true;
}

// Leaves a database that needs recovery, opens it without the right key and checks that nothing
// was rolled back, truncated or deleted. Only then is the right key used, and recovery has to
// restore the committed state in full.
void tst_EncryptedVfs::withoutTheKeyRecoveryLeavesFilesAlone()
{
    QFETCH(QByteArray, journalMode);
    QFETCH(bool, wrongKey);
    const QByteArray key = rawKey(6);
    const QString live = m_dir->filePath(QStringLiteral("live.db"));
    const QString path = m_dir->filePath(QStringLiteral("left.db"));
    QString committed;
    {
        Db db(live);
        QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
        QCOMPARE(db.exec("PRAGMA journal_mode = " + journalMode + "; PRAGMA cache_size = 5"), SQLITE_OK);
        // Matters for the WAL rows: the log must still be there after the connection closes, since
        // it is copied after that.
        QCOMPARE(sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        QCOMPARE(db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB);"
                         "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 200) "
                         "INSERT INTO t(v) SELECT randomblob(1000) FROM n"),
                 SQLITE_OK);
        // Row 7 with its length and first 16 bytes serves as a fingerprint of the committed state,
        // which the open transaction then overwrites.
        committed = db.one("SELECT count(*), sum(length(v)), hex(substr(v, 1, 16)) FROM t WHERE id = 7");
        if (journalMode == "DELETE") {
            // Interrupted half-way: the file already holds spilled pages and the
            // journal their old images. Copying now is what a crash leaves.
            // It also grew the file, so rolling back starts by truncating it.
            const qint64 committedSize = QFileInfo(live).size();
            QCOMPARE(db.exec("BEGIN; UPDATE t SET v = randomblob(1000);"
                             "INSERT INTO t(v) SELECT randomblob(1500) FROM t LIMIT 100"),
                     SQLITE_OK);
            // Confirms that pages were written before COMMIT, so the copied file really is in a
            // half-changed state.
            QVERIFY(QFileInfo(live).size() > committedSize);
            QVERIFY(QFile::exists(live + QStringLiteral("-journal")));
            QVERIFY(QFile::copy(live + QStringLiteral("-journal"), path + QStringLiteral("-journal")));
            QVERIFY(QFile::copy(live, path));
            // Affects the live file alone; the copies keep the interrupted state.
            QCOMPARE(db.exec("ROLLBACK"), SQLITE_OK);
        }
    }
    if (journalMode == "WAL") {
        QVERIFY(QFileInfo(live + QStringLiteral("-wal")).size() > 0);
        QVERIFY(QFile::copy(live + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
        QVERIFY(QFile::copy(live, path));
    }

    const auto before = snapshot(path);
    // The database and exactly one side file, the journal or the log. If the side file were
    // missing there would be nothing to recover and the test would prove little.
    QCOMPARE(before.size(), 2);
    {
        Db db(path);
        if (wrongKey)
            QCOMPARE(db.exec(keyPragma(rawKey(7))), SQLITE_NOTADB);
        int rc = SQLITE_OK;
        QVERIFY(db.rows("SELECT count(*) FROM t", &rc).isEmpty());
        QCOMPARE(rc, SQLITE_NOTADB);
        // A write must be refused as well, because it would begin with the same recovery.
        QCOMPARE(db.exec("INSERT INTO t(v) VALUES (1)"), SQLITE_NOTADB);
    }
    // Recovery with a wrong key could take good frames for damaged ones, or write wrong pages back
    // and delete the journal. Equal hashes exclude all of that.
    QCOMPARE(snapshot(path), before);

    Db db(path);
    QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(db.one("SELECT count(*), sum(length(v)), hex(substr(v, 1, 16)) FROM t WHERE id = 7"), committed);
    // The open transaction had added up to 100 rows; they are gone once the journal has been
    // rolled back.
    QCOMPARE(db.one("SELECT count(*) FROM t"), QStringLiteral("200"));
    QCOMPARE(db.one("PRAGMA integrity_check"), QStringLiteral("ok"));
}

namespace {

// The child's side of the burst: commits transaction after transaction and
// reports each id on `reportFd` only after COMMIT has returned.
[[noreturn]] void runBurst(const QByteArray &path, const QByteArray &key, const QByteArray &journalMode, qint64 firstId,
                           int reportFd)
{
    sqlite3 *db = nullptr;
    // The create flag is absent, so a missing file is an error. Each failure has an exit status of
    // its own, 2 to 5, which the parent prints. Leaving through _exit skips the destructors and
    // exit handlers inherited from the parent, which would otherwise act on its files.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, EncryptedVfs::name()) != SQLITE_OK)
        _exit(2);
    const QByteArray setup = keyPragma(key) + "; PRAGMA journal_mode = " + journalMode + "; PRAGMA cache_size = 20";
    if (sqlite3_exec(db, setup.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        _exit(3);
    // The upper bound is far beyond what the parent waits for; the loop is meant to be ended by
    // the signal.
    for (qint64 id = firstId; id < firstId + 100000; ++id) {
        // Mixed sizes: overflow chains, and now and then a transaction large
        // enough to spill and rewrite pages before it commits.
        const QByteArray sql = "BEGIN; INSERT INTO burst(id, payload) VALUES (" + QByteArray::number(id)
            + ", randomblob(" + QByteArray::number(2000 + (id % 5) * 2500) + "));"
            + (id % 7 == 0 ? "INSERT INTO filler(v) SELECT randomblob(700) FROM burst LIMIT 40;"
                             "DELETE FROM filler WHERE rowid % 3 = 0;"
                           : "")
            + "UPDATE counter SET n = n + 1; COMMIT;";
        // The payload has 2000 + (id % 5) * 2500 bytes, so id 5 stores 2000 and id 4 stores 12000,
        // which needs overflow pages.
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(4);
        // Comes after COMMIT, so an id in the pipe promises a durable row. Eight bytes go into a
        // pipe in one piece, and the signal cannot leave half an id.
        if (write(reportFd, &id, sizeof id) != sizeof id)
            _exit(5);
    }
    // Counts as a failure in the parent, which requires that the child died from the signal.
    _exit(0);
}

} // namespace

void tst_EncryptedVfs::survivesSigkillMidBurst_data()
{
    QTest::addColumn<QByteArray>("journalMode");
    QTest::newRow("wal") << QByteArray("WAL");
    QTest::newRow("delete journal") << QByteArray("DELETE");
}

// Starts a child that commits without pause, kills it after a number of reports, and reopens the
// file to check that all reported rows are there and each transaction is whole. The three rounds
// use the same file, so later ones build on a database that has already been recovered.
void tst_EncryptedVfs::survivesSigkillMidBurst()
{
    QFETCH(QByteArray, journalMode);
    const QString path = m_dir->filePath(QStringLiteral("burst.db"));
    const QByteArray key = rawKey(8);
    {
        // This connection is closed before the first fork, because an SQLite connection must not
        // be carried into a child process.
        Db db(path);
        QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
        QCOMPARE(db.exec("PRAGMA journal_mode = " + journalMode), SQLITE_OK);
        QCOMPARE(db.exec("CREATE TABLE burst(id INTEGER PRIMARY KEY, payload BLOB NOT NULL);"
                         "CREATE INDEX burst_size ON burst(length(payload));"
                         "CREATE TABLE filler(v BLOB);"
                         "CREATE TABLE counter(n INTEGER NOT NULL); INSERT INTO counter VALUES (0);"),
                 SQLITE_OK);
    }

    qint64 nextId = 1;
    for (const int killAfter : {15, 40, 95}) {
        int fds[2];
        QCOMPARE(pipe(fds), 0);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        // Each side closes the end it does not use. The parent has to give up the write end, or
        // its reads would not see the end of the pipe when the child dies.
        if (child == 0) {
            ::close(fds[0]);
            runBurst(QFile::encodeName(path), key, journalMode, nextId, fds[1]);
        }
        ::close(fds[1]);

        QList<qint64> reported;
        QByteArray pending;
        // Takes whatever bytes have arrived within the timeout and cuts them into ids. A read may
        // end in the middle of an id, so the rest waits in pending. False means timeout, end of
        // pipe or an error.
        auto readReports = [&](int timeoutMs) {
            pollfd descriptor{fds[0], POLLIN, 0};
            if (poll(&descriptor, 1, timeoutMs) <= 0)
                return false;
            char buffer[512];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got <= 0)
                return false;
            pending.append(buffer, got);
            while (pending.size() >= qsizetype(sizeof(qint64))) {
                qint64 id;
                std::memcpy(&id, pending.constData(), sizeof id);
                reported.append(id);
                pending.remove(0, sizeof id);
            }
            return true;
        };
        // Stops early when the child ends by itself or stays silent for a minute; the checks below
        // then report it.
        while (reported.size() < killAfter && readReports(60000)) {
        }
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // Ids written between the last read and the kill are still in the pipe. They were
        // committed, so they belong to the promise that is checked.
        while (readReports(0)) {
        }
        ::close(fds[0]);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                 qPrintable(QStringLiteral("child ended with status %1").arg(status)));
        QVERIFY(reported.size() >= killAfter);
        QCOMPARE(reported.first(), nextId);
        // Ids are consecutive: with first id 1 and 20 reports the last must be 20, so none was
        // lost or doubled.
        QCOMPARE(reported.last(), nextId + reported.size() - 1);
        if (journalMode == "WAL") {
            // The log left behind is one the format can read: its frames are
            // checked below by recovering it.
            QVERIFY(scanLog(readFile(path + QStringLiteral("-wal"))).headerValid);
        }

        Db db(path);
        QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
        QCOMPARE(db.one("PRAGMA integrity_check"), QStringLiteral("ok"));
        const QByteArray reportedRange =
            QByteArray::number(nextId) + " AND " + QByteArray::number(reported.last());
        // Every reported row must have survived the kill.
        QCOMPARE(db.one("SELECT count(*) FROM burst WHERE id BETWEEN " + reportedRange).toLongLong(),
                 qint64(reported.size()));
        // Every transaction is whole: the counter moved once per stored row.
        QCOMPARE(db.one("SELECT (SELECT n FROM counter) = (SELECT count(*) FROM burst)"), QStringLiteral("1"));
        // The child may have been killed after a commit but before its report, so the table can
        // hold one id more than was reported. The next round starts after the highest stored id to
        // avoid a duplicate key.
        nextId = db.one("SELECT max(id) FROM burst").toLongLong() + 1;
        QVERIFY(nextId > reported.last());
    }
}

void tst_EncryptedVfs::roundTrip_data()
{
    QTest::addColumn<QByteArray>("journalMode");
    QTest::addColumn<QByteArray>("beforeClose");
    QTest::addColumn<bool>("keepWal");
    QTest::newRow("delete journal") << QByteArray("DELETE") << QByteArray() << false;
    QTest::newRow("delete journal, vacuumed") << QByteArray("DELETE") << QByteArray("VACUUM") << false;
    QTest::newRow("wal, checkpointed") << QByteArray("WAL") << QByteArray("PRAGMA wal_checkpoint(TRUNCATE)") << false;
    QTest::newRow("wal, not checkpointed") << QByteArray("WAL") << QByteArray() << true;
}

// Writes a large blob, Unicode text and a trigram index, closes the database in one of several
// states and reads everything back through a new connection.
void tst_EncryptedVfs::roundTrip()
{
    QFETCH(QByteArray, journalMode);
    QFETCH(QByteArray, beforeClose);
    QFETCH(bool, keepWal);
    const QString path = m_dir->filePath(QStringLiteral("round.db"));
    const QByteArray key = rawKey(10);
    // 1572941 bytes, which is no multiple of the page size and fills a chain of about 390 overflow
    // pages.
    QByteArray blob(1536 * 1024 + 77, '\0');
    // The fixed seed makes the blob the same in every run. The size leaves a remainder of 1 when
    // divided by 4, so the last byte stays zero.
    QRandomGenerator(42).fillRange(reinterpret_cast<quint32 *>(blob.data()), blob.size() / 4);
    {
        Db db(path);
        QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
        QCOMPARE(db.exec("PRAGMA journal_mode = " + journalMode + "; PRAGMA temp_store = MEMORY"), SQLITE_OK);
        if (keepWal)
            QCOMPARE(sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        // The index stores no text of its own, so the triggers keep it in step. Its delete command
        // must be given the old text in order to find the entries to remove.
        QCOMPARE(db.exec("CREATE TABLE clip(id INTEGER PRIMARY KEY, text TEXT, data BLOB);"
                         "CREATE VIRTUAL TABLE clip_tri USING fts5(text, content='clip', content_rowid='id', "
                         "tokenize='trigram');"
                         "CREATE TRIGGER clip_ai AFTER INSERT ON clip BEGIN "
                         "INSERT INTO clip_tri(rowid, text) VALUES (new.id, new.text); END;"
                         "CREATE TRIGGER clip_ad AFTER DELETE ON clip BEGIN "
                         "INSERT INTO clip_tri(clip_tri, rowid, text) VALUES ('delete', old.id, old.text); END;"),
                 SQLITE_OK);
        QCOMPARE(db.insertBlob("INSERT INTO clip(text, data) VALUES ('Überweisung an Jürgen', ?)", blob), SQLITE_OK);
        // The blob row has id 1, so note x gets id x + 1, up to 501. The delete removes ids 3, 13
        // and so on to 493, which are 50 rows, and leaves 451.
        QCOMPARE(db.exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 500) "
                         "INSERT INTO clip(text) SELECT 'note ' || x || ' 剪贴板历史' FROM n;"
                         "DELETE FROM clip WHERE id % 10 = 3;"),
                 SQLITE_OK);
        if (!beforeClose.isEmpty())
            QCOMPARE(db.exec(beforeClose), SQLITE_OK);
    }
    const QString walPath = path + QStringLiteral("-wal");
    // The log must be larger than the blob, which shows that the content is still there and has to
    // be read from it.
    if (keepWal)
        QVERIFY(QFileInfo(walPath).size() > blob.size());
    else
        QVERIFY(!QFile::exists(walPath) || QFileInfo(walPath).size() == 0);

    Db db(path);
    QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(db.one("PRAGMA integrity_check"), QStringLiteral("ok"));
    QCOMPARE(db.one("PRAGMA page_size"), QStringLiteral("4096"));
    QCOMPARE(db.one("SELECT count(*) FROM clip"), QStringLiteral("451"));
    // Matches inside "Jürgen", so the index copes with a multi-byte character right before the
    // match.
    QCOMPARE(db.one("SELECT rowid FROM clip_tri WHERE clip_tri MATCH 'rgen'"), QStringLiteral("1"));
    QCOMPARE(db.one("SELECT count(*) FROM clip_tri WHERE clip_tri MATCH '板历史'"), QStringLiteral("450"));
    // The text matches notes 23 and 230 to 239, eleven in all. Note 232 has id 233 and was
    // deleted, which leaves ten.
    QCOMPARE(db.one("SELECT count(*) FROM clip_tri WHERE clip_tri MATCH '\"note 23\"'"), QStringLiteral("10"));
    sqlite3_stmt *statement = nullptr;
    // The helper for rows reads columns as text, which would end at the first zero byte, so the
    // blob is fetched through a statement of its own.
    QCOMPARE(sqlite3_prepare_v2(db.handle(), "SELECT data FROM clip WHERE id = 1", -1, &statement, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
    // Copies the bytes, because SQLite's pointer is no longer valid once the statement is
    // finalized.
    const QByteArray stored(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                            sqlite3_column_bytes(statement, 0));
    sqlite3_finalize(statement);
    QCOMPARE(stored.size(), blob.size());
    QVERIFY(stored == blob);
}

void tst_EncryptedVfs::readerAndWriterSideBySide()
{
    const QString path = m_dir->filePath(QStringLiteral("shared.db"));
    const QByteArray key = rawKey(11);
    // Both are keyed while the file is still empty; the reader takes the salt of
    // the page the writer creates.
    Db writer(path);
    Db reader(path);
    QCOMPARE(writer.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(reader.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(writer.one("PRAGMA journal_mode = WAL"), QStringLiteral("wal"));
    QCOMPARE(writer.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                         "INSERT INTO t(v) VALUES ('a'), ('b')"),
             SQLITE_OK);
    QCOMPARE(reader.exec("PRAGMA query_only = ON"), SQLITE_OK);
    QCOMPARE(reader.exec("BEGIN"), SQLITE_OK);
    // BEGIN alone takes no snapshot; this first read fixes the state that the reader keeps until
    // its COMMIT.
    QCOMPARE(reader.one("SELECT count(*) FROM t"), QStringLiteral("2"));
    // Joining the table with itself three times gives 2 * 2 * 2 = 8 new rows of 4000 characters
    // each.
    QCOMPARE(writer.exec("INSERT INTO t(v) SELECT hex(randomblob(2000)) FROM t, t AS u, t AS w"), SQLITE_OK);
    // A passive checkpoint copies what it can without waiting for the reader. The 0 in the first
    // column says that it was not blocked.
    QCOMPARE(writer.one("PRAGMA wal_checkpoint(PASSIVE)").section(QLatin1Char('|'), 0, 0), QStringLiteral("0"));
    // Still two rows: the open transaction must not see the commit, even though a checkpoint ran
    // in between.
    QCOMPARE(reader.one("SELECT count(*) FROM t"), QStringLiteral("2"));
    QCOMPARE(reader.exec("COMMIT"), SQLITE_OK);
    QCOMPARE(reader.one("SELECT count(*) FROM t"), QStringLiteral("10"));
    // The reader has no open transaction now, so the log can be copied completely and cut to zero
    // length.
    QCOMPARE(writer.one("PRAGMA wal_checkpoint(TRUNCATE)"), QStringLiteral("0|0|0"));
    // Two rows of one character and eight of 4000 add up to 32002. The reader must now find the
    // pages in the database file.
    QCOMPARE(reader.one("SELECT count(*), sum(length(v)) FROM t"), QStringLiteral("10|32002"));
    QCOMPARE(reader.one("PRAGMA integrity_check"), QStringLiteral("ok"));
}

void tst_EncryptedVfs::keyedBeforeTheFileExistedRecoversItsLog()
{
    // This connection is keyed while the file is empty; another one creates the
    // file and leaves committed transactions in the WAL only. The first thing the
    // late connection reads is that log, before it has seen page 1.
    const QString path = m_dir->filePath(QStringLiteral("late.db"));
    const QByteArray key = rawKey(13);
    Db late(path);
    QCOMPARE(late.exec(keyPragma(key)), SQLITE_OK);
    {
        Db creator(path);
        QCOMPARE(creator.exec(keyPragma(key)), SQLITE_OK);
        // Runs before the switch to WAL, so these rows are in the database file and page 1 already
        // carries the salt.
        QCOMPARE(creator.exec("CREATE TABLE t(v TEXT); INSERT INTO t VALUES ('one'), ('two')"), SQLITE_OK);
        QCOMPARE(creator.one("PRAGMA journal_mode = WAL"), QStringLiteral("wal"));
        QCOMPARE(sqlite3_db_config(creator.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        // Only the table's page changes, so page 1 is not in the log.
        QCOMPARE(creator.exec("UPDATE t SET v = 'uno' WHERE v = 'one'"), SQLITE_OK);
    }
    // One header and one frame, 32 + 4120 = 4152 bytes, which confirms that page 1 is not in the
    // log. Its salt has to be fetched from the database file before the frame can be checked.
    QCOMPARE(QFileInfo(path + QStringLiteral("-wal")).size(), walHeaderSize + frameSize);
    // "uno" exists in the log alone, so seeing it means that the late connection accepted the
    // frame.
    QCOMPARE(late.one("SELECT group_concat(v) FROM t"), QStringLiteral("uno,two"));
    QCOMPARE(late.exec("INSERT INTO t VALUES ('three')"), SQLITE_OK);
    late.close();

    // A new connection confirms that what the late one wrote used the salt of the file and not one
    // of its own.
    Db again(path);
    QCOMPARE(again.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(again.one("SELECT group_concat(v) FROM t"), QStringLiteral("uno,two,three"));
}

void tst_EncryptedVfs::scansSeeWhatAnotherConnectionChanged_data()
{
    QTest::addColumn<QByteArray>("journalMode");
    QTest::newRow("delete journal") << QByteArray("DELETE");
    QTest::newRow("wal, checkpointed in between") << QByteArray("WAL");
}

void tst_EncryptedVfs::scansSeeWhatAnotherConnectionChanged()
{
    // Long scans read pages ahead; a page changed on disk since must be read anew.
    QFETCH(QByteArray, journalMode);
    const QString path = m_dir->filePath(QStringLiteral("scan.db"));
    const QByteArray key = rawKey(12);
    Db reader(path);
    Db writer(path);
    QCOMPARE(writer.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(reader.exec(keyPragma(key)), SQLITE_OK);
    // A small cache, so that the reader's queries reach the file.
    QCOMPARE(reader.exec("PRAGMA cache_size = 10"), SQLITE_OK);
    QCOMPARE(writer.exec("PRAGMA journal_mode = " + journalMode), SQLITE_OK);
    // 2000 rows of 1000 bytes spread over several hundred pages, far more than the reader's cache
    // of 10.
    QCOMPARE(writer.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, pad BLOB);"
                         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000) "
                         "INSERT INTO t(n, pad) SELECT x, randomblob(1000) FROM c"),
             SQLITE_OK);
    // Empties the log so that the reader's pages come from the database file, where a stale copy
    // could go unnoticed.
    if (journalMode == "WAL")
        QCOMPARE(writer.one("PRAGMA wal_checkpoint(TRUNCATE)"), QStringLiteral("0|0|0"));
    const QByteArray scan = "SELECT sum(n), count(*), sum(length(pad)) FROM t";
    // The numbers 1 to 2000 add up to 2000 * 2001 / 2 = 2001000.
    QCOMPARE(reader.one(scan), QStringLiteral("2001000|2000|2000000"));
    for (int round = 1; round <= 3; ++round) {
        // The reader stops part-way into pages it has read ahead ...
        QCOMPARE(reader.one("SELECT sum(n) FROM t WHERE id BETWEEN 1000 AND 1030"),
                 QString::number(31 * (1015 + round - 1)));
        // ... the writer changes them ...
        QCOMPARE(writer.exec("UPDATE t SET n = n + 1, pad = randomblob(1000)"), SQLITE_OK);
        if (journalMode == "WAL")
            QCOMPARE(writer.one("PRAGMA wal_checkpoint(TRUNCATE)"), QStringLiteral("0|0|0"));
        // ... and the reader comes back to them, straight to one and in a run.
        QCOMPARE(reader.one("SELECT n FROM t WHERE id = 1045"), QString::number(1045 + round));
        QCOMPARE(reader.one("SELECT sum(n) FROM t WHERE id BETWEEN 1000 AND 1100"),
                 QString::number(101 * (1050 + round)));
        // Each round adds 1 to 2000 rows, so the first gives 2003000.
        QCOMPARE(reader.one(scan), QStringLiteral("%1|2000|2000000").arg(2001000 + round * 2000));
    }
    QCOMPARE(reader.one("PRAGMA integrity_check"), QStringLiteral("ok"));
}

void tst_EncryptedVfs::scanMeetsADamagedPage_data()
{
    // Rows of 3000 bytes take a leaf page each, so the k-th leaf in key order holds
    // the row whose id is k + 1. Scans read the pages ahead of the one they need.
    QTest::addColumn<int>("leaf");
    QTest::addColumn<int>("within"); // offset of the changed byte in the page
    // The leaf index counts from 0, so 2 is the page of row 3 and 299 that of row 300, the last.
    QTest::newRow("third leaf, content") << 2 << 1000;
    QTest::newRow("leaf deep in a scan, content") << 70 << 2000;
    // The IV takes up bytes 4016 to 4031 of the page, and this change falls on 4021.
    QTest::newRow("leaf deep in a scan, iv") << 71 << pageSize - 75;
    QTest::newRow("leaf deep in a scan, hmac") << 150 << pageSize - 1;
    QTest::newRow("last leaf") << 299 << 10;
}

// Writes `rows` rows (id, n = id, 3000 bytes of padding) into a new encrypted table t,
// one row per leaf page, and answers the leaves' page numbers in key order; none when
// the file could not be written.
QList<int> writeRowsOnePerLeaf(const QString &path, const QByteArray &key, int rows)
{
    Db db(path);
    // Two rows of 3000 bytes do not fit into the 4016 usable bytes of a page, which gives the one
    // row per leaf that callers count on.
    if (db.exec(keyPragma(key)) != SQLITE_OK
        || db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, pad BLOB);"
                   "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                   + QByteArray::number(rows) + ") INSERT INTO t(n, pad) SELECT x, randomblob(3000) FROM c")
               != SQLITE_OK)
        return {};
    QList<int> leaves;
    // The path of a page in dbstat sorts in key order, while page numbers need not, so the result
    // can be indexed by id - 1.
    for (const QString &page :
         db.rows("SELECT pageno FROM dbstat WHERE name = 't' AND pagetype = 'leaf' ORDER BY path"))
        leaves.append(page.toInt());
    return leaves;
}

void tst_EncryptedVfs::scanMeetsADamagedPage()
{
    QFETCH(int, leaf);
    QFETCH(int, within);
    constexpr int rows = 300;
    const QString path = m_dir->filePath(QStringLiteral("damaged.db"));
    const QByteArray key = rawKey(14);
    const QList<int> leaves = writeRowsOnePerLeaf(path, key, rows);
    // Confirms one leaf per row before an index is used; an empty list from a failed write stops
    // here too.
    QCOMPARE(leaves.size(), rows);
    QVERIFY(flipByte(path, qint64(leaves[leaf] - 1) * pageSize + within));
    const int damagedId = leaf + 1;
    // Sum of the whole numbers from one bound to the other: 4 to 300 gives 304 * 297 / 2 = 45144.
    auto sumOf = [](qint64 from, qint64 to) { return (from + to) * (to - from + 1) / 2; };

    Db db(path);
    QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
    // The second round repeats everything on the same connection, so a failed page must not be
    // remembered as good, nor good ones as failed.
    for (int round = 0; round < 2; ++round) {
        // The read that needs the damaged page fails as such, every time ...
        int rc = SQLITE_OK;
        const QStringList whole = db.rows("SELECT sum(n), count(*) FROM t", &rc);
        QCOMPARE(rc, SQLITE_IOERR_DATA);
        // The sum over the rows before the damage must not be handed out as a result.
        QVERIFY(whole.isEmpty());
        QCOMPARE(db.rows("SELECT n FROM t WHERE id = " + QByteArray::number(damagedId), &rc), QStringList());
        QCOMPARE(rc, SQLITE_IOERR_DATA);
        // ... and the good pages around it, read ahead in the same batches, read right
        // (a range scan stops at the first row past its end, so the one before the
        // damaged row is the last it reads).
        const QList<QPair<int, int>> ranges = {{1, damagedId - 2}, {damagedId + 1, rows}};
        for (const auto &[from, to] : ranges) {
            // Damage in the last leaf leaves nothing after it: the range would run from 301 to
            // 300.
            if (from > to)
                continue;
            QCOMPARE(db.one("SELECT sum(n), count(*) FROM t WHERE id >= " + QByteArray::number(from)
                            + " AND id <= " + QByteArray::number(to)),
                     QStringLiteral("%1|%2").arg(sumOf(from, to)).arg(to - from + 1));
        }
    }
}

// Uses three connections, each opened by the thread that uses it. The storing thread decides the
// end by clearing a flag; the other two loop until they see it.
void tst_EncryptedVfs::scansWhileStoresAndCheckpointsRun()
{
    // One connection stores transactions of ten rows, another checkpoints the log
    // into the database file over and over, and a third scans with a small cache,
    // reading pages ahead: every scan sees whole transactions only.
    const QString path = m_dir->filePath(QStringLiteral("busy.db"));
    const QByteArray key = rawKey(15);
    constexpr int transactions = 60;
    {
        Db db(path);
        QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
        QCOMPARE(db.one("PRAGMA journal_mode = WAL"), QStringLiteral("wal"));
        QCOMPARE(db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, pad BLOB)"), SQLITE_OK);
    }
    std::atomic<bool> storing{true};
    std::atomic<int> storeFailures{0};
    std::atomic<int> checkpointFailures{0};
    // Failures inside threads are counted and compared after the join, because a failing QCOMPARE
    // would return from the lambda and not from the test.
    std::thread store([&] {
        Db db(path);
        db.exec(keyPragma(key));
        sqlite3_busy_timeout(db.handle(), 10000);
        for (int i = 0; i < transactions; ++i) {
            // One statement outside BEGIN is one transaction, so ten rows appear together or not
            // at all.
            if (db.exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10) "
                        "INSERT INTO t(n, pad) SELECT 1, randomblob(1500) FROM c")
                != SQLITE_OK)
                ++storeFailures;
        }
        storing = false;
    });
    std::thread checkpoint([&] {
        Db db(path);
        db.exec(keyPragma(key));
        sqlite3_busy_timeout(db.handle(), 10000);
        while (storing) {
            int rc = SQLITE_OK;
            db.rows("PRAGMA wal_checkpoint(PASSIVE)", &rc);
            // A checkpoint that could copy just a part still ends in SQLITE_DONE and says so in
            // its row, so a different code is a real error.
            if (rc != SQLITE_DONE)
                ++checkpointFailures;
        }
    });
    Db reader(path);
    // Before the first statement that reads: the writers may be recovering the log.
    sqlite3_busy_timeout(reader.handle(), 10000);
    QCOMPARE(reader.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(reader.exec("PRAGMA cache_size = 8"), SQLITE_OK);
    int scans = 0;
    QStringList torn;
    // Checks the flag after the scan, so there is at least one scan even if storing has already
    // ended.
    do {
        int rc = SQLITE_OK;
        const QString seen = reader.one("SELECT count(*), sum(n), sum(length(pad)) FROM t", &rc);
        QCOMPARE(rc, SQLITE_DONE);
        const qint64 count = seen.section(QLatin1Char('|'), 0, 0).toLongLong();
        // The sums over an empty table are NULL. Otherwise n is 1 in each row and pad has 1500
        // bytes: 30 rows must read 30|30|45000.
        const QString whole = count == 0 ? QStringLiteral("0|NULL|NULL")
                                         : QStringLiteral("%1|%1|%2").arg(count).arg(count * 1500);
        // A count that is no multiple of ten shows part of a transaction; different sums with a
        // good count show pages from different states.
        if (count % 10 != 0 || seen != whole)
            torn.append(seen);
        ++scans;
    } while (storing);
    // Both threads have to be finished before their counters are read and the final state is
    // checked.
    store.join();
    checkpoint.join();
    QCOMPARE(torn, QStringList());
    QVERIFY(scans > 0);
    QCOMPARE(storeFailures.load(), 0);
    QCOMPARE(checkpointFailures.load(), 0);
    // 60 transactions of ten rows make 600|600|900000.
    const QString all = QStringLiteral("%1|%1|%2").arg(10 * transactions).arg(10 * transactions * 1500);
    QCOMPARE(reader.one("SELECT count(*), sum(n), sum(length(pad)) FROM t"), all);
    QCOMPARE(reader.one("PRAGMA integrity_check"), QStringLiteral("ok"));
    reader.close();
    // Opened after the others have closed, so it reads what was really left in the files.
    Db again(path);
    QCOMPARE(again.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(again.one("SELECT count(*), sum(n), sum(length(pad)) FROM t"), all);
}

void tst_EncryptedVfs::pageChangedAfterItWasReadFails_data()
{
    QTest::addColumn<int>("within"); // offset of the changed byte in the page
    QTest::addColumn<bool>("byAnother"); // the page is read again by another connection
    // Every kind of damage is tried with both readers: the connection that knows the page and one
    // that does not.
    for (const bool another : {false, true}) {
        const char *by = another ? "another connection" : "same connection";
        QTest::addRow("content, %s", by) << 1000 << another;
        QTest::addRow("iv, %s", by) << pageSize - 75 << another;
        QTest::addRow("hmac, %s", by) << pageSize - 1 << another;
    }
}

void tst_EncryptedVfs::pageChangedAfterItWasReadFails()
{
    // A connection that read a page once and reads it again later (SQLite's cache
    // is too small to keep it) still finds a byte changed on disk in between; so
    // does another connection on the same file with the same key, which never read
    // the page before.
    QFETCH(int, within);
    QFETCH(bool, byAnother);
    constexpr int rows = 40;
    constexpr int id = 20;
    const QString path = m_dir->filePath(QStringLiteral("reread.db"));
    const QByteArray key = rawKey(16);
    const QList<int> leaves = writeRowsOnePerLeaf(path, key, rows);
    QCOMPARE(leaves.size(), rows);
    Db db(path);
    QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(db.exec("PRAGMA cache_size = 2"), SQLITE_OK);
    Db second(path);
    QCOMPARE(second.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(second.exec("PRAGMA cache_size = 2"), SQLITE_OK);
    // Reads row 1, so the second connection is in use on this file but has not read the leaf of
    // row 20.
    QCOMPARE(second.one("SELECT n FROM t WHERE id = 1"), QStringLiteral("1"));
    const QByteArray lookup = "SELECT n FROM t WHERE id = " + QByteArray::number(id);
    QCOMPARE(db.one(lookup), QString::number(id));
    // Other rows push the page out of SQLite's cache; reading it again reads the file.
    for (int other = 1; other <= rows; other += 7)
        QCOMPARE(db.one("SELECT n FROM t WHERE id = " + QByteArray::number(other)), QString::number(other));
    // By now the page has been read from the file twice, so a record that it was good, if one is
    // kept, would exist before the damage.
    QCOMPARE(db.one(lookup), QString::number(id));
    // Visits rows 1, 8, 15, 22, 29 and 36, each on a leaf of its own, so with a cache of 2 pages
    // row 20 has to come from the file again.
    for (int other = 1; other <= rows; other += 7)
        QCOMPARE(db.one("SELECT n FROM t WHERE id = " + QByteArray::number(other)), QString::number(other));
    // Row 20 is on the leaf at index 19; the page number minus 1 gives the number of pages to
    // skip.
    QVERIFY(flipByte(path, qint64(leaves[id - 1] - 1) * pageSize + within));
    Db &reader = byAnother ? second : db;
    int rc = SQLITE_OK;
    QCOMPARE(reader.rows(lookup, &rc), QStringList());
    QCOMPARE(rc, SQLITE_IOERR_DATA);
    // The neighbouring page is intact, so the failure must stay with the damaged page and leave
    // the connection usable.
    QCOMPARE(reader.one("SELECT n FROM t WHERE id = " + QByteArray::number(id + 1)), QString::number(id + 1));
}

void tst_EncryptedVfs::imagesAuthenticUnderAnotherKeyOrSaltFail_data()
{
    QTest::addColumn<QByteArray>("otherKey");
    // The first file uses seed 17, so seed 18 gives a different key, and the row below repeats 17
    // so that the salt alone differs.
    QTest::newRow("another key") << rawKey(18);
    // Each new file gets a random salt of its own.
    QTest::newRow("same key, another salt") << rawKey(17);
}

void tst_EncryptedVfs::imagesAuthenticUnderAnotherKeyOrSaltFail()
{
    // A page image one connection has authenticated, put into another file at the
    // same place, is not authentic there when that file has another key or salt,
    // though both files are open in the same process at the same time.
    QFETCH(QByteArray, otherKey);
    constexpr int rows = 40;
    constexpr int id = 20;
    const QString path = m_dir->filePath(QStringLiteral("first.db"));
    const QString otherPath = m_dir->filePath(QStringLiteral("other.db"));
    const QByteArray key = rawKey(17);
    const QList<int> leaves = writeRowsOnePerLeaf(path, key, rows);
    QCOMPARE(leaves.size(), rows);
    // Both files are built by the same steps and must have the same leaf numbers. The image then
    // lands under its own page number, and key or salt remains as the one reason for refusal.
    QCOMPARE(writeRowsOnePerLeaf(otherPath, otherKey, rows), leaves);
    Db other(otherPath);
    QCOMPARE(other.exec(keyPragma(otherKey)), SQLITE_OK);
    QCOMPARE(other.exec("PRAGMA cache_size = 2"), SQLITE_OK);
    // The other connection has already accepted pages of its own file before the foreign image is
    // put in.
    QCOMPARE(other.one("SELECT n FROM t WHERE id = 1"), QStringLiteral("1"));
    Db db(path);
    QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
    const QByteArray lookup = "SELECT n FROM t WHERE id = " + QByteArray::number(id);
    // This read authenticates the page under the first file's key, the state that must not carry
    // over to the other file.
    QCOMPARE(db.one(lookup), QString::number(id));

    const qint64 offset = qint64(leaves[id - 1] - 1) * pageSize;
    const QByteArray image = readFile(path).mid(offset, pageSize);
    QByteArray otherBytes = readFile(otherPath);
    QCOMPARE(image.size(), pageSize);
    // Replaces exactly one page, so the length of the file and all other pages stay the same.
    otherBytes.replace(offset, pageSize, image);
    QVERIFY(writeAll(otherPath, otherBytes));
    int rc = SQLITE_OK;
    QCOMPARE(other.rows(lookup, &rc), QStringList());
    QCOMPARE(rc, SQLITE_IOERR_DATA);
    // The first file was not touched and must still read correctly after the refusal in the other.
    QCOMPARE(db.one(lookup), QString::number(id));
}

void tst_EncryptedVfs::connectionsLookUpPagesSideBySide()
{
    // Readers on connections of their own look rows up one by one with almost no
    // cache of their own, each read transaction checking that it sees one committed
    // state, while a writer changes every row and copies the log into the file after
    // each change: pages they authenticated go stale under them all the time.
    const QString path = m_dir->filePath(QStringLiteral("lookups.db"));
    const QByteArray key = rawKey(19);
    constexpr int rows = 120;
    constexpr int changes = 25;
    constexpr int readers = 4;
    QCOMPARE(writeRowsOnePerLeaf(path, key, rows).size(), rows);
    {
        Db db(path);
        QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
        QCOMPARE(db.one("PRAGMA journal_mode = WAL"), QStringLiteral("wal"));
        // Gives all rows the same n. Every later change adds 1 to all of them, so in each
        // committed state the rows agree, and two different values seen in one transaction mean
        // mixed states.
        QCOMPARE(db.exec("UPDATE t SET n = 0"), SQLITE_OK);
    }
    std::atomic<bool> writing{true};
    std::atomic<int> writeFailures{0};
    std::thread writer([&] {
        Db db(path);
        db.exec(keyPragma(key));
        sqlite3_busy_timeout(db.handle(), 10000);
        for (int change = 1; change <= changes; ++change) {
            int rc = SQLITE_OK;
            // One statement changes all 120 rows, each on its own leaf, so every round makes all
            // of those pages out of date.
            if (db.exec("UPDATE t SET n = n + 1") != SQLITE_OK)
                ++writeFailures;
            db.rows("PRAGMA wal_checkpoint(PASSIVE)", &rc);
            if (rc != SQLITE_DONE)
                ++writeFailures;
        }
        writing = false;
    });
    std::atomic<int> readFailures{0};
    std::atomic<int> mixedStates{0};
    std::atomic<int> transactions{0};
    std::vector<std::thread> lookups;
    for (int r = 0; r < readers; ++r) {
        lookups.emplace_back([&, r] {
            Db db(path);
            db.exec(keyPragma(key));
            db.exec("PRAGMA cache_size = 2");
            sqlite3_busy_timeout(db.handle(), 10000);
            // Each reader gets its own fixed seed, so the readers look up different rows and their
            // choices can be repeated.
            QRandomGenerator random(quint32(r + 1));
            // At least a few rounds each, however fast the writer is.
            for (int round = 0; round < 5 || writing; ++round) {
                // The lookups that follow share the snapshot taken by the first of them, which is
                // what makes their values comparable.
                if (db.exec("BEGIN") != SQLITE_OK) {
                    ++readFailures;
                    break;
                }
                QSet<QString> seen;
                for (int i = 0; i < 20; ++i) {
                    int rc = SQLITE_OK;
                    // The upper bound of bounded() is exclusive, so the ids run from 1 to 120.
                    const QByteArray id = QByteArray::number(random.bounded(1, rows + 1));
                    seen.insert(db.one("SELECT n FROM t WHERE id = " + id, &rc));
                    if (rc != SQLITE_DONE)
                        ++readFailures;
                }
                // Exactly one distinct value is right. A failed lookup adds a null string, so it
                // is likely to show here as well as in its own counter.
                if (seen.size() != 1)
                    ++mixedStates;
                // Ends the snapshot, so the next round can see newer commits and the pages that
                // changed with them.
                db.exec("COMMIT");
                ++transactions;
            }
        });
    }
    // The writer is joined first because it clears the flag that the readers wait for.
    writer.join();
    for (std::thread &lookup : lookups)
        lookup.join();
    QCOMPARE(writeFailures.load(), 0);
    QCOMPARE(readFailures.load(), 0);
    QCOMPARE(mixedStates.load(), 0);
    // Five rounds for each of four readers are the least, so 20 transactions show that the readers
    // did run.
    QVERIFY(transactions.load() >= 5 * readers);
    Db db(path);
    QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
    // Starting from 0, 25 changes must leave n at 25 in all 120 rows, which reads 25|25|120.
    QCOMPARE(db.one("SELECT min(n), max(n), count(*) FROM t"), QStringLiteral("%1|%1|%2").arg(changes).arg(rows));
    QCOMPARE(db.one("PRAGMA integrity_check"), QStringLiteral("ok"));
}

QTEST_APPLESS_MAIN(tst_EncryptedVfs)
#include "tst_EncryptedVfs.moc"
