/*
 * Runs the clip repository against a real database that is built anew for each test and each data
 * row. Tests store clips through the repository or write rows straight into the table, call one
 * operation, and compare the records, the image files, both full-text indexes and the write-ahead
 * log with what is expected. Helpers at the top plant failing triggers and record what each commit
 * deleted. Observations deliver their lists through the event loop, so those tests wait with QTRY
 * macros and use a later marker insert or a second observation to prove that nothing else was on
 * its way.
 */
#include "ClipStoreFixture.h"
#include "EventWaits.h"

#include "storage/ClipRecordRow.h"
#include "storage/ClipRepository.h"
#include "storage/vfs/SqlCipherPageCodec.h"
#include "records/DatabaseError.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

namespace {

// Observed lists come from a reader thread: on a busy machine, or under a sanitizer,
// one may take seconds.
constexpr int observationWaitMs = 60000;

// Turns test times in seconds into UTC instants with millisecond precision: 1000.5 becomes 1000500
// ms. Fractions such as .5 and .25 are exact in a double, so they can be compared for equality
// after a round trip.
QDateTime at(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), QTimeZone::utc());
}

// Sets kind and text and leaves the rest at NewClip's defaults, so a test adds just the fields it
// is about.
NewClip textClip(const QString &text)
{
    NewClip clip;
    clip.kind = QStringLiteral("text");
    clip.text = text;
    return clip;
}

// Reads the rail column from the table itself; tests expect no value for sensitive clips.
std::optional<QString> railOf(ClipDatabase &database, qint64 id)
{
    return database.pool().read([&](Connection &db) {
        return db.fetchText(QStringLiteral("SELECT rail FROM clip WHERE id = ?"), {id});
    });
}

QList<qint64> ids(const QList<ClipRecord> &records)
{
    QList<qint64> result;
    // A record without an id shows up as -1 and fails the comparison, instead of throwing in the
    // middle of a test.
    for (const ClipRecord &record : records)
        result.append(record.id.value_or(-1));
    return result;
}

// Stores a row directly, as a test needs it: name as text and hash, a use time,
// optional pin, expiry, source and image file.
struct Row_
{
    QString name;
    double usedAt = 0;
    bool pinned = false;
    std::optional<double> expiresAt = std::nullopt;
    std::optional<QString> source = std::nullopt;
    // Setting this also makes the stored row an image instead of a text.
    std::optional<QString> imagePath = std::nullopt;
};

// Goes around the repository's insert, so nothing is classified or merged: the rail, for example,
// stays unset. The use time also serves as creation time. Rows stored this way still show up in
// both full-text indexes, which the deletion tests count on.
qint64 storeRow(ClipDatabase &database, const Row_ &row)
{
    return database.pool().write([&](Connection &db) {
        db.execute(QStringLiteral("INSERT INTO clip (created_at, last_used_at, source_bundle, kind, text, image_path, "
                                  "content_hash, pinned, expires_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {row.usedAt, row.usedAt, row.source,
                    row.imagePath ? QStringLiteral("image") : QStringLiteral("text"), row.name, row.imagePath,
                    row.name, row.pinned, row.expiresAt});
        return db.lastInsertRowId();
    });
}

// Sorted by text, so expected lists must be in that order: "P1" comes after "C" whatever their use
// times. It reads the table directly and therefore also sees rows that are deleted but not yet
// erased.
QStringList remainingNames(ClipDatabase &database)
{
    return database.pool().read([](Connection &db) {
        return db.fetchAll(QStringLiteral("SELECT text FROM clip ORDER BY text"), {},
                           [](const Row &row) { return row.text(0); });
    });
}

// Watches the writer connection: which rows each committed transaction deleted, and
// which image files still existed when each commit was done.
class DeletionWatch
{
public:
    // Registers two SQL functions and a commit hook that carry a raw pointer to this object, then
    // temporary triggers that call the functions. Function, hook and temporary triggers belong to
    // one connection, so changes are seen only when the pool's writer makes them, and the main
    // schema stays as it was. The object must be created outside any write, since it needs the
    // writer itself.
    DeletionWatch(ClipDatabase &database, QStringList watchedFiles)
        : m_database(database), m_watchedFiles(std::move(watchedFiles))
    {
        database.pool().writeWithoutTransaction([this](Connection &db) {
            sqlite3_create_function(db.handle(), "note_deleted", 1, SQLITE_UTF8, this, &DeletionWatch::noteDeleted,
                                    nullptr, nullptr);
            sqlite3_create_function(db.handle(), "note_inserted", 1, SQLITE_UTF8, this,
                                    &DeletionWatch::noteInserted, nullptr, nullptr);
            // SQLite keeps one such hook per connection and its automatic checkpoint uses the same
            // slot, so automatic checkpoints on the writer pause while the watch lives.
            sqlite3_wal_hook(db.handle(), &DeletionWatch::committed, this);
            db.execute(QStringLiteral("CREATE TEMP TRIGGER watch_delete AFTER DELETE ON main.clip "
                                      "BEGIN SELECT note_deleted(old.id); END"));
            db.execute(QStringLiteral("CREATE TEMP TRIGGER watch_insert AFTER INSERT ON main.clip "
                                      "BEGIN SELECT note_inserted(new.id); END"));
        });
    }

    ~DeletionWatch()
    {
        // The triggers must go before the object does, since the functions they call point to it.
        // Setting the automatic checkpoint again, at SQLite's default of 1000 pages, takes the
        // place of the commit hook and so detaches that as well.
        m_database.pool().writeWithoutTransaction([](Connection &db) {
            db.execute(QStringLiteral("DROP TRIGGER temp.watch_delete"));
            db.execute(QStringLiteral("DROP TRIGGER temp.watch_insert"));
            sqlite3_wal_autocheckpoint(db.handle(), 1000);
        });
    }

    // Deleted ids per committed transaction that deleted any; a row deleted and put back
    // in the same transaction (kept by a clear that empties the table) is not deleted.
    QList<QList<qint64>> batches() const
    {
        QList<QList<qint64>> result;
        for (const auto &[commit, deleted] : m_deletedByCommit) {
            // For a commit that deleted 1, 2 and 3 and inserted 1 again, the result is 2 and 3. A
            // commit without insertions yields an empty list here, so its deletions all count.
            const QList<qint64> back = m_insertedByCommit.value(commit);
            QList<qint64> gone;
            for (qint64 id : deleted) {
                if (!back.contains(id))
                    gone.append(id);
            }
            // Commits that deleted nothing for good are left out, so positions in this result are
            // not commit numbers, unlike positions in filesPresentAtCommits().
            if (!gone.isEmpty())
                result.append(gone);
        }
        return result;
    }
    // For each commit, how many watched files existed right after it.
    const QList<int> &filesPresentAtCommits() const { return m_filesPresentAtCommits; }

private:
    // Called by the delete trigger inside the running transaction. m_commits counts finished
    // commits, so it is also the number of the one in progress, and the id is filed under it. The
    // function is registered with one argument, so values[0] exists.
    static void noteDeleted(sqlite3_context *context, int, sqlite3_value **values)
    {
        auto *self = static_cast<DeletionWatch *>(sqlite3_user_data(context));
        self->m_deletedByCommit[self->m_commits].append(sqlite3_value_int64(values[0]));
        sqlite3_result_null(context);
    }

    // Counterpart of noteDeleted for inserted rows, filed under the same commit number so that
    // batches() can take one from the other.
    static void noteInserted(sqlite3_context *context, int, sqlite3_value **values)
    {
        auto *self = static_cast<DeletionWatch *>(sqlite3_user_data(context));
        self->m_insertedByCommit[self->m_commits].append(sqlite3_value_int64(values[0]));
        sqlite3_result_null(context);
    }

    // SQLite calls this after a write has been committed to the log, before the committing call
    // returns to the repository. A file missing at this point was therefore removed before its
    // row's deletion was certain.
    static int committed(void *context, sqlite3 *, const char *, int)
    {
        auto *self = static_cast<DeletionWatch *>(context);
        int present = 0;
        for (const QString &file : self->m_watchedFiles)
            present += imageFileExists(self->m_database, file) ? 1 : 0;
        self->m_filesPresentAtCommits.append(present);
        // Closes the current number; ids noted from now on belong to the next transaction.
        ++self->m_commits;
        // Any other result would be reported as an error of the statement that had just committed.
        return SQLITE_OK;
    }

    ClipDatabase &m_database;
    QStringList m_watchedFiles;
    int m_commits = 0;
    // A std::map because the loop in batches() needs key and value together and in commit order; a
    // range-for over a QMap gives values only.
    std::map<int, QList<qint64>> m_deletedByCommit;
    QMap<int, QList<qint64>> m_insertedByCommit;
    QList<int> m_filesPresentAtCommits;
};

// The deletion itself fails.
void refuseClearing(ClipDatabase &database)
{
    // Deleting starts with an insert into clip_cleared, so aborting that insert makes the whole
    // operation throw while the clip row is untouched. The trigger stays for the rest of the test.
    database.pool().write([](Connection &db) {
        db.execute(QStringLiteral("CREATE TRIGGER refuse_clearing BEFORE INSERT ON clip_cleared "
                                  "BEGIN SELECT RAISE(ABORT, 'deleting is refused'); END"));
    });
}

