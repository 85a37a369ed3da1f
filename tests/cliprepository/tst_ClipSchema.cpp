/*
 * Builds clip stores at chosen schema versions, writes rows into them with plain SQL, reopens them
 * with the current build and compares what the migrations and triggers left behind. The fixture
 * keeps the same store from one open to the next, so a test closes the older pool at the end of a
 * block before it opens the store again. Rows are then followed through the clip table, its rail
 * column and the two full-text tables clip_fts and clip_tri. Further cases cover a migration that
 * fails, a version that is not known and a write interrupted while one long text is being indexed.
 */
#include "ClipStoreFixture.h"

#include "records/ClipRecord.h"
#include "storage/ClipRecordRow.h"
#include "storage/ClipRepository.h"
#include "records/DatabaseError.h"

#include <QTest>

#include <atomic>
#include <optional>

namespace {

// One row to insert together with what the rail migration should make of it. An empty expectedRail
// stands for SQL NULL, which is what the guarded rows must keep.
struct FixtureClip
{
    // Shown as the failure message when a rail differs; it is not written to the store.
    QString name;
    QString kind;
    // Unset binds NULL; such a row must get a rail from its kind, yet appear in neither index.
    std::optional<QString> text;
    bool sensitive = false;
    std::optional<QString> expectedRail; // after "v4-rail"
};

// Realistic rows of an earlier release, one per rail and guarded ones.
QList<FixtureClip> fixtureClips()
{
    // Tests address these rows by position: 0 holds "meadow", 1 and 2 hold "walrus", 7 is guarded
    // and gets a new text in the older-build case. Add new rows at the end, or those positions and
    // the expected ids shift.
    return {
        {"prose", "text", QStringLiteral("a quiet meadow beside the river"), false, QStringLiteral("text")},
        {"link", "text", QStringLiteral("https://example.org/walrus/page?id=7"), false, QStringLiteral("link")},
        {"json", "text", QStringLiteral("{\"walrus\": [1, 2, 3], \"ok\": true}"), false, QStringLiteral("code")},
        {"image", "image", QStringLiteral("Image 640 x 480"), false, QStringLiteral("image")},
        {"files", "files", QStringLiteral("report.pdf"), false, QStringLiteral("file")},
        {"rich without text", "rtf", std::nullopt, false, QStringLiteral("text")},
        {"han", "text", QStringLiteral("你好世界 greeting"), false, QStringLiteral("text")},
        {"guarded", "text", QStringLiteral("zebrasecret AKIAZEBRA0123456789"), true, std::nullopt},
        {"guarded self-destructing", "text", QStringLiteral("quokkasecret 123456"), true, std::nullopt},
    };
}

// Inserts the fixture rows with the columns the given version has; answers their ids.
QList<qint64> insertFixtureClips(DatabasePool &pool, const QString &version)
{
    // The version is compared by name, so "v1" takes the shorter statement and any other name
    // takes the one with expires_at, masked_preview and guard_rule.
    const bool hasGuardColumns = version != QLatin1String("v1");
    return pool.write([&](Connection &db) {
        QList<qint64> ids;
        // Counts from 1 and keeps times and hashes distinct: the row at position 7 gets n = 8,
        // time 1008, "hash-8" and, being guarded, an expiry of 1038.
        int n = 0;
        for (const FixtureClip &clip : fixtureClips()) {
            ++n;
            const double time = 1000.0 + n;
            const QString hash = QStringLiteral("hash-%1").arg(n);
            if (hasGuardColumns) {
                // The rail is not among the columns, so the same statement works on a "v2" store,
                // which has no such column yet, and on a "v4-rail" store.
                db.execute(QStringLiteral("INSERT INTO clip (created_at, last_used_at, source_bundle, kind, text, content_hash, "
                                          "sensitive, expires_at, masked_preview, guard_rule) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {time, time, QStringLiteral("org.example.App"), clip.kind, clip.text, hash, clip.sensitive,
                            clip.sensitive ? std::optional<double>(time + 30) : std::nullopt,
                            clip.sensitive ? std::optional<QString>(QStringLiteral("zeb••••••••")) : std::nullopt,
                            clip.sensitive ? std::optional<QString>(QStringLiteral("aws-access-key")) : std::nullopt});
            } else {
                db.execute(QStringLiteral("INSERT INTO clip (created_at, last_used_at, source_bundle, kind, text, content_hash, "
                                          "sensitive) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                           {time, time, QStringLiteral("org.example.App"), clip.kind, clip.text, hash, clip.sensitive});
            }
            // Read before the next insert replaces it. Appending in loop order keeps ids.at(i) the
            // id of fixtureClips().at(i), which the callers rely on.
            ids.append(db.lastInsertRowId());
        }
        return ids;
    });
}

// Collects tables, indexes and triggers into one set without telling them apart. FTS5 adds shadow
// tables of its own to the same list, so callers should test for a subset and not for equality.
QSet<QString> schemaObjects(DatabasePool &pool)
{
    return pool.read([](Connection &db) {
        QSet<QString> names;
        db.forEachRow(QStringLiteral("SELECT name FROM sqlite_schema"), {},
                      [&](const Row &row) { names.insert(row.text(0)); });
        return names;
    });
}

} // namespace

// The class holds no state: a test builds its own fixture or migrator, so the cases can run alone
// or in any order. Slots ending in _data supply the rows for the slot of the same name.
class tst_ClipSchema : public QObject
{
    Q_OBJECT

private slots:
    void freshStoreHasTheWholeSchema();
    void earlierVersionsComeUpToDateInOneOpen_data();
    void earlierVersionsComeUpToDateInOneOpen();
    void reopeningRunsNoMigration();
    void unreadableKindFailsTheRailMigrationAndKeepsEarlierOnes();
    void updatesReindexTheRow_data();
    void updatesReindexTheRow();
    void rowTurningSensitiveLeavesBothIndexes();
    void olderBuildsKeepTheTailIndexesCurrent();
    void unknownVersionIsRefused();
    void aStoppedWriteStopsWithinALongTextsIndexing_data();
    void aStoppedWriteStopsWithinALongTextsIndexing();
};

void tst_ClipSchema::freshStoreHasTheWholeSchema()
{
    ClipStoreFixture fixture;
    auto database = fixture.open();
    DatabasePool &pool = database->pool();

    const QStringList applied = pool.read([](Connection &db) { return DatabaseMigrator::appliedIdentifiers(db); });
    QCOMPARE(applied, ClipSchema::migrationIdentifiers());
    // The names are spelled out as well, because the comparison before this one would still pass
    // if a rename or a new order changed both of its sides together.
    QCOMPARE(applied, (QStringList{"v1", "v2", "v3-trigram", "v4-rail", "v5-text-tail", "v6-cleared",
                                   "v7-fts-tokenizer-named", "v8-index-later"}));

    const QSet<QString> expected = {
        "clip", "clip_last_used", "clip_source", "clip_expires", "clip_rail", "clip_text_last",
        "clip_text_second_last", "clip_fts", "clip_tri",
        "clip_fts_ai", "clip_fts_ad", "clip_fts_au_del", "clip_fts_au_ins",
        "clip_tri_ai", "clip_tri_ad", "clip_tri_au_del", "clip_tri_au_ins",
        "excluded_app", "guard_log", "snippet", "meta", "clip_cleared", "clip_unindexed",
        DatabaseMigrator::bookkeepingTable(),
    };
    const QSet<QString> found = schemaObjects(pool);
    // Tests that the expected names are a subset of those found; on failure the set difference
    // lists just the missing ones.
    QVERIFY2(found.contains(expected), qPrintable(QStringList((expected - found).values()).join(", ")));

    const QStringList columns = pool.read([](Connection &db) {
        // Sorting by cid gives the columns in table order, so the comparison covers their order
        // too.
        return db.fetchAll(QStringLiteral("SELECT name FROM pragma_table_info('clip') ORDER BY cid"), {},
                           [](const Row &row) { return row.text(0); });
    });
    // The rail is not one of the record's columns and must come after them all.
    QStringList expectedColumns = ClipRecordRow::columnNames();
    expectedColumns.append(QStringLiteral("rail"));
    QCOMPARE(columns, expectedColumns);
}

void tst_ClipSchema::earlierVersionsComeUpToDateInOneOpen_data()
{
    // A version is the identifier of the last migration the old store has. Three of the rows stop
    // before "v4-rail" and one lies behind it, so both outcomes of the rail check below are
    // reached.
    QTest::addColumn<QString>("version");
    QTest::newRow("v1") << QStringLiteral("v1");
    QTest::newRow("v2") << QStringLiteral("v2");
    QTest::newRow("v3-trigram") << QStringLiteral("v3-trigram");
    QTest::newRow("v7-fts-tokenizer-named") << QStringLiteral("v7-fts-tokenizer-named");
}

void tst_ClipSchema::earlierVersionsComeUpToDateInOneOpen()
{
    QFETCH(QString, version);
    ClipStoreFixture fixture;
    QList<qint64> ids;
    {
        // The pool lives until the end of this block, so the old build has let go of the store
        // before the current one opens it.
        auto old = fixture.openAtVersion(version);
        ids = insertFixtureClips(*old, version);
        const QStringList applied = old->read([](Connection &db) { return DatabaseMigrator::appliedIdentifiers(db); });
        // Proves the store really stopped at the requested version; otherwise the open below might
        // have nothing to migrate and the test would show little.
        QCOMPARE(applied.last(), version);
    }

    auto database = fixture.open();
    DatabasePool &pool = database->pool();
    QCOMPARE(pool.read([](Connection &db) { return DatabaseMigrator::appliedIdentifiers(db); }),
             ClipSchema::migrationIdentifiers());

    const QList<FixtureClip> clips = fixtureClips();
    // Rows written by a release that had rails got theirs from it, not from "v4-rail".
    const bool railsBackfilled = ClipSchema::migrationIdentifiers().indexOf(version)
        < ClipSchema::migrationIdentifiers().indexOf(QStringLiteral("v4-rail"));
    // Ids of the rows that may be indexed, gathered in the same pass that checks the rails.
    QSet<qint64> unguarded;
    for (qsizetype i = 0; i < clips.size(); ++i) {
        // A NULL rail comes back as an unset optional and so equals the expectation of a guarded
        // row. Whether rails are compared depends on the place in the list: "v1", "v2" and
        // "v3-trigram" are at 0 to 2, before "v4-rail" at 3, while "v7-fts-tokenizer-named" is at
        // 6.
        const std::optional<QString> rail = pool.read([&](Connection &db) {
            return db.fetchText(QStringLiteral("SELECT rail FROM clip WHERE id = ?"), {ids.at(i)});
        });
        if (railsBackfilled)
            QVERIFY2(rail == clips.at(i).expectedRail, qPrintable(clips.at(i).name));
        if (!clips.at(i).sensitive)
            unguarded.insert(ids.at(i));
    }

    // Rows without text have nothing to index.
    QSet<qint64> withText = unguarded;
    // Of the nine rows, seven are unguarded and one of those has no text, which leaves six for the
    // indexes.
    for (qsizetype i = 0; i < clips.size(); ++i) {
        if (!clips.at(i).text)
            withText.remove(ids.at(i));
    }
    // Comparing whole sets catches a row the migrations left out as well as a guarded one they
    // took in.
    QCOMPARE(indexedRowIds(pool, QStringLiteral("clip_fts")), withText);
    QCOMPARE(indexedRowIds(pool, QStringLiteral("clip_tri")), withText);

    QCOMPARE(matchingRowIds(pool, QStringLiteral("clip_fts"), QStringLiteral("meadow")), QList<qint64>{ids.at(0)});
    // "alru" lies inside "walrus", so it takes the trigram index to find it. The inner quotes make
    // it an FTS5 string.
    QCOMPARE(matchingRowIds(pool, QStringLiteral("clip_tri"), QStringLiteral("\"alru\"")),
             (QList<qint64>{ids.at(1), ids.at(2)}));
    // These words occur in guarded rows alone, so a hit would mean that guarded text had reached
    // an index.
    QVERIFY(matchingRowIds(pool, QStringLiteral("clip_fts"), QStringLiteral("zebrasecret")).isEmpty());
    QVERIFY(matchingRowIds(pool, QStringLiteral("clip_tri"), QStringLiteral("\"quokka\"")).isEmpty());
    checkIndexIntegrity(pool, QStringLiteral("clip_fts"));
    checkIndexIntegrity(pool, QStringLiteral("clip_tri"));

    // The triggers the file now has leave a large text waiting for its index alone, also
    // when it goes before it was indexed.
    NewClip large;
    large.kind = QStringLiteral("text");
    // The piece has 21 characters, so the text has 105,000. It must stay long enough for the
    // insert to put off its indexing, which the awaitingIndex check confirms.
    large.text = QStringLiteral("ordinary words again ").repeated(5000);
    const ClipRecord waiting = ClipRepository(*database).insert(large, fixture.clock.now(), true);
    QVERIFY(waiting.awaitingIndex);
    QVERIFY(ClipRepository(*database).deleteClip(*waiting.id));
    // The set is the same as before the insert, so the deleted row left no entry. Taking out
    // entries that were never put in would upset an FTS5 index, hence the integrity checks that
    // follow.
    QCOMPARE(indexedRowIds(pool, QStringLiteral("clip_fts")), withText);
    checkIndexIntegrity(pool, QStringLiteral("clip_fts"));
    checkIndexIntegrity(pool, QStringLiteral("clip_tri"));
}

void tst_ClipSchema::reopeningRunsNoMigration()
{
    ClipStoreFixture fixture;
    qint64 id = 0;
    {
        auto database = fixture.open();
        id = database->pool().write([](Connection &db) {
            // Plain SQL leaves the rail NULL, while the link as text is something "v4-rail" would
            // have given a rail, as the "link" fixture row shows. That makes a second run of the
            // migration visible.
            db.execute(QStringLiteral("INSERT INTO clip (created_at, last_used_at, kind, text, content_hash) "
                                      "VALUES (1, 1, 'text', 'https://example.org', 'h')"));
            return db.lastInsertRowId();
        });
    }
    auto database = fixture.open();
    // "v4-rail" would have filled the rail of this row had it run again.
    const std::optional<QString> rail = database->pool().read([&](Connection &db) {
        return db.fetchText(QStringLiteral("SELECT rail FROM clip WHERE id = ?"), {id});
    });
    QCOMPARE(rail, std::nullopt);
}

void tst_ClipSchema::unreadableKindFailsTheRailMigrationAndKeepsEarlierOnes()
{
    ClipStoreFixture fixture;
    {
        auto old = fixture.openAtVersion(QStringLiteral("v3-trigram"));
        old->write([](Connection &db) {
            // X'00ff' is a BLOB. SQLite stores it unchanged in a text column, so the insert
            // succeeds and the trouble starts when the migration reads the kind.
            db.execute(QStringLiteral("INSERT INTO clip (created_at, last_used_at, kind, text, content_hash) "
                                      "VALUES (1, 1, X'00ff', 'x', 'h')"));
        });
    }
    QVERIFY_THROWS_EXCEPTION(DatabaseError, fixture.open());

    // A normal open would run into the same migration error again, so the store is looked at
    // through a pool that shows it as the failed open left it.
    auto pool = fixture.openRawPool();
    QCOMPARE(pool->read([](Connection &db) { return DatabaseMigrator::appliedIdentifiers(db); }),
             (QStringList{"v1", "v2", "v3-trigram"}));
    // The missing column shows that the failed migration was undone as a whole and not just left
    // out of the bookkeeping. COUNT(*) yields a row even for zero, so the dereference is sound.
    const qint64 railColumns = pool->read([](Connection &db) {
        return *db.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('clip') WHERE name = 'rail'"));
    });
    QCOMPARE(railColumns, 0);
}

void tst_ClipSchema::updatesReindexTheRow_data()
{
    // The assignment is the SET part of an UPDATE and the arguments fill its placeholders. The
    // found word must match afterwards; an empty gone word means that nothing should have
    // disappeared.
    QTest::addColumn<QString>("assignment");
    QTest::addColumn<QList<DatabaseValue>>("arguments");
    QTest::addColumn<QString>("foundWord");
    QTest::addColumn<QString>("goneWord");

    // "lantern meadow" becomes "lantern harbour": one word appears, one goes and one stays, so
    // taking out and putting in are both tested.
    QTest::newRow("new text") << QStringLiteral("text = ?") << QList<DatabaseValue>{QStringLiteral("lantern harbour")}
                              << QStringLiteral("harbour") << QStringLiteral("meadow");
    QTest::newRow("same text again") << QStringLiteral("text = ?")
                                     << QList<DatabaseValue>{QStringLiteral("lantern meadow")}
                                     << QStringLiteral("meadow") << QString();
    // The text is not assigned here but must survive when the row is indexed anew: putting back
    // the changed column alone would lose "meadow".
    QTest::newRow("pinyin only") << QStringLiteral("pinyin = ?") << QList<DatabaseValue>{QStringLiteral("nihao ni hao")}
                                 << QStringLiteral("meadow") << QString();
    QTest::newRow("last use only") << QStringLiteral("last_used_at = ?") << QList<DatabaseValue>{99.0}
                                   << QStringLiteral("meadow") << QString();
}

// Every statement naming an indexed column takes the old values out and puts the new
// ones in; a row must stay findable by what it now holds.
void tst_ClipSchema::updatesReindexTheRow()
{
    QFETCH(QString, assignment);
    QFETCH(QList<DatabaseValue>, arguments);
    QFETCH(QString, foundWord);
    QFETCH(QString, goneWord);

    ClipStoreFixture fixture;
    auto database = fixture.open();
    DatabasePool &pool = database->pool();
    // The second row shares "lantern" with the first and shows that updating one leaves the
    // other's entries alone. Ids in the new store follow one another, so the first row's id is one
    // below the last.
    const qint64 id = pool.write([](Connection &db) {
        db.execute(QStringLiteral("INSERT INTO clip (created_at, last_used_at, kind, text, content_hash) "
                                  "VALUES (1, 1, 'text', 'lantern meadow', 'h1')"));
        db.execute(QStringLiteral("INSERT INTO clip (created_at, last_used_at, kind, text, content_hash) "
                                  "VALUES (1, 1, 'text', 'other lantern', 'h2')"));
        return db.lastInsertRowId() - 1;
    });

    // The id goes last because its placeholder stands in the WHERE clause, after those of the
    // assignment.
    arguments.append(id);
    pool.write([&](Connection &db) {
        db.execute(QStringLiteral("UPDATE clip SET %1 WHERE id = ?").arg(assignment), arguments);
    });

    for (const QString &table : {QStringLiteral("clip_fts"), QStringLiteral("clip_tri")}) {
        // The words have three or more characters, the least a trigram index can match, so the
        // same queries suit both tables.
        QCOMPARE(matchingRowIds(pool, table, QStringLiteral("\"%1\"").arg(foundWord)), QList<qint64>{id});
        QCOMPARE(matchingRowIds(pool, table, QStringLiteral("\"lantern\"")), (QList<qint64>{id, id + 1}));
        if (!goneWord.isEmpty())
            QVERIFY(matchingRowIds(pool, table, QStringLiteral("\"%1\"").arg(goneWord)).isEmpty());
        QCOMPARE(indexedRowIds(pool, table), (QSet<qint64>{id, id + 1}));
        checkIndexIntegrity(pool, table);
    }
}

void tst_ClipSchema::rowTurningSensitiveLeavesBothIndexes()
{
    ClipStoreFixture fixture;
    auto database = fixture.open();
    DatabasePool &pool = database->pool();
    const qint64 id = pool.write([](Connection &db) {
        db.execute(QStringLiteral("INSERT INTO clip (created_at, last_used_at, kind, text, content_hash) "
                                  "VALUES (1, 1, 'text', 'walrus password hunter2', 'h1')"));
        return db.lastInsertRowId();
    });
    // Shows that the row was indexed to begin with; without this the empty results below would
    // prove nothing.
    QCOMPARE(indexedRowIds(pool, QStringLiteral("clip_fts")), QSet<qint64>{id});

    // The statement names no indexed text column, so the triggers have to react to the change of
    // the sensitive flag itself.
    pool.write([&](Connection &db) { db.execute(QStringLiteral("UPDATE clip SET sensitive = 1 WHERE id = ?"), {id}); });
    QVERIFY(indexedRowIds(pool, QStringLiteral("clip_fts")).isEmpty());
    QVERIFY(indexedRowIds(pool, QStringLiteral("clip_tri")).isEmpty());

    // Deleting a sensitive row must not try to take it out of the indexes again.
    pool.write([&](Connection &db) { db.execute(QStringLiteral("DELETE FROM clip WHERE id = ?"), {id}); });
    checkIndexIntegrity(pool, QStringLiteral("clip_fts"));
    checkIndexIntegrity(pool, QStringLiteral("clip_tri"));
}

// A build that stops at "v4-rail" opens a file with the tail indexes and writes to it;
// SQLite keeps the indexes current, so the newer build finds them right.
void tst_ClipSchema::olderBuildsKeepTheTailIndexesCurrent()
{
    ClipStoreFixture fixture;
    // The returned handle is dropped at once; what counts is that the store now has the newest
    // schema.
    fixture.open();
    QList<qint64> ids;
    {
        // Opens the newer store with migrations known up to "v4-rail" only. It must neither fail
        // nor drop the later identifiers, which the comparison at the end of the block confirms.
        auto old = fixture.openAtVersion(QStringLiteral("v4-rail"));
        ids = insertFixtureClips(*old, QStringLiteral("v4-rail"));
        old->write([&](Connection &db) {
            // Gives the three kinds of write something to check: row 0 now ends in 会议, row 1 is
            // gone, and guarded row 7 ends in 密.
            db.execute(QStringLiteral("UPDATE clip SET text = ? WHERE id = ?"), {QStringLiteral("river 会议"), ids.at(0)});
            db.execute(QStringLiteral("DELETE FROM clip WHERE id = ?"), {ids.at(1)});
            db.execute(QStringLiteral("UPDATE clip SET text = ? WHERE id = ?"), {QStringLiteral("秘密"), ids.at(7)});
        });
        QCOMPARE(old->read([](Connection &db) { return DatabaseMigrator::appliedIdentifiers(db); }),
                 ClipSchema::migrationIdentifiers());
    }

    auto database = fixture.open();
    DatabasePool &pool = database->pool();
    // SQLite answers with the single row "ok" when, among other things, the index entries agree
    // with their table.
    QCOMPARE(pool.read([](Connection &db) { return *db.fetchText(QStringLiteral("PRAGMA integrity_check")); }),
             QStringLiteral("ok"));
    // INDEXED BY makes SQLite raise an error if it can't use the named index, so a result can't
    // come from a silent scan of the table. For that the expression must be written as it is in
    // the index.
    const auto throughIndex = [&](const QString &index, const QString &expression, const QString &character) {
        return pool.read([&](Connection &db) {
            return db.fetchAll(QStringLiteral("SELECT id FROM clip INDEXED BY %1 WHERE %2 = ? AND sensitive = 0")
                                   .arg(index, expression),
                               {character}, [](const Row &row) { return row.int64(0); });
        });
    };
    // For "river 会议" substr(text, -1) gives 议 and substr(text, -2, 1) gives 会, so the same row is
    // reached through both indexes.
    QCOMPARE(throughIndex(QStringLiteral("clip_text_last"), QStringLiteral("substr(text, -1)"), QStringLiteral("议")),
             QList<qint64>{ids.at(0)});
    QCOMPARE(throughIndex(QStringLiteral("clip_text_second_last"), QStringLiteral("substr(text, -2, 1)"),
                          QStringLiteral("会")),
             QList<qint64>{ids.at(0)});
    // The guarded row holds text with the same kind of tail and stays out.
    QVERIFY(throughIndex(QStringLiteral("clip_text_last"), QStringLiteral("substr(text, -1)"), QStringLiteral("密"))
                .isEmpty());
}

void tst_ClipSchema::unknownVersionIsRefused()
{
    DatabaseMigrator migrator;
    QVERIFY_THROWS_EXCEPTION(DatabaseError, ClipSchema::registerMigrations(migrator, FakeClock(), QStringLiteral("v9")));
    // The name has to be checked before the first migration is registered, so that a refused call
    // leaves the migrator empty and not half filled.
    QVERIFY(migrator.identifiers().isEmpty());
}

void tst_ClipSchema::aStoppedWriteStopsWithinALongTextsIndexing_data()
{
    // The two tables split text differently, and the stop has to work inside either of them.
    QTest::addColumn<QString>("table");
    QTest::newRow("word index") << QStringLiteral("clip_fts");
    QTest::newRow("trigram index") << QStringLiteral("clip_tri");
}

// Indexing a long text is one step of SQLite's, which the writer's progress handler
// never reaches: a write asked to stop meanwhile (for a deletion the user confirmed)
// still stops within the text's words, and nothing of it stays in the index.
void tst_ClipSchema::aStoppedWriteStopsWithinALongTextsIndexing()
{
    QFETCH(QString, table);
    ClipStoreFixture fixture;
    auto database = fixture.open();
    DatabasePool &pool = database->pool();
    QString text;
    // Numbered words keep the text from repeating itself; the loop ends at 1,048,576 characters or
    // a few more.
    for (int i = 0; text.size() < 1024 * 1024; ++i)
        text += QStringLiteral("word%1 ").arg(i);

    std::atomic<bool> stop{false};
    // Stays unset if the write goes through, so the comparison at the end fails in that case too.
    std::optional<int> stopped;
    bool stoppedWithinTheText = false;
    try {
        // Built while the flag is still false, so it has to watch the flag itself and not a copy.
        // It ends with the try block, before the reads that follow, which the raised flag must not
        // stop.
        const DatabasePool::InterruptScope interruptible(stop);
        pool.write([&](Connection &db) {
            stop = true; // as a deletion asks, once the write is under way
            try {
                // Writes to the index table directly, without a clip row, so that the statement's
                // work is the indexing of one text in one table.
                db.execute(QStringLiteral("INSERT INTO %1(rowid, text) VALUES (1, ?)").arg(table), {text});
            } catch (const DatabaseError &) {
                // Tells an error raised by the statement itself from one that pool.write might
                // raise afterwards. Throwing on is needed so that the pool sees the failure and
                // does not keep the write.
                stoppedWithinTheText = true;
                throw;
            }
        });
    } catch (const DatabaseError &error) {
        stopped = error.primaryCode();
    }
    QCOMPARE(stopped, std::optional(SQLITE_INTERRUPT));
    // Not only once the whole text was split into words.
    QVERIFY(stoppedWithinTheText);
    // Whatever had been indexed before the stop must have been rolled back.
    QVERIFY(indexedRowIds(pool, table).isEmpty());
    checkIndexIntegrity(pool, table);
}

// Runs the slots under a QCoreApplication, without a GUI. The moc file is included at the end
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ClipSchema)
#include "tst_ClipSchema.moc"
