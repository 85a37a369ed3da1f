#include "records/ClipRecord.h"
#include "storage/ClipRecordRow.h"
#include "storage/database/Connection.h"
#include "records/DatabaseError.h"

#include <QTest>

#include <sqlite3.h>

Q_DECLARE_METATYPE(ClipRecord)

namespace {

// The columns of the clip table as the store lays them out, `rail` included.
const char *const clipTable = R"(
CREATE TABLE clip (
  id INTEGER PRIMARY KEY, created_at REAL NOT NULL, last_used_at REAL NOT NULL, source_bundle TEXT,
  kind TEXT NOT NULL, tags TEXT, text TEXT, rich_blob BLOB, image_path TEXT,
  content_hash TEXT NOT NULL UNIQUE, pinned INTEGER NOT NULL DEFAULT 0, sensitive INTEGER NOT NULL DEFAULT 0,
  expires_at REAL, pinyin TEXT, initials TEXT, masked_preview TEXT, guard_rule TEXT, rail TEXT);
)";

ClipRecord fullRecord()
{
    ClipRecord r;
    r.createdAt = 1'700'000'000.25;
    r.lastUsedAt = 1'700'000'100.5;
    r.sourceBundle = QStringLiteral("org.example.Editor");
    r.kind = QStringLiteral("rtf");
    r.tags = QStringLiteral("work");
    r.text = QStringLiteral("你好 world");
    r.richBlob = QByteArray("{\\rtf1\0}", 8);
    r.imagePath = QStringLiteral("images/0f.bin");
    r.contentHash = QStringLiteral("hash-full");
    r.pinned = true;
    r.sensitive = true;
    r.expiresAt = 1'700'000'030.0;
    r.pinyin = QStringLiteral("nihaoworld ni hao world");
    r.initials = QStringLiteral("nhw");
    r.maskedPreview = QStringLiteral("sk-l••••••••");
    r.guardRule = QStringLiteral("stripe-secret");
    return r;
}

ClipRecord bareRecord()
{
    ClipRecord r;
    r.createdAt = 1.0;
    r.lastUsedAt = 2.0;
    r.kind = QStringLiteral("text");
    r.contentHash = QStringLiteral("hash-bare");
    return r;
}

ClipRecord readBack(Connection &db, qint64 id)
{
    return *db.fetchOne(QStringLiteral("SELECT * FROM clip WHERE id = ?"), {id}, ClipRecordRow::read);
}

} // namespace

class tst_ClipRecord : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void absentValuesAreStoredAsNull();
    void duplicateHashFailsInsert();
    void updateWritesEveryFieldButLeavesRail();
    void updateOfMissingRowFails();
    void readFails_data();
    void readFails();
    void missingOptionalColumnReadsAsAbsent();

private:
    std::unique_ptr<Connection> m_db;
};

void tst_ClipRecord::init()
{
    m_db = std::make_unique<Connection>(QStringLiteral(":memory:"));
    m_db->executeScript(QString::fromUtf8(clipTable));
}

void tst_ClipRecord::roundTrip_data()
{
    QTest::addColumn<ClipRecord>("record");
    QTest::newRow("every field") << fullRecord();
    QTest::newRow("every optional absent") << bareRecord();
    ClipRecord chosenId = bareRecord();
    chosenId.id = 42;
    QTest::newRow("id given") << chosenId;
}

void tst_ClipRecord::roundTrip()
{
    QFETCH(ClipRecord, record);
    const std::optional<qint64> given = record.id;
    ClipRecordRow::insert(*m_db, record);
    QVERIFY(record.id);
    if (given)
        QCOMPARE(record.id, given);
    QVERIFY(readBack(*m_db, *record.id) == record);
}