// The deletion commits, the erasing of its rows fails (as a quit or a full disk would
// stop it) until the returned function is called.
std::function<void()> refuseErasing(ClipDatabase &database)
{
    // Deleting takes two steps: the clip is entered in clip_cleared, then its row is removed from
    // clip. This trigger lets the first commit and aborts the second.
    database.pool().write([](Connection &db) {
        db.execute(QStringLiteral("CREATE TRIGGER refuse_erasing BEFORE DELETE ON clip "
                                  "BEGIN SELECT RAISE(ABORT, 'erasing is refused'); END"));
    });
    // The function holds a reference to the database and must be called while that is still open.
    return [&database] {
        database.pool().write([](Connection &db) { db.execute(QStringLiteral("DROP TRIGGER refuse_erasing")); });
    };
}

} // namespace

// Must stand at global scope, so it comes after the unnamed namespace is closed. It lets a NewClip
// be a test column.
Q_DECLARE_METATYPE(NewClip)

// An observation of the newest 200 clips, with what it delivered.
struct Observed : QObject
{
    explicit Observed(const ClipRepository &repository)
        : handle(repository.observeRecent(
              200, this,
              [this](const QList<ClipRecord> &records) {
                  // Latched with |= so that one delivery on a wrong thread stays visible, however
                  // many correct ones follow.
                  offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
                  lists.append(records);
              },
              [this](const DatabaseError &error) { errors.append(error); }))
    {
    }

    QList<QList<ClipRecord>> lists;
    QList<DatabaseError> errors;
    bool offMainThread = false;
    DatabaseObservation handle; // last: it ends before what it fills
};

class tst_ClipRepository : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void insertStoresANewRow_data();
    void insertStoresANewRow();
    void longTextIsFoundByItsEnd();
    void waitingRowsAreIndexedNewestFirst();
    void aWaitingRowKeepsTheIndexesSound_data();
    void aWaitingRowKeepsTheIndexesSound();
    void duplicateMergesByTheRules_data();
    void duplicateMergesByTheRules();
    void withoutDeduplicationEveryCopyIsARow();
    void insertRollsBackWithTheCallersTransaction();

    void listOrderIsPinnedThenLastUseThenId();
    void recordAndCount();
    void listedRecordsHoldALongTextsHead_data();
    void listedRecordsHoldALongTextsHead();
    void cutRecordIsNeverWrittenBack();
    void markUsedStoresEvenAnEarlierTime();
    void setPinned();
    void extendExpiryNeverMovesEarlier_data();
    void extendExpiryNeverMovesEarlier();

    void deletionsRemoveRowsAndTheirFiles_data();
    void deletionsRemoveRowsAndTheirFiles();
    void deleteClip();
    void purgeExpiredIgnoresPinning();
    void trimHistoryKeepsNewestUnpinned_data();
    void trimHistoryKeepsNewestUnpinned();
    void imageLimitDeletesLeastRecentlyUsed_data();
    void imageLimitDeletesLeastRecentlyUsed();
    void imageLimitDeletesInBatches();
    void filesGoOnlyAfterTheCommit();
    void clearKeepsTheIndexesOfThePinnedClipsWorking();
    void failedDeletionKeepsRowsAndFiles();
    void deletionStandsWhenItsErasingFails_data();
    void deletionStandsWhenItsErasingFails();
    void clearedTextLeavesTheFile();

    void categoryCounts();
    void countsBySourceApp();
    void hostileSourceIsStoredAndMatchedLiterally();

    void observationSeesEachCommittedChangeOnce();
    void observationIgnoresOtherTables();
    void observationStopsWithItsHandle();
    void observationEndsWithAFailedFetch();

    void deletionTruncatesTheLog();
    void blockedCheckpointIsOwedAndRetried();

private:
    // Declared in the order they depend on each other: the database is opened by the fixture, and
    // the repository is built on the database.
    std::unique_ptr<ClipStoreFixture> m_fixture;
    std::unique_ptr<ClipDatabase> m_database;
    std::optional<ClipRepository> m_repository;

    ClipDatabase &db() { return *m_database; }
    ClipRepository &repo() { return *m_repository; }
};

// Qt Test runs this before each test function and again for each data row, so no row sees clips
// left by another.
void tst_ClipRepository::init()
{
    m_fixture = std::make_unique<ClipStoreFixture>();
    m_database = m_fixture->open();
    m_repository.emplace(*m_database);
}

// Takes things down in the reverse of the order in init(), so that the repository goes before its
// database and the database before the fixture that opened it.
void tst_ClipRepository::cleanup()
{
    m_repository.reset();
    m_database.reset();
    m_fixture.reset();
}

void tst_ClipRepository::insertStoresANewRow_data()
{
    QTest::addColumn<NewClip>("clip");
    QTest::addColumn<QString>("rail"); // empty: none
    QTest::addColumn<bool>("hasPinyin");

    NewClip plain = textClip(QStringLiteral("meet at the north gate"));
    plain.sourceBundle = QStringLiteral("org.example.Chat");
    plain.tags = QStringLiteral("work");
    QTest::newRow("plain text") << plain << "text" << false;
    QTest::newRow("link") << textClip(QStringLiteral("https://example.org/a?b=c")) << "link" << false;
    QTest::newRow("han text") << textClip(QStringLiteral("你好世界")) << "text" << true;

    // Contains Han characters, yet expects neither a rail nor pinyin: a sensitive clip gets
    // nothing derived from its text.
    NewClip masked = textClip(QStringLiteral("password 你好 hunter2"));
    masked.sensitive = true;
    masked.maskedPreview = QStringLiteral("password ••••••••");
    masked.guardRuleID = QStringLiteral("password-assignment");
    QTest::newRow("masked secret") << masked << "" << false;

    NewClip destructing = masked;
    destructing.expiresAt = at(1030);
    QTest::newRow("self-destructing secret") << destructing << "" << false;

    // The text looks like a link, but the kind decides: the clip goes to the image rail. Its hash
    // comes from the override instead of the content.
    NewClip image;
    image.kind = QStringLiteral("image");
    image.text = QStringLiteral("https://looks.like/a/link");
    image.imagePath = QStringLiteral("images/0000.bin");
    image.contentHashOverride = QStringLiteral("ab12");
    QTest::newRow("image") << image << "image" << false;

    // Has no text at all, so it gets the text rail but is expected in neither index.
    NewClip rich;
    rich.kind = QStringLiteral("rtf");
    rich.richBlob = QByteArray("{\\rtf1 hi}");
    QTest::newRow("rich data without text") << rich << "text" << false;

    // Long enough for the insert to widen the writer's page cache.
    QTest::newRow("long text") << textClip(QStringLiteral("notes for the team ").repeated(20000)) << "text" << false;
    // The closing "{}" follows the last comma, so the 345,000 or so characters are one well-formed
    // JSON array.
    QTest::newRow("long code") << textClip(u'[' + QStringLiteral("{\"id\": 1, \"ok\": true}, ").repeated(15000) + QStringLiteral("{}]"))
                               << "code" << false;
    // The secret stands behind 360,000 harmless characters, so the clip is both long and guarded
    // and must stay out of the indexes.
    NewClip longMasked = textClip(QStringLiteral("lorem ipsum ").repeated(30000) + QStringLiteral("password=hunter2"));
    longMasked.sensitive = true;
    longMasked.maskedPreview = QStringLiteral("lorem ipsum ••••");
    longMasked.guardRuleID = QStringLiteral("password-assignment");
    QTest::newRow("long masked secret") << longMasked << "" << false;
}

// A long text is stored first and indexed afterwards; then it is found by the words at
// its very end, through both indexes, and the writer's page cache is as small afterwards
// as before.
void tst_ClipRepository::longTextIsFoundByItsEnd()
{
    // The cache size is a setting of one connection, so it is asked through the writer; a pooled
    // read could answer for a different connection.
    const auto cacheSize = [&] {
        return db().pool().writeWithoutTransaction(
            [](Connection &db) { return db.fetchInt64(QStringLiteral("PRAGMA cache_size")); });
    };
    const std::optional<qint64> before = cacheSize();
    // About 840,000 characters of filler, with the two rare words only at the very end.
    const QString text = QStringLiteral("ordinary words again ").repeated(40000) + QStringLiteral("zanzibar quokka");
    const ClipRecord stored = repo().insert(textClip(text), at(1000), true);
    QCOMPARE(repo().record(*stored.id)->text, std::optional(text));
    // A table name cannot be a bound parameter, so it is put into the SQL text; the query is
    // bound. The rowid of an index entry is the clip's id.
    const auto matches = [&](const QString &table, const QString &query) {
        return db().pool().read([&](Connection &db) {
            return db.fetchAll(QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?").arg(table), {query},
                               [](const Row &row) { return row.int64(0); });
        });
    };
    QVERIFY(stored.awaitingIndex);
    QVERIFY(matches(QStringLiteral("clip_fts"), QStringLiteral("quokka")).isEmpty());
    // The result tells whether more rows are waiting, not whether one was indexed: the only
    // waiting row is done by this call, so it is false.
    QVERIFY(!repo().indexNextWaiting());
    QVERIFY(!repo().record(*stored.id)->awaitingIndex);
    QCOMPARE(matches(QStringLiteral("clip_fts"), QStringLiteral("quokka")), QList<qint64>{*stored.id});
    // The quoted phrase starts and ends inside words and crosses the space of "zanzibar quokka",
    // which a trigram index matches and a word index does not.
    QCOMPARE(matches(QStringLiteral("clip_tri"), QStringLiteral("\"zibar quo\"")), QList<qint64>{*stored.id});
    QCOMPARE(cacheSize(), before);
}

