#include "EncryptedDbTest.h"
#include "TestFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The rows of the test table, as one comparable line.
const QByteArray summary = "SELECT count(*), sum(length(v)), sum(id) FROM t";

// A database whose file holds ten rows and whose log holds three more committed
// transactions of five rows each. `framesAfter` gets the log's frame count after
// each of them.
void buildLoggedDatabase(const QString &path, const QByteArray &key, QList<int> *framesAfter = nullptr)
{
    Db db(path);
    QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(db.one("PRAGMA journal_mode = WAL"), QStringLiteral("wal"));
    QCOMPARE(db.exec("PRAGMA wal_autocheckpoint = 0"), SQLITE_OK);
    QCOMPARE(sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    QCOMPARE(db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB);"
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 10) "
                     "INSERT INTO t(v) SELECT randomblob(1200) FROM c"),
             SQLITE_OK);
    QCOMPARE(db.one("PRAGMA wal_checkpoint(TRUNCATE)"), QStringLiteral("0|0|0"));
    for (int round = 0; round < 3; ++round) {
        QCOMPARE(db.exec("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5) "
                         "INSERT INTO t(v) SELECT randomblob(1200) FROM c"),
                 SQLITE_OK);
        if (framesAfter)
            framesAfter->append(int((QFileInfo(path + QStringLiteral("-wal")).size() - walHeaderSize) / frameSize));
    }
}

// The form of each frame's checksum when a log is rewritten as an earlier build
// would have left it.
enum class Form { sealed, plain };

// Rewrites every frame checksum of `log`: a plain frame continues the chain over
// the plaintext page (the chain SQLite computes, which earlier builds stored), a
// sealed one continues the checksum stored in the frame before over the page as
// stored.
QByteArray rechain(QByteArray log, const QByteArray &firstPage, const QByteArray &key,
                   const std::function<Form(int frame)> &formOf)
{
    SqlCipherPageCodec::Key rawKey{};
    SqlCipherPageCodec::Salt salt{};
    if (!SqlCipherPageCodec::parseRawKey(key.constData(), rawKey))
        return {};
    std::memcpy(salt.data(), firstPage.constData(), salt.size());
    SqlCipherPageCodec codec;
    if (!codec.setKey(rawKey, salt))
        return {};
    const bool bigEndian = (bigEndianWord(log.constData()) & 1) != 0;
    quint32 plain0 = bigEndianWord(log.constData() + 24);
    quint32 plain1 = bigEndianWord(log.constData() + 28);
    quint32 stored0 = plain0;
    quint32 stored1 = plain1;
    const int frames = int((log.size() - walHeaderSize) / frameSize);
    for (int frame = 0; frame < frames; ++frame) {
        char *f = log.data() + walHeaderSize + frame * frameSize;
        QByteArray page(f + 24, pageSize);
        if (!codec.decryptPage(bigEndianWord(f), reinterpret_cast<unsigned char *>(page.data())))
            return {};
        walChecksum(bigEndian, f, 8, plain0, plain1);
        walChecksum(bigEndian, page.constData(), pageSize, plain0, plain1);
        if (formOf(frame) == Form::plain) {
            stored0 = plain0;
            stored1 = plain1;
        } else {
            walChecksum(bigEndian, f, 8, stored0, stored1);
            walChecksum(bigEndian, f + 24, pageSize, stored0, stored1);
        }
        putBigEndianWord(f + 16, stored0);
        putBigEndianWord(f + 20, stored1);
    }
    return log;
}

} // namespace

class tst_EncryptedWal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void readsSqlCipherCrashedLog();
    void logChecksumsFollowTheFileFormat();
    void writersTakingTurnsKeepOneChain();
    void rolledBackFramesStayOutOfLaterCommits();
    void checkpointCopiesFramesAsStored();
    void earlierLogsAreRecoveredAndResealed_data();
    void earlierLogsAreRecoveredAndResealed();
    void damagedLogs_data();
    void damagedLogs();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_EncryptedWal::initTestCase()
{
    EncryptedVfs::ensureRegistered();
}