void tst_ClipRecord::absentValuesAreStoredAsNull()
{
    ClipRecord record = bareRecord();
    ClipRecordRow::insert(*m_db, record);
    QCOMPARE(m_db->fetchInt64(QStringLiteral(
                 "SELECT count(*) FROM clip WHERE source_bundle IS NULL AND tags IS NULL AND text IS NULL AND "
                 "rich_blob IS NULL AND image_path IS NULL AND expires_at IS NULL AND pinyin IS NULL AND "
                 "initials IS NULL AND masked_preview IS NULL AND guard_rule IS NULL AND pinned = 0 AND sensitive = 0")),
             std::optional<qint64>(1));

    // An empty text is a value, not an absence.
    ClipRecord empty = bareRecord();
    empty.contentHash = QStringLiteral("other");
    empty.text = QString();
    ClipRecordRow::insert(*m_db, empty);
    QCOMPARE(readBack(*m_db, *empty.id).text, std::optional<QString>(QString()));
}

void tst_ClipRecord::duplicateHashFailsInsert()
{
    ClipRecord first = bareRecord();
    ClipRecordRow::insert(*m_db, first);
    ClipRecord second = bareRecord();
    try {
        ClipRecordRow::insert(*m_db, second);
        QFAIL("a second clip with the same hash was stored");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.primaryCode(), SQLITE_CONSTRAINT);
    }
    QVERIFY(!second.id);
}

void tst_ClipRecord::updateWritesEveryFieldButLeavesRail()
{
    ClipRecord record = fullRecord();
    ClipRecordRow::insert(*m_db, record);
    m_db->execute(QStringLiteral("UPDATE clip SET rail = 'code' WHERE id = ?"), {*record.id});

    record.text = QStringLiteral("changed");
    record.pinned = false;
    record.maskedPreview.reset();
    record.expiresAt.reset();
    record.lastUsedAt = 1'800'000'000.0;
    ClipRecordRow::update(*m_db, record);

    QVERIFY(readBack(*m_db, *record.id) == record);
    QCOMPARE(m_db->fetchText(QStringLiteral("SELECT rail FROM clip WHERE id = ?"), {*record.id}),
             std::optional(QStringLiteral("code")));
}

void tst_ClipRecord::updateOfMissingRowFails()
{
    ClipRecord record = bareRecord();
    record.id = 7;
    try {
        ClipRecordRow::update(*m_db, record);
        QFAIL("updating a missing row passed");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.code, SQLITE_NOTFOUND);
    }
}

void tst_ClipRecord::readFails_data()
{
    QTest::addColumn<QString>("replaced");
    QTest::addColumn<QString>("by");
    QTest::newRow("required column NULL") << "kind" << "NULL AS kind";
    QTest::newRow("required column missing") << "content_hash" << "";
}

void tst_ClipRecord::readFails()
{
    QFETCH(QString, replaced);
    QFETCH(QString, by);
    ClipRecord record = fullRecord();
    ClipRecordRow::insert(*m_db, record);
    QStringList columns = ClipRecordRow::columnNames();
    if (by.isEmpty())
        columns.removeOne(replaced);
    else
        columns.replace(columns.indexOf(replaced), by);
    const QString sql = QStringLiteral("SELECT %1 FROM clip").arg(columns.join(QStringLiteral(", ")));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, m_db->fetchOne(sql, {}, ClipRecordRow::read));
}

void tst_ClipRecord::missingOptionalColumnReadsAsAbsent()
{
    ClipRecord record = fullRecord();
    ClipRecordRow::insert(*m_db, record);
    QStringList columns = ClipRecordRow::columnNames();
    columns.removeOne(QStringLiteral("guard_rule"));
    const auto read = m_db->fetchOne(QStringLiteral("SELECT %1 FROM clip").arg(columns.join(QStringLiteral(", "))), {},
                                     ClipRecordRow::read);
    record.guardRule.reset();
    QVERIFY(read == record);
}

QTEST_GUILESS_MAIN(tst_ClipRecord)
#include "tst_ClipRecord.moc"