void tst_ClipRepository::waitingRowsAreIndexedNewestFirst()
{
    const QString words = QStringLiteral("ordinary words again ").repeated(5000);
    // At about 105,000 characters each, both texts are long enough to wait for indexing.
    const ClipRecord older = repo().insert(textClip(words + QStringLiteral("walrus")), at(1), true);
    const ClipRecord newer = repo().insert(textClip(words + QStringLiteral("quokka")), at(2), true);
    // One call indexes one row. True means the older clip is still waiting, and the next two
    // checks show that the newer one went first.
    QVERIFY(repo().indexNextWaiting());
    QVERIFY(repo().record(*older.id)->awaitingIndex);
    QVERIFY(!repo().record(*newer.id)->awaitingIndex);
    QCOMPARE(matchingRowIds(db().pool(), QStringLiteral("clip_fts"), QStringLiteral("quokka")), QList<qint64>{*newer.id});
    QVERIFY(!repo().indexNextWaiting());
    QCOMPARE(matchingRowIds(db().pool(), QStringLiteral("clip_fts"), QStringLiteral("walrus")), QList<qint64>{*older.id});
}

void tst_ClipRepository::aWaitingRowKeepsTheIndexesSound_data()
{
    // Names what happens to the large clip between its insert and its indexing; the test branches
    // on the string.
    QTest::addColumn<QString>("change");
    QTest::newRow("deleted") << QStringLiteral("deleted");
    QTest::newRow("cleared with most of the history") << QStringLiteral("cleared");
    QTest::newRow("copied again") << QStringLiteral("copied again");
    QTest::newRow("copied again, guarded") << QStringLiteral("guarded");
    QTest::newRow("guarded first, then copied plain") << QStringLiteral("unguarded");
}

// Whatever happens to a large text before its indexing (a 'delete' from an index of
// what it never held breaks that index), both indexes stay sound and, once the waiting
// rows are indexed, hold exactly the unguarded rows left.
void tst_ClipRepository::aWaitingRowKeepsTheIndexesSound()
{
    QFETCH(QString, change);
    const ClipRecord small = repo().insert(textClip(QStringLiteral("small walrus")), at(1), true);
    const NewClip large = textClip(QStringLiteral("ordinary words again ").repeated(5000) + QStringLiteral("quokka"));
    NewClip guarded = large;
    guarded.sensitive = true;
    // For "unguarded" the guarded copy comes first and starts out of the indexes; the later plain
    // copy of the same text must put it in line for indexing.
    const ClipRecord waiting = repo().insert(change == QLatin1String("unguarded") ? guarded : large, at(2), true);
    if (change == QLatin1String("deleted")) {
        QVERIFY(repo().deleteClip(*waiting.id));
    } else if (change == QLatin1String("cleared")) {
        // Pinning the small clip makes it the one that survives, so the clear removes exactly the
        // waiting one.
        repo().setPinned(*small.id, true);
        QCOMPARE(repo().clearAll(true), 1);
    } else if (change == QLatin1String("copied again")) {
        // The second copy merges into the row that is still waiting, and it must go on waiting.
        QVERIFY(repo().insert(large, at(3), true).awaitingIndex);
    } else if (change == QLatin1String("guarded")) {
        // The merged row turns sensitive while it waits, so it must be taken off the waiting list
        // and never be indexed.
        QVERIFY(repo().insert(guarded, at(3), true).sensitive);
    } else {
        QVERIFY(repo().insert(large, at(3), true).awaitingIndex);
    }
    // Checked before the waiting rows are indexed, because a wrong index 'delete' would already
    // have done its damage by now.
    for (const QString table : {QStringLiteral("clip_fts"), QStringLiteral("clip_tri")})
        checkIndexIntegrity(db().pool(), table);

    // Each call indexes one row; the call that returns false has dealt with the last of them.
    while (repo().indexNextWaiting()) {
    }
    // Hides the file-level ids() with one that takes a query and returns a set, since order is of
    // no interest here.
    const auto ids = [&](const QString &sql) {
        const QList<qint64> list = db().pool().read([&](Connection &c) {
            return c.fetchAll(sql, {}, [](const Row &row) { return row.int64(0); });
        });
        return QSet<qint64>(list.cbegin(), list.cend());
    };
    // The expectation is read from the table, so one check fits every kind of change: the small
    // clip alone, or both clips when the large one ends up unguarded.
    const QSet<qint64> unguarded = ids(QStringLiteral("SELECT id FROM clip WHERE sensitive = 0"));
    for (const QString table : {QStringLiteral("clip_fts"), QStringLiteral("clip_tri")}) {
        checkIndexIntegrity(db().pool(), table);
        QCOMPARE(indexedRowIds(db().pool(), table), unguarded);
    }
    // A deleted or guarded clip must not leave an entry behind in the waiting list either.
    QVERIFY(ids(QStringLiteral("SELECT id FROM clip_unindexed")).isEmpty());
}

void tst_ClipRepository::insertStoresANewRow()
{
    QFETCH(NewClip, clip);
    QFETCH(QString, rail);
    QFETCH(bool, hasPinyin);

    // Stored with deduplication on, in an empty database, so nothing can merge. The half second
    // shows that times keep their fraction.
    const ClipRecord stored = repo().insert(clip, at(1000.5), true);
    QVERIFY(stored.id);
    // insert() must return the row as stored, so that callers need not read it again.
    QCOMPARE(repo().record(*stored.id), stored);
    QCOMPARE(stored.createdAt, 1000.5);
    QCOMPARE(stored.lastUsedAt, 1000.5);
    QCOMPARE(stored.contentHash, clip.contentHash());
    QCOMPARE(stored.kind, clip.kind);
    QCOMPARE(stored.text, clip.text);
    QCOMPARE(stored.richBlob, clip.richBlob);
    QCOMPARE(stored.sourceBundle, clip.sourceBundle);
    QCOMPARE(stored.tags, clip.tags);
    QCOMPARE(stored.sensitive, clip.sensitive);
    QCOMPARE(stored.maskedPreview, clip.maskedPreview);
    QCOMPARE(stored.guardRule, clip.guardRuleID);
    QCOMPARE(stored.expiresAt.has_value(), clip.expiresAt.has_value());
    QVERIFY(!stored.pinned);
    // Pinyin and initials come together or not at all.
    QCOMPARE(stored.pinyin.has_value(), hasPinyin);
    QCOMPARE(stored.initials.has_value(), hasPinyin);
    QCOMPARE(railOf(db(), *stored.id), rail.isEmpty() ? std::nullopt : std::optional<QString>(rail));

    // A long text waits for its index; once indexed it is in both.
    const bool indexed = !clip.sensitive && clip.text;
    // Drains the waiting list first, so that short and long clips can share the checks below.
    while (repo().indexNextWaiting()) {
    }
    QCOMPARE(indexedRowIds(db().pool(), QStringLiteral("clip_fts")).contains(*stored.id), indexed);
    QCOMPARE(indexedRowIds(db().pool(), QStringLiteral("clip_tri")).contains(*stored.id), indexed);
}

namespace {

// The guard outcomes a copy can bring: none, preview and rule, the same with an expiry, or the
// sensitive mark alone.
enum class Copy { plain, masked, destructing, bareSensitive };

// Gives each outcome the same text, which is what makes two copies duplicates. The Han characters
// make pinyin appear or vanish with the guard outcome, and "walrus" and "token" are words to
// search for. The expiry is used for the destructing kind only.
NewClip copyOf(Copy copy, const QString &preview, const QString &rule, double expiry)
{
    NewClip clip = textClip(QStringLiteral("令牌 walrus token"));
    if (copy == Copy::plain)
        return clip;
    clip.sensitive = true;
    if (copy != Copy::bareSensitive) {
        clip.maskedPreview = preview;
        clip.guardRuleID = rule;
    }
    if (copy == Copy::destructing)
        clip.expiresAt = at(expiry);
    return clip;
}

} // namespace

void tst_ClipRepository::duplicateMergesByTheRules_data()
{
    // The outcomes travel as ints, which need no metatype of their own, and the test casts them
    // back to Copy.
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("storedPinned");
    QTest::addColumn<int>("incoming");
    QTest::addColumn<double>("incomingExpiry");
    QTest::addColumn<double>("copyTime");
    QTest::addColumn<bool>("sensitive");
    QTest::addColumn<double>("expiry"); // 0: none
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<double>("lastUsed");

    const int plain = int(Copy::plain), masked = int(Copy::masked), destructing = int(Copy::destructing),
              bare = int(Copy::bareSensitive);
    // The stored row was copied at 100; a self-destructing stored row expires at 300
    // with preview P1 and rule R1; a caught incoming copy brings P2 and R2. The row takes
    // the incoming copy's guard outcome; of two expiries the later stays.
    QTest::newRow("plain, again later") << plain << false << plain << 0.0 << 200.0 << false << 0.0 << "" << "" << 200.0;
    // Copied at 50 after 100: the last use stays at 100, since merging never moves it back.
    QTest::newRow("plain, again earlier") << plain << false << plain << 0.0 << 50.0 << false << 0.0 << "" << "" << 100.0;
    QTest::newRow("plain, then masked") << plain << false << masked << 0.0 << 200.0 << true << 0.0 << "P2" << "R2" << 200.0;
    QTest::newRow("plain, then self-destructing")
        << plain << false << destructing << 500.0 << 200.0 << true << 500.0 << "P2" << "R2" << 200.0;
    QTest::newRow("self-destructing, then later expiry")
        << destructing << false << destructing << 500.0 << 200.0 << true << 500.0 << "P2" << "R2" << 200.0;
    // The stored expiry of 300 beats the incoming 200, while preview and rule still come from the
    // incoming copy.
    QTest::newRow("self-destructing, then earlier expiry")
        << destructing << false << destructing << 200.0 << 200.0 << true << 300.0 << "P2" << "R2" << 200.0;
    QTest::newRow("masked, then self-destructing")
        << masked << false << destructing << 400.0 << 200.0 << true << 400.0 << "P2" << "R2" << 200.0;
    QTest::newRow("sensitive without preview, then self-destructing")
        << bare << false << destructing << 400.0 << 200.0 << true << 400.0 << "P2" << "R2" << 200.0;
    // The later expiry counts only when both copies have one. A masked copy without expiry removes
    // the stored 300.
    QTest::newRow("self-destructing, then masked: kept without countdown")
        << destructing << false << masked << 0.0 << 200.0 << true << 0.0 << "P2" << "R2" << 200.0;
    QTest::newRow("self-destructing, then plain: kept as plain")
        << destructing << false << plain << 0.0 << 200.0 << false << 0.0 << "" << "" << 200.0;
    QTest::newRow("masked, then plain") << masked << false << plain << 0.0 << 200.0 << false << 0.0 << "" << "" << 200.0;
    // The incoming copy has no preview or rule, so the stored P1 and R1 are cleared instead of
    // kept.
    QTest::newRow("masked, then sensitive without preview")
        << masked << false << bare << 0.0 << 200.0 << true << 0.0 << "" << "" << 200.0;
    QTest::newRow("pinned plain, again") << plain << true << plain << 0.0 << 200.0 << false << 0.0 << "" << "" << 200.0;
    QTest::newRow("pinned plain, then masked")
        << plain << true << masked << 0.0 << 200.0 << true << 0.0 << "P2" << "R2" << 200.0;
    // The pin survives a merge even when the guard outcome and the expiry do not.
    QTest::newRow("pinned self-destructing, then plain")
        << destructing << true << plain << 0.0 << 200.0 << false << 0.0 << "" << "" << 200.0;
}