void tst_EncryptedWal::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_EncryptedWal::readsSqlCipherCrashedLog()
{
    const QString name = QStringLiteral("sqlcipher4-crashed-wal");
    QUORVANE_REQUIRE_FIXTURE(name);
    const QString source = fixturePath(name) + QLatin1Char('/');
    const QString path = m_dir->filePath(QStringLiteral("crashed.db"));
    for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
        QVERIFY(QFile::copy(source + QStringLiteral("crashed.db") + suffix, path + suffix));
        QFile::setPermissions(path + suffix, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QByteArray log = readFile(path + QStringLiteral("-wal"));
    const LogScan scan = scanLog(log);
    QVERIFY(scan.committedFrames > 0 && scan.committedFrames < scan.validFrames);

    for (int round = 0; round < 2; ++round) {
        Db db(path);
        QCOMPARE(db.exec(keyPragma(fixtureKey)), SQLITE_OK);
        QCOMPARE(db.one("SELECT count(*), sum(length(body)) FROM note"), QStringLiteral("120|9605"));
        QCOMPARE(db.one("SELECT count(*) FROM note WHERE body LIKE 'never%'"), QStringLiteral("0"));
        QCOMPARE(db.one("SELECT count(*) FROM note_fts WHERE note_fts MATCH 'commit'"), QStringLiteral("30"));
        QCOMPARE(db.one("SELECT body FROM note WHERE id = 14"), QStringLiteral("checkpointed row 14 — geändert 改"));
        QCOMPARE(db.one("SELECT count(*) FROM note WHERE id % 13 = 0"), QStringLiteral("0"));
        QCOMPARE(db.one("PRAGMA integrity_check"), QStringLiteral("ok"));
        // A log already in this form is read, never rewritten.
        if (round == 0)
            QCOMPARE(readFile(path + QStringLiteral("-wal")), log);
    }
}

void tst_EncryptedWal::logChecksumsFollowTheFileFormat()
{
    const QString path = m_dir->filePath(QStringLiteral("chain.db"));
    const QString walPath = path + QStringLiteral("-wal");
    const QByteArray key = rawKey(21);
    Db db(path);
    QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(db.one("PRAGMA journal_mode = WAL"), QStringLiteral("wal"));
    QCOMPARE(db.exec("PRAGMA wal_autocheckpoint = 0; PRAGMA cache_size = 8"), SQLITE_OK);
    QCOMPARE(sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    QCOMPARE(db.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)"), SQLITE_OK);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(db.exec("INSERT INTO t(v) VALUES (randomblob(3000))"), SQLITE_OK);
    const LogScan before = scanLog(readFile(walPath));

    // A transaction larger than the page cache spills pages into the log, changes
    // them again and rewrites those frames in place before it commits.
    QCOMPARE(db.exec("BEGIN;"
                     "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 120) "
                     "INSERT INTO t(v) SELECT randomblob(1500) FROM c;"
                     "UPDATE t SET v = randomblob(1500) WHERE id % 2 = 0;"
                     "COMMIT"),
             SQLITE_OK);
    LogScan scan = scanLog(readFile(walPath));
    QVERIFY(scan.headerValid);
    QCOMPARE(scan.validFrames, scan.framesInFile);
    QCOMPARE(scan.committedFrames, scan.framesInFile);
    QCOMPARE(scan.commits, before.commits + 1);
    const QList<quint32> spilled = scan.pages.mid(before.validFrames);
    QVERIFY(spilled.size() > 40);
    // Rewritten in place: a page appears once in its transaction's frames (the
    // commit frame may repeat one).
    QVERIFY(QSet<quint32>(spilled.begin(), spilled.end()).size() >= spilled.size() - 1);

    // Once everything is checkpointed, the next transaction restarts the log with
    // new salts over the old frames.
    QCOMPARE(db.one("PRAGMA wal_checkpoint(PASSIVE)").section(QLatin1Char('|'), 0, 0), QStringLiteral("0"));
    QCOMPARE(db.exec("INSERT INTO t(v) VALUES (randomblob(100)); UPDATE t SET v = x'01' WHERE id = 3"), SQLITE_OK);
    QCOMPARE(db.exec("DELETE FROM t WHERE id % 5 = 0"), SQLITE_OK);
    const LogScan restarted = scanLog(readFile(walPath));
    QVERIFY(restarted.headerValid);
    QVERIFY(restarted.salt1 != scan.salt1 || restarted.salt2 != scan.salt2);
    QCOMPARE(restarted.commits, 3);
    QCOMPARE(restarted.committedFrames, restarted.validFrames);
    QVERIFY(restarted.validFrames < restarted.framesInFile);

    // What the log holds is what another process finds after a crash.
    const QString expected = db.one(summary);
    const QString copy = m_dir->filePath(QStringLiteral("copy.db"));
    QVERIFY(QFile::copy(path, copy));
    QVERIFY(QFile::copy(walPath, copy + QStringLiteral("-wal")));
    Db recovered(copy);
    QCOMPARE(recovered.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(recovered.one(summary), expected);
    QCOMPARE(recovered.one("SELECT hex(v) FROM t WHERE id = 3"), QStringLiteral("01"));
    QCOMPARE(recovered.one("PRAGMA integrity_check"), QStringLiteral("ok"));
}

void tst_EncryptedWal::writersTakingTurnsKeepOneChain()
{
    // Each writer continues the chain from what the other left on disk, also
    // where one rolled back frames it had spilled and the other wrote over them.
    const QString path = m_dir->filePath(QStringLiteral("turns.db"));
    const QByteArray key = rawKey(26);
    Db first(path);
    Db second(path);
    for (Db *db : {&first, &second}) {
        QCOMPARE(db->exec(keyPragma(key)), SQLITE_OK);
        QCOMPARE(db->exec("PRAGMA wal_autocheckpoint = 0; PRAGMA cache_size = 8"), SQLITE_OK);
        QCOMPARE(sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    }
    QCOMPARE(first.one("PRAGMA journal_mode = WAL"), QStringLiteral("wal"));
    QCOMPARE(first.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)"), SQLITE_OK);
    const QByteArray insert = "INSERT INTO t(v) VALUES (randomblob(2500))";
    QCOMPARE(first.exec(insert), SQLITE_OK);
    QCOMPARE(second.exec(insert), SQLITE_OK);
    QCOMPARE(first.exec(insert), SQLITE_OK);
    const int committed = scanLog(readFile(path + QStringLiteral("-wal"))).committedFrames;
    QCOMPARE(first.exec("BEGIN; WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 60) "
                        "INSERT INTO t(v) SELECT randomblob(1500) FROM c"),
             SQLITE_OK);
    const int spilledEnd = int((QFileInfo(path + QStringLiteral("-wal")).size() - walHeaderSize) / frameSize);
    QVERIFY(spilledEnd > committed + 10);
    QCOMPARE(first.exec("ROLLBACK"), SQLITE_OK);
    // The second writer commits one frame at a time over the frames rolled back,
    // up to the last of them, so that the first writer's next frame follows a
    // frame it wrote itself but that is no longer on disk.
    int commits = 4;
    for (int frames = committed; frames < spilledEnd; ++frames, ++commits) {
        QCOMPARE(second.exec("UPDATE t SET v = randomblob(2500) WHERE id = 1"), SQLITE_OK);
        QCOMPARE(scanLog(readFile(path + QStringLiteral("-wal"))).committedFrames, frames + 1);
    }
    QCOMPARE(first.exec(insert), SQLITE_OK);
    QCOMPARE(second.exec(insert), SQLITE_OK);
    QCOMPARE(first.exec(insert), SQLITE_OK);
    commits += 3;

    const LogScan scan = scanLog(readFile(path + QStringLiteral("-wal")));
    QCOMPARE(scan.commits, commits);
    QCOMPARE(scan.committedFrames, scan.validFrames);
    const QString expected = first.one(summary);
    QVERIFY(expected.startsWith(QStringLiteral("6|")));
    const QString copy = m_dir->filePath(QStringLiteral("turns-copy.db"));
    QVERIFY(QFile::copy(path, copy));
    QVERIFY(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    Db recovered(copy);
    QCOMPARE(recovered.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(recovered.one(summary), expected);
}

void tst_EncryptedWal::rolledBackFramesStayOutOfLaterCommits()
{
    // A transaction that spilled frames and rolled back leaves nothing behind that
    // this connection could write later over what another writer committed there.
    const QString path = m_dir->filePath(QStringLiteral("rollback.db"));
    const QByteArray key = rawKey(27);
    Db first(path);
    Db second(path);
    for (Db *db : {&first, &second}) {
        QCOMPARE(db->exec(keyPragma(key)), SQLITE_OK);
        QCOMPARE(db->exec("PRAGMA wal_autocheckpoint = 0"), SQLITE_OK);
        QCOMPARE(sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    }
    QCOMPARE(first.exec("PRAGMA cache_size = 8"), SQLITE_OK);
    QCOMPARE(first.one("PRAGMA journal_mode = WAL"), QStringLiteral("wal"));
    QCOMPARE(first.exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)"), SQLITE_OK);
    // With every page in the database file, the rollback reads nothing from the log.
    QCOMPARE(first.one("PRAGMA wal_checkpoint(TRUNCATE)"), QStringLiteral("0|0|0"));
    QCOMPARE(first.exec("BEGIN; WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 60) "
                        "INSERT INTO t(v) SELECT randomblob(1500) FROM c"),
             SQLITE_OK);
    QCOMPARE(first.exec("ROLLBACK"), SQLITE_OK);
    const int rolledBackEnd = int((QFileInfo(path + QStringLiteral("-wal")).size() - walHeaderSize) / frameSize);
    QVERIFY(rolledBackEnd > 0);
    // The other writer commits over every frame the rollback left, and further.
    while (scanLog(readFile(path + QStringLiteral("-wal"))).committedFrames < rolledBackEnd + 16)
        QCOMPARE(second.exec("INSERT INTO t(v) VALUES (randomblob(3000))"), SQLITE_OK);
    const QString expected = second.one(summary);

    // The first connection reads the log again, then writes after the other's frames.
    QCOMPARE(first.one(summary), expected);
    QCOMPARE(second.one(summary), expected);
    QCOMPARE(first.exec("INSERT INTO t(v) VALUES (x'01')"), SQLITE_OK);
    const QString withInsert = second.one(summary);
    QVERIFY(withInsert != expected);
    const LogScan scan = scanLog(readFile(path + QStringLiteral("-wal")));
    QCOMPARE(scan.committedFrames, scan.validFrames);

    const QString copy = m_dir->filePath(QStringLiteral("rollback-copy.db"));
    QVERIFY(QFile::copy(path, copy));
    QVERIFY(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    Db recovered(copy);
    QCOMPARE(recovered.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(recovered.one(summary), withInsert);
    QCOMPARE(recovered.one("PRAGMA integrity_check"), QStringLiteral("ok"));
}

void tst_EncryptedWal::checkpointCopiesFramesAsStored()
{
    const QString path = m_dir->filePath(QStringLiteral("copy.db"));
    const QByteArray key = rawKey(25);
    QList<int> framesAfter;
    buildLoggedDatabase(path, key, &framesAfter);
    const QByteArray log = readFile(path + QStringLiteral("-wal"));
    const LogScan scan = scanLog(log);
    QCOMPARE(scan.committedFrames, framesAfter.last());
    // The latest image of every page in the log.
    QMap<quint32, QByteArray> latest;
    for (int frame = 0; frame < scan.committedFrames; ++frame)
        latest.insert(scan.pages.at(frame), log.mid(walHeaderSize + frame * frameSize + 24, pageSize));

    Db db(path);
    QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
    const QString expected = db.one(summary);
    QCOMPARE(db.one("PRAGMA wal_checkpoint(TRUNCATE)"), QStringLiteral("0|0|0"));
    const QByteArray database = readFile(path);
    for (auto page = latest.cbegin(); page != latest.cend(); ++page)
        QCOMPARE(database.mid((page.key() - 1) * pageSize, pageSize), page.value());
    QCOMPARE(db.one(summary), expected);
    QCOMPARE(db.one("PRAGMA integrity_check"), QStringLiteral("ok"));
}

void tst_EncryptedWal::earlierLogsAreRecoveredAndResealed_data()
{
    // Earlier builds stored the plaintext chain. Such a log may also have frames of
    // this build after it, or have been resealed part of the way when a crash
    // interrupted.
    QTest::addColumn<QString>("layout");
    QTest::newRow("earlier build's log") << QStringLiteral("plain");
    QTest::newRow("earlier log, then frames of this build") << QStringLiteral("plain, then sealed");
    QTest::newRow("resealing cut short") << QStringLiteral("sealed, then plain");
}

void tst_EncryptedWal::earlierLogsAreRecoveredAndResealed()
{
    QFETCH(QString, layout);
    const QString path = m_dir->filePath(QStringLiteral("earlier.db"));
    const QString walPath = path + QStringLiteral("-wal");
    const QByteArray key = rawKey(22);
    QList<int> framesAfter;
    buildLoggedDatabase(path, key, &framesAfter);
    QString expected;
    {
        Db db(path);
        QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
        expected = db.one(summary);
        QCOMPARE(sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    }
    QVERIFY(expected.startsWith(QStringLiteral("25|")));
    const int split = framesAfter.at(0) + 1; // inside the second transaction
    const QByteArray rewritten = rechain(readFile(walPath), readFile(path).left(pageSize), key, [&](int frame) {
        if (layout == QStringLiteral("plain"))
            return Form::plain;
        if (layout == QStringLiteral("plain, then sealed"))
            return frame < split ? Form::plain : Form::sealed;
        return frame < split ? Form::sealed : Form::plain;
    });
    QVERIFY(!rewritten.isEmpty());
    QVERIFY(writeAll(walPath, rewritten));
    QCOMPARE(scanLog(rewritten).validFrames, layout.startsWith(QStringLiteral("plain")) ? 0 : split);

    const QByteArray databaseBefore = fileHash(path);
    Db db(path);
    QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(db.one(summary), expected);
    QCOMPARE(db.one("PRAGMA integrity_check"), QStringLiteral("ok"));
    // Every frame now carries the checksum of this form; nothing else changed.
    const QByteArray resealed = readFile(walPath);
    const LogScan scan = scanLog(resealed);
    QCOMPARE(scan.validFrames, scan.framesInFile);
    QCOMPARE(scan.commits, 3);
    QCOMPARE(resealed.size(), rewritten.size());
    for (int frame = 0; frame < scan.framesInFile; ++frame) {
        const qint64 at = walHeaderSize + frame * frameSize;
        QCOMPARE(resealed.mid(at, 16), rewritten.mid(at, 16));
        QCOMPARE(resealed.mid(at + 24, pageSize), rewritten.mid(at + 24, pageSize));
    }
    QCOMPARE(fileHash(path), databaseBefore);
    db.close();

    Db again(path);
    QCOMPARE(again.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(again.one(summary), expected);
}

void tst_EncryptedWal::damagedLogs_data()
{
    // The rows the database shows: its file holds 10, each logged transaction adds
    // 5; an empty result means the read failed.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("rows");
    QTest::newRow("cut inside the last frame") << QStringLiteral("cut") << 20;
    QTest::newRow("changed byte in a page") << QStringLiteral("page byte") << 15;
    QTest::newRow("changed page number") << QStringLiteral("page number") << 15;
    QTest::newRow("changed commit size") << QStringLiteral("commit size") << 15;
    QTest::newRow("damaged header") << QStringLiteral("header") << 10;
    QTest::newRow("frames of another log's generation") << QStringLiteral("other header") << 10;
    QTest::newRow("log of another database") << QStringLiteral("other database") << -1;
    QTest::newRow("log written with another key") << QStringLiteral("other key") << -1;
}

void tst_EncryptedWal::damagedLogs()
{
    QFETCH(QString, damage);
    QFETCH(int, rows);
    const QString path = m_dir->filePath(QStringLiteral("damaged.db"));
    const QString walPath = path + QStringLiteral("-wal");
    const QByteArray key = rawKey(23);
    QList<int> framesAfter;
    buildLoggedDatabase(path, key, &framesAfter);
    QCOMPARE(framesAfter.size(), 3);
    const qint64 secondTransaction = walHeaderSize + framesAfter.at(0) * frameSize;

    if (damage == QStringLiteral("cut")) {
        QVERIFY(QFile::resize(walPath, walHeaderSize + (framesAfter.at(2) - 1) * frameSize + 1000));
    } else if (damage == QStringLiteral("page byte")) {
        QVERIFY(flipByte(walPath, secondTransaction + 24 + 1500));
    } else if (damage == QStringLiteral("page number")) {
        QVERIFY(flipByte(walPath, secondTransaction + 3));
    } else if (damage == QStringLiteral("commit size")) {
        QVERIFY(flipByte(walPath, walHeaderSize + (framesAfter.at(1) - 1) * frameSize + 7));
    } else if (damage == QStringLiteral("header")) {
        QVERIFY(flipByte(walPath, 17));
    } else {
        const QString other = m_dir->filePath(QStringLiteral("other.db"));
        buildLoggedDatabase(other, damage == QStringLiteral("other key") ? rawKey(24) : key);
        QByteArray log = readFile(walPath);
        const QByteArray otherLog = readFile(other + QStringLiteral("-wal"));
        if (damage == QStringLiteral("other header"))
            log.replace(0, int(walHeaderSize), otherLog.left(int(walHeaderSize)));
        else
            log = otherLog;
        QVERIFY(writeAll(walPath, log));
    }

    const auto before = snapshot(path);
    {
        Db db(path);
        QCOMPARE(db.exec(keyPragma(key)), SQLITE_OK);
        int rc = SQLITE_OK;
        const QString result = db.one("SELECT count(*) FROM t", &rc);
        if (rows < 0) {
            QVERIFY2(result.isEmpty(), qPrintable(result));
            QCOMPARE(rc, SQLITE_IOERR_DATA);
        } else {
            QCOMPARE(result, QString::number(rows));
            QCOMPARE(db.one("PRAGMA integrity_check"), QStringLiteral("ok"));
        }
        // Until a good log is checkpointed, the database file stays as it was.
        QCOMPARE(fileHash(path), before.value(QString()));
    }
    if (rows < 0) {
        QCOMPARE(snapshot(path), before);
        return;
    }
    Db again(path);
    QCOMPARE(again.exec(keyPragma(key)), SQLITE_OK);
    QCOMPARE(again.one("SELECT count(*) FROM t"), QString::number(rows));
}

QTEST_APPLESS_MAIN(tst_EncryptedWal)
#include "tst_EncryptedWal.moc"