void tst_ClipRepository::duplicateMergesByTheRules()
{
    QFETCH(int, stored);
    QFETCH(bool, storedPinned);
    QFETCH(int, incoming);
    QFETCH(double, incomingExpiry);
    QFETCH(double, copyTime);
    QFETCH(bool, sensitive);
    QFETCH(double, expiry);
    QFETCH(QString, preview);
    QFETCH(QString, rule);
    QFETCH(double, lastUsed);

    const ClipRecord first = repo().insert(copyOf(Copy(stored), "P1", "R1", 300), at(100), true);
    if (storedPinned)
        repo().setPinned(*first.id, true);
    // A bystander that shares the word "walrus" but not "token"; it shows whether a merge disturbs
    // index entries other than its own.
    const ClipRecord other = repo().insert(textClip(QStringLiteral("other walrus")), at(150), true);

    const ClipRecord merged = repo().insert(copyOf(Copy(incoming), "P2", "R2", incomingExpiry), at(copyTime), true);
    QCOMPARE(repo().count(), 2);
    // A duplicate keeps the first row's id, creation time, text and hash; only the use time and
    // the guard outcome may change.
    QCOMPARE(merged.id, first.id);
    QCOMPARE(repo().record(*first.id), merged);
    QCOMPARE(merged.createdAt, 100.0);
    QCOMPARE(merged.lastUsedAt, lastUsed);
    QCOMPARE(merged.text, first.text);
    QCOMPARE(merged.contentHash, first.contentHash);
    QCOMPARE(merged.pinned, storedPinned);
    QCOMPARE(merged.sensitive, sensitive);
    QCOMPARE(merged.expiresAt, expiry == 0 ? std::nullopt : std::optional<double>(expiry));
    QCOMPARE(merged.maskedPreview, preview.isEmpty() ? std::nullopt : std::optional<QString>(preview));
    QCOMPARE(merged.guardRule, rule.isEmpty() ? std::nullopt : std::optional<QString>(rule));
    // Both change with the guard: a row that turns sensitive loses its pinyin, and one that turns
    // plain gets it.
    QCOMPARE(merged.pinyin.has_value(), !sensitive);
    QCOMPARE(merged.initials.has_value(), !sensitive);
    QCOMPARE(railOf(db(), *first.id), sensitive ? std::nullopt : std::optional<QString>("text"));

    // Only the merged clip moves in or out of the indexes; the bystander is expected in both of
    // them whatever happens.
    const QSet<qint64> expectedIndexed = sensitive ? QSet<qint64>{*other.id} : QSet<qint64>{*first.id, *other.id};
    for (const QString &table : {QStringLiteral("clip_fts"), QStringLiteral("clip_tri")}) {
        QCOMPARE(indexedRowIds(db().pool(), table), expectedIndexed);
        // Searching for the words goes beyond counting row ids: "walrus" must find two clips or
        // one, and "token" must find the merged clip only while it is not sensitive.
        const QList<qint64> found = matchingRowIds(db().pool(), table, QStringLiteral("\"walrus\""));
        QCOMPARE(found.size(), expectedIndexed.size());
        QCOMPARE(matchingRowIds(db().pool(), table, QStringLiteral("\"token\"")).isEmpty(), sensitive);
        checkIndexIntegrity(db().pool(), table);
    }
}

// With deduplication off, the first copy keeps the plain content hash and later ones get "#" and a
// UUID appended, so that their hashes differ.
void tst_ClipRepository::withoutDeduplicationEveryCopyIsARow()
{
    const NewClip clip = textClip(QStringLiteral("same words"));
    const QString hash = clip.contentHash();
    const ClipRecord a = repo().insert(clip, at(100), false);
    const ClipRecord b = repo().insert(clip, at(200), false);
    const ClipRecord c = repo().insert(clip, at(300), false);
    QCOMPARE(repo().count(), 3);
    QCOMPARE(a.contentHash, hash);
    const QRegularExpression suffixed(QStringLiteral("^%1#[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").arg(hash));
    QVERIFY(suffixed.match(b.contentHash).hasMatch());
    QVERIFY(suffixed.match(c.contentHash).hasMatch());
    QVERIFY(b.contentHash != c.contentHash);

    // With deduplication on again, the match is by plain hash, so the copy joins the first row and
    // not the most recent one.
    const ClipRecord again = repo().insert(clip, at(400), true);
    QCOMPARE(again.id, a.id);
    QCOMPARE(repo().count(), 3);
}

void tst_ClipRepository::insertRollsBackWithTheCallersTransaction()
{
    repo().insert(textClip(QStringLiteral("kept")), at(100), true);
    // This overload of insert() works on the caller's connection and inside the caller's
    // transaction. One call merges into an existing clip and the other adds a new one, so the
    // throw has both an update and an insertion to undo.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, db().pool().write([&](Connection &c) {
        repo().insert(c, textClip(QStringLiteral("kept")), at(900), true);
        repo().insert(c, textClip(QStringLiteral("never stored")), at(900), true);
        throw std::runtime_error("the caller gave up");
    }));
    const QList<ClipRecord> records = repo().recentClips(10);
    QCOMPARE(records.size(), 1);
    // A merge that had survived would show 900 here.
    QCOMPARE(records.first().lastUsedAt, 100.0);
}

void tst_ClipRepository::listOrderIsPinnedThenLastUseThenId()
{
    // The pinned clip was used at 10 and still comes before B, used at 30. D and E share the time
    // 5, so the higher id, E, goes first.
    const qint64 a = storeRow(db(), {"A", 10, true});
    const qint64 b = storeRow(db(), {"B", 30});
    const qint64 c = storeRow(db(), {"C", 20});
    const qint64 d = storeRow(db(), {"D", 5});
    const qint64 e = storeRow(db(), {"E", 5});
    QCOMPARE(ids(repo().recentClips(10, 0)), (QList<qint64>{a, b, c, e, d}));
    // The second argument skips rows of the same order, pinned ones included; skipping all five
    // gives an empty list, not an error.
    QCOMPARE(ids(repo().recentClips(10, 1)), (QList<qint64>{b, c, e, d}));
    QCOMPARE(ids(repo().recentClips(2, 0)), (QList<qint64>{a, b}));
    QVERIFY(repo().recentClips(10, 5).isEmpty());
}

void tst_ClipRepository::recordAndCount()
{
    QCOMPARE(repo().count(), 0);
    QCOMPARE(repo().record(1), std::nullopt);
    const ClipRecord stored = repo().insert(textClip(QStringLiteral("one")), at(1), true);
    NewClip secret = textClip(QStringLiteral("two"));
    // Sensitive clips count like the others.
    secret.sensitive = true;
    repo().insert(secret, at(2), true);
    QCOMPARE(repo().count(), 2);
    QCOMPARE(repo().record(*stored.id), stored);
}

void tst_ClipRepository::listedRecordsHoldALongTextsHead_data()
{
    QTest::addColumn<QString>("text");
    // The cases are built from the limit itself, so they keep testing its edges when it changes.
    const qsizetype limit = ClipRecord::listedTextLimit;
    QTest::newRow("short") << QStringLiteral("a short clip\n");
    QTest::newRow("just at the limit") << QString(limit, u'x');
    QTest::newRow("one past the limit") << QString(limit + 1, u'x');
    // Two-byte, three-byte and four-byte characters (the last a surrogate pair), line feeds
    // and a line feed at the end: the head ends on a character, never inside one.
    QTest::newRow("long, wide characters and lines")
        << QStringLiteral("é漢\U0001F600 line\n").repeated(limit / 8 + 100) + QStringLiteral("the end\n");
    // The first emoji is the character at the limit and takes two UTF-16 units. Cutting by units
    // would keep half of it; cutting by characters keeps it whole.
    QTest::newRow("long, a surrogate pair across the cut")
        << QString(limit - 1, u'y') + QStringLiteral("\U0001F600\U0001F600 tail");
}

// The newest clips come as a list holding a long text only as its head, marked as cut
// with the whole text's size, both fetched and observed; the record by id holds it whole,
// and a short clip's listed record is its record.
void tst_ClipRepository::listedRecordsHoldALongTextsHead()
{
    QFETCH(QString, text);
    const ClipRecord stored = repo().insert(textClip(text), at(1), true);
    const std::optional<ClipRecord> whole = repo().record(*stored.id);
    QVERIFY(whole);
    QCOMPARE(whole->text, std::optional(text));
    QVERIFY(!whole->textIsPartial());

    // The limit counts code points, not UTF-16 units, so the test counts the same way. Each emoji
    // is one here and two in QString::size().
    const QList<uint> codePoints = text.toUcs4();
    const bool cut = codePoints.size() > ClipRecord::listedTextLimit;
    // Starts from the full record and changes only the text and its size note, so any other
    // difference between a listed and a full record fails the comparison.
    ClipRecord expected = *whole;
    if (cut) {
        const QList<uint> head = codePoints.first(ClipRecord::listedTextLimit);
        expected.text = QString::fromUcs4(reinterpret_cast<const char32_t *>(head.constData()), head.size());
        // The size note describes the whole text: characters, UTF-8 bytes, line feeds, CRLF pairs,
        // and whether it ends with a line feed.
        expected.wholeText = ClipRecord::WholeTextSize{codePoints.size(), text.toUtf8().size(), text.count(u'\n'),
                                                       text.count(QStringLiteral("\r\n")),
                                                       text.endsWith(u'\n')};
    }
    const QList<ClipRecord> listed = repo().recentClips(5, 0);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().textIsPartial(), cut);
    // Compared before the whole record so that a wrong cut shows up as two numbers instead of two
    // very long texts.
    QCOMPARE(listed.first().text->size(), expected.text->size());
    QCOMPARE(listed.first(), expected);

    // The observation must deliver the same cut records as a direct fetch.
    Observed observation(repo());
    QTRY_COMPARE_WITH_TIMEOUT(observation.lists.size(), 1, observationWaitMs);
    QCOMPARE(observation.lists.first(), QList<ClipRecord>{expected});
}

void tst_ClipRepository::cutRecordIsNeverWrittenBack()
{
    const QString text = QString(ClipRecord::listedTextLimit + 10, u'z');
    const ClipRecord stored = repo().insert(textClip(text), at(1), true);
    ClipRecord listed = repo().recentClips(1, 0).first();
    QVERIFY(listed.textIsPartial());
    listed.pinned = true;
    try {
        // Storing this record would replace the full text with its head, so the update throws even
        // though only the pin was changed.
        db().pool().write([&](Connection &db) { ClipRecordRow::update(db, listed); });
        QFAIL("a cut record was written back");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.code, SQLITE_MISUSE);
    }
    QCOMPARE(repo().record(*stored.id)->text, std::optional(text));
}

void tst_ClipRepository::markUsedStoresEvenAnEarlierTime()
{
    const ClipRecord stored = repo().insert(textClip(QStringLiteral("one")), at(500), true);
    // The time is stored as given, even when it is earlier. Merging a duplicate differs: there the
    // later time stays.
    repo().markUsed(*stored.id, at(200.25));
    QCOMPARE(repo().record(*stored.id)->lastUsedAt, 200.25);
    repo().markUsed(12345, at(1)); // no such row: nothing happens
}

void tst_ClipRepository::setPinned()
{
    const ClipRecord older = repo().insert(textClip(QStringLiteral("older")), at(1), true);
    const ClipRecord newer = repo().insert(textClip(QStringLiteral("newer")), at(2), true);
    // Pinning lifts the older clip above the newer one, and unpinning puts it back, so the use
    // times were left alone.
    repo().setPinned(*older.id, true);
    QCOMPARE(ids(repo().recentClips(10)), (QList<qint64>{*older.id, *newer.id}));
    repo().setPinned(*older.id, false);
    QCOMPARE(ids(repo().recentClips(10)), (QList<qint64>{*newer.id, *older.id}));
}

void tst_ClipRepository::extendExpiryNeverMovesEarlier_data()
{
    QTest::addColumn<double>("stored");  // 0: no expiry
    QTest::addColumn<double>("time");
    QTest::addColumn<bool>("result");
    QTest::addColumn<double>("expected"); // 0: no expiry

    // A clip without an expiry does not get one, and false reports that there was nothing to
    // extend.
    QTest::newRow("no expiry") << 0.0 << 400.0 << false << 0.0;
    // The result is true although nothing moves: it says that the clip has an expiry, not that the
    // expiry was changed.
    QTest::newRow("earlier time") << 500.0 << 400.0 << true << 500.0;
    QTest::newRow("later time") << 500.0 << 600.0 << true << 600.0;
}

void tst_ClipRepository::extendExpiryNeverMovesEarlier()
{
    QFETCH(double, stored);
    QFETCH(double, time);
    QFETCH(bool, result);
    QFETCH(double, expected);

    const qint64 id = storeRow(db(), {"x", 1, false, stored == 0 ? std::nullopt : std::optional<double>(stored)});
    QCOMPARE(repo().extendExpiry(id, at(time)), result);
    QCOMPARE(repo().record(id)->expiresAt, expected == 0 ? std::nullopt : std::optional<double>(expected));
    // An id with no row gives false instead of throwing.
    QCOMPARE(repo().extendExpiry(id + 1, at(time)), false);
}

void tst_ClipRepository::deletionsRemoveRowsAndTheirFiles_data()
{
    // Names the repository call to make; the test turns the string into that call, so one body
    // checks all of them.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("keepPinned");
    QTest::addColumn<QStringList>("remaining");

    // P1 pinned used at 5 from app.one, A used at 10 from app.one, B used at 20 from
    // app.two, C used at 30 from app.one, P2 pinned used at 25 without a source; the
    // time argument is 20.
    QTest::newRow("used since, all") << "usedSince" << false << QStringList{"A", "P1"};
    // The bounds meet without overlap at 20: B, used exactly then, goes with "used since" and
    // stays with "older".
    QTest::newRow("used since, keep pinned") << "usedSince" << true << QStringList{"A", "P1", "P2"};
    QTest::newRow("older, all") << "older" << false << QStringList{"B", "C", "P2"};
    QTest::newRow("older, keep pinned") << "older" << true << QStringList{"B", "C", "P1", "P2"};
    // P2 has no source, so a deletion by source never touches it, pinned or not.
    QTest::newRow("from source, all") << "fromSource" << false << QStringList{"B", "P2"};
    QTest::newRow("from source, keep pinned") << "fromSource" << true << QStringList{"B", "P1", "P2"};
    QTest::newRow("clear all") << "clearAll" << false << QStringList{};
    QTest::newRow("clear all, keep pinned") << "clearAll" << true << QStringList{"P1", "P2"};
}

void tst_ClipRepository::deletionsRemoveRowsAndTheirFiles()
{
    QFETCH(QString, operation);
    QFETCH(bool, keepPinned);
    QFETCH(QStringList, remaining);

    const QList<Row_> rows = {
        {"P1", 5, true, {}, QStringLiteral("app.one")},
        {"A", 10, false, {}, QStringLiteral("app.one")},
        {"B", 20, false, {}, QStringLiteral("app.two")},
        {"C", 30, false, {}, QStringLiteral("app.one")},
        {"P2", 25, true, {}, {}},
    };
    // Maps a clip's name to its image file, to look up afterwards which files should be gone.
    QMap<QString, QString> files;
    for (Row_ row : rows) {
        row.imagePath = writeImageFile(db(), row.name + QStringLiteral(".bin"), 10);
        files.insert(row.name, *row.imagePath);
        storeRow(db(), row);
    }

    // No operation returns -1, so a call that was skipped cannot pass for a count.
    qint64 deleted = -1;
    if (operation == QLatin1String("usedSince"))
        deleted = repo().deleteUsedSince(at(20), keepPinned);
    else if (operation == QLatin1String("older"))
        deleted = repo().deleteOlder(at(20), keepPinned);
    else if (operation == QLatin1String("fromSource"))
        deleted = repo().deleteFromSource(QStringLiteral("app.one"), keepPinned);
    else
        deleted = repo().clearAll(keepPinned);

    QCOMPARE(remainingNames(db()), remaining);
    // The count covers exactly the rows that are gone: "used since, all" leaves 2 of 5 and must
    // return 3.
    QCOMPARE(deleted, rows.size() - remaining.size());
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QCOMPARE(imageFileExists(db(), it.value()), remaining.contains(it.key()));
    // The index must shrink along with the table, or searches would still lead to deleted clips.
    QCOMPARE(indexedRowIds(db().pool(), QStringLiteral("clip_fts")).size(), remaining.size());
}

void tst_ClipRepository::deleteClip()
{
    const QString file = writeImageFile(db(), QStringLiteral("one.bin"), 10);
    const qint64 id = storeRow(db(), {"one", 1, false, {}, {}, file});
    QVERIFY(repo().deleteClip(id));
    QVERIFY(!imageFileExists(db(), file));
    // Deleting the same id again is no error; false says that there was no clip to delete.
    QVERIFY(!repo().deleteClip(id));
    QCOMPARE(repo().count(), 0);
}

void tst_ClipRepository::purgeExpiredIgnoresPinning()
{
    // Expiry is compared strictly: at time 100 a clip expiring at 100 stays and one expiring at 99
    // goes, even if pinned. A clip without an expiry is left alone.
    storeRow(db(), {"expires now", 1, false, 100.0});
    storeRow(db(), {"expired pinned", 1, true, 99.0});
    const QString file = writeImageFile(db(), QStringLiteral("gone.bin"), 10);
    storeRow(db(), {"expired", 1, false, 99.0, {}, file});
    storeRow(db(), {"never expires", 1, true});
    QCOMPARE(repo().purgeExpired(at(100)), 2);
    QCOMPARE(remainingNames(db()), (QStringList{"expires now", "never expires"}));
    QVERIFY(!imageFileExists(db(), file));
}

void tst_ClipRepository::trimHistoryKeepsNewestUnpinned_data()
{
    QTest::addColumn<qint64>("keep");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("keep 2") << qint64(2) << QStringList{"P", "used 2", "used 3"};
    QTest::newRow("keep 3") << qint64(3) << QStringList{"P", "used 1", "used 2", "used 3"};
    // Pinned clips are outside the number to keep, so 0 still leaves P. A negative number behaves
    // like 0.
    QTest::newRow("keep 0") << qint64(0) << QStringList{"P"};
    QTest::newRow("keep -5") << qint64(-5) << QStringList{"P"};
}

void tst_ClipRepository::trimHistoryKeepsNewestUnpinned()
{
    QFETCH(qint64, keep);
    QFETCH(QStringList, remaining);
    const QString file = writeImageFile(db(), QStringLiteral("first.bin"), 10);
    storeRow(db(), {"P", 0, true});
    // Only the oldest unpinned clip has a file, so the file's fate shows whether trimming cleans
    // up after the rows it removes.
    storeRow(db(), {"used 1", 1, false, {}, {}, file});
    storeRow(db(), {"used 2", 2});
    storeRow(db(), {"used 3", 3});
    QCOMPARE(repo().trimHistory(keep), 4 - remaining.size());
    QCOMPARE(remainingNames(db()), remaining);
    QCOMPARE(imageFileExists(db(), file), remaining.contains("used 1"));
}

void tst_ClipRepository::imageLimitDeletesLeastRecentlyUsed_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("orphanBytes");
    QTest::addColumn<bool>("firstPinned");
    QTest::addColumn<QStringList>("remaining");

    // Three image files of 10 bytes, used at 1, 2 and 3.
    QTest::newRow("limit 15") << qint64(15) << qint64(0) << false << QStringList{"used 3"};
    // A total equal to the limit is within it. With a limit of 15 the 30 bytes drop to 20 and then
    // to 10, which takes two deletions.
    QTest::newRow("limit 30") << qint64(30) << qint64(0) << false << QStringList{"used 1", "used 2", "used 3"};
    // The orphan raises the total to 40 bytes. Removing the first two images brings it to 20,
    // under 25, and the orphan stays because no clip row leads to it.
    QTest::newRow("orphan file counts, stays") << qint64(25) << qint64(10) << false << QStringList{"used 3"};
    // The pinned image stays although its 10 bytes alone exceed the limit of 0; the limit gives
    // way to the pin.
    QTest::newRow("pinned image stays") << qint64(0) << qint64(0) << true << QStringList{"used 1"};
}

void tst_ClipRepository::imageLimitDeletesLeastRecentlyUsed()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, orphanBytes);
    QFETCH(bool, firstPinned);
    QFETCH(QStringList, remaining);

    QStringList files;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("used %1").arg(i);
        files.append(writeImageFile(db(), QStringLiteral("%1.bin").arg(i), 10));
        storeRow(db(), {name, double(i), i == 1 && firstPinned, {}, {}, files.last()});
    }
    const QString orphan = orphanBytes > 0 ? writeImageFile(db(), QStringLiteral("orphan.bin"), orphanBytes) : QString();

    QCOMPARE(repo().enforceImageLimit(limit), 3 - remaining.size());
    QCOMPARE(remainingNames(db()), remaining);
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(imageFileExists(db(), files.at(i - 1)), remaining.contains(QStringLiteral("used %1").arg(i)));
    if (!orphan.isEmpty())
        QVERIFY(imageFileExists(db(), orphan));
}

void tst_ClipRepository::imageLimitDeletesInBatches()
{
    QStringList files;
    QList<qint64> expectedOrder;
    // One transaction for all 450 rows, before the watch exists, so that none of these inserts
    // counts as a commit of the deletion.
    db().pool().write([&](Connection &c) {
        for (int i = 0; i < 450; ++i) {
            files.append(writeImageFile(db(), QStringLiteral("%1.bin").arg(i), 1));
            // Use times run backwards, so least recently used is not lowest id.
            c.execute(QStringLiteral("INSERT INTO clip (created_at, last_used_at, kind, image_path, content_hash) "
                                     "VALUES (1, ?, 'image', ?, ?)"),
                      {double(1000 - i), files.last(), QStringLiteral("h%1").arg(i)});
            // The last row inserted has the earliest use time, 1000 - 449 = 551, so prepending
            // builds the list from least to most recently used.
            expectedOrder.prepend(c.lastInsertRowId());
        }
    });
    // Its use time of 0 makes it the first candidate by age, so it shows that pinned clips are
    // skipped and not merely reached last.
    storeRow(db(), {"kept pinned", 0, true, {}, {}, writeImageFile(db(), QStringLiteral("pinned.bin"), 1)});

    // The result is copied out and the watch ends with its block, before the checks begin.
    QList<QList<qint64>> batches;
    {
        DeletionWatch watch(db(), {});
        QCOMPARE(repo().enforceImageLimit(0), 450);
        batches = watch.batches();
    }
    // Each transaction deletes the next ids in least-recently-used order (in any order
    // within the transaction).
    auto sorted = [](QList<qint64> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    // At most 200 clips go per transaction, so 450 take three: 200, 200 and 50.
    QCOMPARE(batches.size(), 3);
    QCOMPARE(sorted(batches.at(0)), sorted(expectedOrder.mid(0, 200)));
    QCOMPARE(sorted(batches.at(1)), sorted(expectedOrder.mid(200, 200)));
    QCOMPARE(sorted(batches.at(2)), sorted(expectedOrder.mid(400, 50)));
    QCOMPARE(remainingNames(db()), QStringList{"kept pinned"});
    for (const QString &file : files)
        QVERIFY(!imageFileExists(db(), file));
}

void tst_ClipRepository::filesGoOnlyAfterTheCommit()
{
    const QString first = writeImageFile(db(), QStringLiteral("a.bin"), 10);
    const QString second = writeImageFile(db(), QStringLiteral("b.bin"), 10);
    storeRow(db(), {"a", 1, false, {}, {}, first});
    storeRow(db(), {"b", 2, false, {}, {}, second});

    // Created after the rows are stored, so the first commit it sees is the deletion's own.
    DeletionWatch watch(db(), {first, second});
    QCOMPARE(repo().clearAll(false), 2);
    QCOMPARE(watch.batches().size(), 1);
    // Both files were still there when the deleting transaction committed.
    QVERIFY(!watch.filesPresentAtCommits().isEmpty());
    // The first commit is the one that matters: the files may go only after it, because a rollback
    // could bring back the rows but not the files.
    QCOMPARE(watch.filesPresentAtCommits().first(), 2);
    QVERIFY(!imageFileExists(db(), first));
    QVERIFY(!imageFileExists(db(), second));
}

void tst_ClipRepository::failedDeletionKeepsRowsAndFiles()
{
    const QString file = writeImageFile(db(), QStringLiteral("kept.bin"), 10);
    // One row that every call below would delete: it is expired at 100, unpinned, and an image
    // over a limit of 0.
    const qint64 id = storeRow(db(), {"kept", 1, false, 0.5, {}, file});
    refuseClearing(db());

    QVERIFY_THROWS_EXCEPTION(DatabaseError, repo().deleteClip(id));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, repo().purgeExpired(at(100)));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, repo().trimHistory(0));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, repo().enforceImageLimit(0));
    QCOMPARE(remainingNames(db()), QStringList{"kept"});
    QVERIFY(imageFileExists(db(), file));
}

// Whatever stops the erasing of the deleted rows, the deletion stands: no read shows
// them, a new copy of the same text is a new clip, and the rows and their files go once
// erasing works again.
void tst_ClipRepository::deletionStandsWhenItsErasingFails_data()
{
    // The column holds the deletion itself as a function, so one test body can check that each way
    // of deleting stands.
    QTest::addColumn<std::function<qint64(const ClipRepository &)>>("deletion");
    QTest::newRow("clear all") << std::function([](const ClipRepository &r) { return r.clearAll(true); });
    // The secret was used at 10 and so falls within "since 5"; the clip used at 1 is pinned and
    // also too old.
    QTest::newRow("last hour") << std::function([](const ClipRepository &r) { return r.deleteUsedSince(at(5), true); });
    QTest::newRow("from app") << std::function(
        [](const ClipRepository &r) { return r.deleteFromSource(QStringLiteral("org.example.leaky"), true); });
    // The cast makes the lambda return qint64 instead of bool. The function's type is deduced from
    // the lambda and has to equal the column's type exactly.
    QTest::newRow("one clip") << std::function([](const ClipRepository &r) {
        // Skipping one clip passes over the pinned one, which is listed first, and reaches the
        // secret.
        return qint64(r.deleteClip(r.recentClips(1, 1).first().id.value()));
    });
}

void tst_ClipRepository::deletionStandsWhenItsErasingFails()
{
    QFETCH(std::function<qint64(const ClipRepository &)>, deletion);
    NewClip pinnedClip = textClip(QStringLiteral("pinned notes"));
    const ClipRecord pinned = repo().insert(pinnedClip, at(1), true);
    repo().setPinned(*pinned.id, true);
    NewClip secretClip = textClip(QStringLiteral("hunter2 password"));
    secretClip.sourceBundle = QStringLiteral("org.example.leaky");
    const QString file = writeImageFile(db(), QStringLiteral("secret.bin"), 10);
    secretClip.imagePath = file;
    const ClipRecord secret = repo().insert(secretClip, at(10), true);

    // Planted after the rows are stored and before the deletion, so that only the erasing step
    // runs into it.
    const std::function<void()> allowErasing = refuseErasing(db());
    // Qt Test fails the test if this warning does not come, so the line also checks that the
    // failed erasing is reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("deleted clips not erased yet")));
    // The deletion returns its count and does not throw, although its second step has failed.
    QCOMPARE(deletion(repo()), 1);

    // The row is still in the table here, so each way of reading has to leave it out: list, lookup
    // by id, count, category counts and counts by app.
    QCOMPARE(ids(repo().recentClips(10, 0)), QList<qint64>{*pinned.id});
    QVERIFY(!repo().record(*secret.id));
    QCOMPARE(repo().count(), 1);
    QCOMPARE(repo().categoryCounts().all, 1);
    QVERIFY(repo().countsBySourceApp().isEmpty());
    // The file stays with its row until the row is erased.
    QVERIFY(imageFileExists(db(), file));

    allowErasing();
    // Does the step that failed before and returns how many rows it erased. The image file goes
    // with them.
    QCOMPARE(repo().eraseCleared(), 1);
    QVERIFY(!imageFileExists(db(), file));
    // Counts the table directly, because repo().count() already left the deleted row out while it
    // was still there.
    QCOMPARE(db().pool().read([](Connection &c) { return c.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip")); }),
             1);
    QCOMPARE(repo().eraseCleared(), 0);
    // Copied again, the text is a clip of its own again.
    const ClipRecord again = repo().insert(textClip(QStringLiteral("hunter2 password")), at(20), true);
    // The new copy is listed as a separate clip after the pinned one.
    QCOMPARE(ids(repo().recentClips(10, 0)), (QList<qint64>{*pinned.id, *again.id}));
}

// Once a clear and its checkpoint are done, no page of the history file holds what it
// cleared: the pages it freed are overwritten and the log is copied in and truncated.
void tst_ClipRepository::clearedTextLeavesTheFile()
{
    const ClipRecord pinned = repo().insert(textClip(QStringLiteral("kept notes")), at(1), true);
    repo().setPinned(*pinned.id, true);
    // Makes 59 clips that grow from 160 to 5,400 characters, so that what is cleared is spread
    // over many pages.
    for (int i = 2; i <= 60; ++i)
        repo().insert(textClip(QStringLiteral("needle%1 ").arg(i).repeated(10 * i)), at(i), true);
    QCOMPARE(repo().clearAll(true), 59);
    // The log's background copy may hold up the truncating checkpoint for a moment; it is
    // owed until then.
    QTRY_VERIFY(db().deletionCheckpoint().settle());
    // With the log empty, the main file is the whole database and searching it alone is enough.
    QCOMPARE(m_fixture->walSize(), 0);

    QFile file(db().path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file is encrypted, so a search in its raw bytes would find nothing either way. The pages
    // are decrypted first with the page codec.
    SqlCipherPageCodec codec;
    SqlCipherPageCodec::Key key;
    key.fill(0x5a);
    SqlCipherPageCodec::Salt salt;
    // The key setup needs the salt, which is read from the first bytes of the file.
    std::copy_n(bytes.constData(), salt.size(), salt.begin());
    QVERIFY(codec.setKey(key, salt));
    QByteArray plain;
    for (qsizetype offset = 0; offset < bytes.size(); offset += SqlCipherPageCodec::pageSize) {
        QByteArray page = bytes.mid(offset, SqlCipherPageCodec::pageSize);
        // Pages are numbered from 1, so the page at offset 0 is page 1.
        QVERIFY(codec.decryptPage(std::uint32_t(offset / SqlCipherPageCodec::pageSize + 1),
                                  reinterpret_cast<unsigned char *>(page.data())));
        plain += page;
    }
    // Finding the kept text proves that decryption worked; without it, the missing "needle" below
    // would prove nothing.
    QVERIFY(plain.contains("kept notes"));
    QVERIFY(!plain.contains("needle"));
}

void tst_ClipRepository::categoryCounts()
{
    // An empty history gives zeros, not an error.
    QCOMPARE(repo().categoryCounts(), ClipCategoryCounts{});

    repo().insert(textClip(QStringLiteral("plain words here")), at(1), true);
    repo().insert(textClip(QStringLiteral("https://example.org/")), at(2), true);
    repo().insert(textClip(QStringLiteral("{\"a\": 1}")), at(3), true);
    NewClip image;
    image.kind = QStringLiteral("image");
    image.contentHashOverride = QStringLiteral("img");
    repo().insert(image, at(4), true);
    NewClip files;
    files.kind = QStringLiteral("files");
    files.text = QStringLiteral("a.txt");
    repo().insert(files, at(5), true);
    NewClip masked = textClip(QStringLiteral("secret one"));
    masked.sensitive = true;
    masked.maskedPreview = QStringLiteral("sec•••");
    repo().insert(masked, at(6), true);
    NewClip bare = textClip(QStringLiteral("secret two"));
    // Has no preview and still counts as guarded, like the masked clip before it.
    bare.sensitive = true;
    repo().insert(bare, at(7), true);
    // A row without a rail and one with a rail that is not ours count in `all` only.
    storeRow(db(), {"no rail", 8});
    // 'Text' differs from a known rail in letter case only, and the match is exact, so the text
    // count stays at 1.
    const qint64 oddRail = storeRow(db(), {"odd rail", 9});
    db().pool().write([&](Connection &c) {
        c.execute(QStringLiteral("UPDATE clip SET rail = 'Text' WHERE id = ?"), {oddRail});
    });

    ClipCategoryCounts expected;
    // Five clips with a rail, two guarded ones and two rows without a usable rail. The single
    // counts add up to 7, so `all` cannot be computed from them.
    expected.all = 9;
    expected.guarded = 2;
    expected.text = 1;
    expected.link = 1;
    expected.code = 1;
    expected.image = 1;
    expected.file = 1;
    QCOMPARE(repo().categoryCounts(), expected);
}

void tst_ClipRepository::countsBySourceApp()
{
    QCOMPARE(repo().countsBySourceApp(), QList<SourceAppCount>{});
    int n = 0;
    // The running number gives each row a name of its own, which also keeps the content hashes
    // apart.
    auto add = [&](std::optional<QString> source) { storeRow(db(), {QStringLiteral("clip %1").arg(++n), 1, false, {}, source}); };
    for (int i = 0; i < 3; ++i) {
        // Stored before org.a.App, so the expected order cannot come from insertion: higher counts
        // go first and equal counts are sorted by source.
        add(QStringLiteral("org.b.App"));
        add(QStringLiteral("org.a.App"));
    }
    add(QStringLiteral("org.c.App"));
    // A clip without a source is in no group, not even one with an empty name.
    add(std::nullopt);
    QCOMPARE(repo().countsBySourceApp(), (QList<SourceAppCount>{{"org.a.App", 3}, {"org.b.App", 3}, {"org.c.App", 1}}));
}

void tst_ClipRepository::hostileSourceIsStoredAndMatchedLiterally()
{
    // Mixes quotes and a statement, which would break SQL pasted together as text, with the
    // wildcards of LIKE and GLOB, which would match too much in a pattern comparison.
    const QString hostile = QStringLiteral("x'); DROP TABLE clip; --\"%_*\\");
    NewClip clip = textClip(QStringLiteral("from a hostile window"));
    clip.sourceBundle = hostile;
    const ClipRecord stored = repo().insert(clip, at(1), true);
    NewClip lookalike = textClip(QStringLiteral("from a lookalike"));
    // The same string without its last two characters; it must survive a deletion aimed at the
    // full one.
    lookalike.sourceBundle = QStringLiteral("x'); DROP TABLE clip; --\"%_");
    repo().insert(lookalike, at(2), true);
    NewClip plain = textClip(QStringLiteral("from x"));
    plain.sourceBundle = QStringLiteral("x");
    repo().insert(plain, at(3), true);

    QCOMPARE(repo().record(*stored.id)->sourceBundle, hostile);
    QVERIFY(repo().countsBySourceApp().contains(SourceAppCount{hostile, 1}));
    QCOMPARE(repo().deleteFromSource(hostile, false), 1);
    QCOMPARE(repo().count(), 2);
    // As a LIKE pattern "%" would match both remaining sources; compared literally it matches
    // neither.
    QCOMPARE(repo().deleteFromSource(QStringLiteral("%"), false), 0);
    QCOMPARE(repo().count(), 2);
}

void tst_ClipRepository::observationSeesEachCommittedChangeOnce()
{
    const ClipRecord pinned = repo().insert(textClip(QStringLiteral("pinned")), at(1), true);
    repo().setPinned(*pinned.id, true);
    const ClipRecord older = repo().insert(textClip(QStringLiteral("older")), at(2), true);

    Observed observation(repo());
    const QList<QList<ClipRecord>> &lists = observation.lists;
    // The first list comes without any change and shows the current state. Waiting for it keeps
    // the later list numbers predictable.
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, observationWaitMs);
    QCOMPARE(ids(lists.at(0)), (QList<qint64>{*pinned.id, *older.id}));

    const ClipRecord added = repo().insert(textClip(QStringLiteral("new")), at(3), true);
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 2, observationWaitMs);
    QCOMPARE(ids(lists.at(1)), (QList<qint64>{*pinned.id, *added.id, *older.id}));

    // Three commits in a row while no event is processed: one list per commit at most
    // (the commits made before the reader starts a fetch are all in that fetch), the
    // last showing all three.
    repo().markUsed(*older.id, at(10));
    const ClipRecord newest = repo().insert(textClip(QStringLiteral("newest")), at(11), true);
    repo().deleteClip(*added.id);
    // Waits for the content and not for a number of lists, since commits close together may share
    // one list.
    QTRY_COMPARE_WITH_TIMEOUT(ids(lists.last()), (QList<qint64>{*pinned.id, *newest.id, *older.id}), observationWaitMs);
    // Comes after the burst, so the arrival of this clip in a list means that the burst's lists
    // are complete.
    const ClipRecord marker = repo().insert(textClip(QStringLiteral("marker")), at(12), true);
    QTRY_VERIFY_WITH_TIMEOUT(ids(lists.last()).contains(*marker.id), observationWaitMs);
    // Lists come in commit order: every list between the second and the marker's is the burst's.
    // The deletion commits twice: the clip leaves the list, then its row is erased.
    const qsizetype burstLists = lists.size() - 3;
    // Subtracts the first list, the second and the marker's. One to four remain: one each for the
    // use and the insert at most, and two for the deletion.
    QVERIFY2(burstLists >= 1 && burstLists <= 4, qPrintable(QString::number(burstLists)));
    // The marker came in a single list; a second one with it would make the count above wrong.
    QVERIFY(!ids(lists.at(lists.size() - 2)).contains(*marker.id));
    QCOMPARE(ids(lists.last()).first(), *pinned.id);
    QCOMPARE(ids(lists.last()).at(1), *marker.id);
    QVERIFY(!observation.offMainThread);
    QVERIFY(observation.handle.isActive());
}

void tst_ClipRepository::observationIgnoresOtherTables()
{
    Observed observation(repo());
    const QList<QList<ClipRecord>> &lists = observation.lists;
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, observationWaitMs);

    // Both writes are real commits in the same database file, but to tables that the observed list
    // does not read.
    db().pool().write([](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO guard_log (at, rule, source_bundle) VALUES (1, 'concealed', NULL)"));
    });
    db().pool().write([](Connection &c) {
        c.execute(QStringLiteral("INSERT INTO meta (key, value) VALUES ('excluded_apps_seeded', '1')"));
    });
    const ClipRecord marker = repo().insert(textClip(QStringLiteral("marker")), at(1), true);
    // Lists arrive in commit order: had the other writes counted, they would come first.
    QTRY_VERIFY_WITH_TIMEOUT(!lists.isEmpty() && ids(lists.last()).contains(*marker.id), observationWaitMs);
    // The first list and the marker's, with nothing between them for the two other writes.
    QCOMPARE(lists.size(), 2);
}

void tst_ClipRepository::observationStopsWithItsHandle()
{
    Observed observation(repo());
    QTRY_COMPARE_WITH_TIMEOUT(observation.lists.size(), 1, observationWaitMs);
    // Cancelled while the object that collects the lists is still alive, so a late delivery would
    // be seen.
    observation.handle.cancel();
    QVERIFY(!observation.handle.isActive());

    repo().insert(textClip(QStringLiteral("unseen")), at(1), true);
    // A second observation as a barrier: once it has its list, the first would have too.
    auto barrier = std::make_unique<Observed>(repo());
    QTRY_COMPARE_WITH_TIMEOUT(barrier->lists.size(), 1, observationWaitMs);
    QCOMPARE(observation.lists.size(), 1);

    // Gone with its context: nothing more is delivered to it.
    barrier.reset();
    // The collecting object is gone here; delivering this change to it would touch freed memory,
    // and processing events gives such a delivery the chance to happen.
    repo().insert(textClip(QStringLiteral("also unseen")), at(2), true);
    QCoreApplication::processEvents();
}

void tst_ClipRepository::observationEndsWithAFailedFetch()
{
    Observed observation(repo());
    QTRY_COMPARE_WITH_TIMEOUT(observation.lists.size(), 1, observationWaitMs);

    // A row whose creation time is not a number cannot be read as a record.
    db().pool().write([](Connection &c) {
        // SQLite stores the text despite the column's purpose, so the insert succeeds and the
        // failure comes when the observation reads the row.
        c.execute(QStringLiteral("INSERT INTO clip (created_at, last_used_at, kind, content_hash) "
                                 "VALUES ('not a time', 5, 'text', 'h')"));
    });
    QTRY_COMPARE_WITH_TIMEOUT(observation.errors.size(), 1, observationWaitMs);
    // Runs whatever is still queued, so that a second error or a late list would show in the next
    // checks.
    QCoreApplication::processEvents();
    QCOMPARE(observation.errors.size(), 1);
    QCOMPARE(observation.lists.size(), 1);
    // A failed fetch is final: the observation reports it once and ends by itself instead of
    // trying again at the next change.
    QVERIFY(!observation.handle.isActive());
    QCOMPARE(observation.errors.first().primaryCode(), SQLITE_MISMATCH);
}

void tst_ClipRepository::deletionTruncatesTheLog()
{
    const ClipRecord stored = repo().insert(textClip(QStringLiteral("soon deleted")), at(1), true);
    // There is something in the log to truncate; without this the size of 0 below would prove
    // nothing.
    QVERIFY(m_fixture->walSize() > 0);
    QVERIFY(repo().deleteClip(*stored.id));
    // Checked at once, without waiting: when no reader is in the way, the deletion finishes its
    // checkpoint before it returns.
    QCOMPARE(m_fixture->walSize(), 0);
    QVERIFY(!db().deletionCheckpoint().isOwed());
}

// A reader still using the log keeps the checkpoint from finishing: the deletion still
// succeeds, the checkpoint is owed, and the next write settles it, whoever makes it
// (here an insert in the caller's own transaction, as capture stores a copy).
void tst_ClipRepository::blockedCheckpointIsOwedAndRetried()
{
    const ClipRecord doomed = repo().insert(textClip(QStringLiteral("soon deleted")), at(1), true);
    const ClipRecord other = repo().insert(textClip(QStringLiteral("stays")), at(2), true);

    // A pool of its own on the same database, so its reads are independent of the repository's
    // connections.
    auto reader = m_fixture->openRawPool();
    reader->read([&](Connection &c) {
        // The query comes first because SQLite fixes what a read transaction sees at its first
        // read. From here the reader holds on to the log.
        QCOMPARE(*c.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip")), qint64(2));
        QVERIFY(repo().deleteClip(*doomed.id));
        QVERIFY(db().deletionCheckpoint().isOwed());
        QVERIFY(m_fixture->walSize() > 0);
        // Still blocked: a write neither finishes it nor reports it done.
        repo().markUsed(*other.id, at(3));
        QVERIFY(db().deletionCheckpoint().isOwed());
    });
    // The end of the reader settles nothing by itself; the debt remains until the next write.
    QVERIFY(db().deletionCheckpoint().isOwed());
    QVERIFY(m_fixture->walSize() > 0);

    // The insert runs on the caller's connection, so settling hangs on the pool's write and not on
    // a particular repository method.
    db().pool().write([&](Connection &c) { repo().insert(c, textClip(QStringLiteral("captured")), at(4), true); });
    QVERIFY(!db().deletionCheckpoint().isOwed());
    QCOMPARE(m_fixture->walSize(), 0);
}


// A clear empties both full-text indexes and indexes the kept clips again; afterwards
// the indexes agree with the table and follow later inserts and deletions as before.
void tst_ClipRepository::clearKeepsTheIndexesOfThePinnedClipsWorking()
{
    // Lists each schema entry with its SQL, to be compared before and after the clear. The SQL is
    // NULL for indexes that SQLite makes by itself, hence the optional read.
    const auto schema = [this] {
        return db().pool().read([](Connection &db) {
            return db.fetchAll(QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY name"), {},
                               [](const Row &row) { return row.text(0) + u'|' + row.optionalText(1).value_or(QString()); });
        });
    };
    const QStringList schemaBefore = schema();
    // Shares the word "alpha" with a clip that is cleared, so the two overlap in the indexes.
    const qint64 kept = storeRow(db(), {"alpha kept", 1, true});
    storeRow(db(), {"alpha gone", 2});
    storeRow(db(), {"beta gone", 3});
    QCOMPARE(repo().clearAll(true), 2);

    // Whatever the clear does to empty the indexes, it must leave tables and triggers defined
    // exactly as before.
    QCOMPARE(schema(), schemaBefore);
    QCOMPARE(indexedRowIds(db().pool(), QStringLiteral("clip_fts")), QSet<qint64>{kept});
    QCOMPARE(indexedRowIds(db().pool(), QStringLiteral("clip_tri")), QSet<qint64>{kept});
    db().pool().write([](Connection &db) {
        // A command to the full-text index, not a row: it compares the index with its content and
        // fails the statement on a mismatch.
        db.execute(QStringLiteral("INSERT INTO clip_fts(clip_fts) VALUES ('integrity-check')"));
        db.execute(QStringLiteral("INSERT INTO clip_tri(clip_tri) VALUES ('integrity-check')"));
    });

    // Inserted after the clear, to show that new rows still reach the indexes that were emptied
    // and filled again.
    const qint64 later = storeRow(db(), {"alpha later", 4});
    QCOMPARE(indexedRowIds(db().pool(), QStringLiteral("clip_tri")), (QSet<qint64>{kept, later}));
    // Takes out the clip that was indexed again during the clear; this works only if that entry
    // matches its row.
    QVERIFY(repo().deleteClip(kept));
    QCOMPARE(indexedRowIds(db().pool(), QStringLiteral("clip_fts")), QSet<qint64>{later});
    QCOMPARE(indexedRowIds(db().pool(), QStringLiteral("clip_tri")), QSet<qint64>{later});
}

// Starts a QCoreApplication without a GUI. The observation tests need it, since their lists are
// delivered through its event loop.
QTEST_GUILESS_MAIN(tst_ClipRepository)
#include "tst_ClipRepository.moc"
