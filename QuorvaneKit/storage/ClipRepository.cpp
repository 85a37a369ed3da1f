#include "storage/ClipRepository.h"

#include "storage/ClipRecordRow.h"
#include "storage/ClipSchema.h"
#include "platform/Clock.h"
#include "text/PinyinIndexer.h"
#include "storage/ClipDatabase.h"
#include "records/ClipRail.h"
#include "storage/DeletionCheckpoint.h"
#include "storage/EncryptedImageStore.h"
#include "storage/database/Connection.h"
#include "records/DatabaseError.h"
#include "storage/database/DatabasePool.h"
#include "storage/database/Row.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcRepository, "app.quorvane.Quorvane.Kit.clip-database")

double seconds(const QDateTime &time)
{
    return double(time.toMSecsSinceEpoch()) / 1000.0;
}

const QString &recordColumns()
{
    static const QString columns = ClipRecordRow::columnNames().join(QStringLiteral(", "));
    return columns;
}

QString notCleared()
{
    return QLatin1String(ClipSchema::notCleared);
}

const QString &listOrder()
{
    static const QString order = QStringLiteral(" ORDER BY pinned DESC, last_used_at DESC, id DESC");
    return order;
}

// The columns of a listed record: a long text only as its head, with the whole text's
// size, so that neither the list nor the sort that orders it holds a large copy.
const QString &listedColumns()
{
    static const QString columns = [] {
        QStringList names = ClipRecordRow::columnNames();
        names.replace(names.indexOf(QStringLiteral("text")),
                      QStringLiteral("substr(text, 1, %1) AS text").arg(ClipRecord::listedTextLimit));
        names << QStringLiteral("%1(text, %2) AS whole_text_size")
                     .arg(QLatin1StringView(ClipSchema::wholeTextSizeFunction))
                     .arg(ClipRecord::listedTextLimit);
        // Read here, the waiting rows make their indexing a change of the list: an open
        // query runs again once a large copy can be found.
        names << QStringLiteral("(%1) AS awaiting_index").arg(QLatin1StringView(ClipSchema::awaitingIndex));
        return names.join(QStringLiteral(", "));
    }();
    return columns;
}

QList<ClipRecord> fetchRecent(Connection &db, qint64 limit, qint64 offset)
{
    static const QString sql = QStringLiteral("SELECT %1 FROM clip WHERE %2").arg(listedColumns(), notCleared())
        + listOrder() + QStringLiteral(" LIMIT ? OFFSET ?");
    return db.fetchAll(sql, {limit, offset}, [](const Row &row) { return ClipRecordRow::read(row); });
}

std::optional<QString> nonEmpty(const QString &value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// "?, ?, ?" for an IN list; the values themselves are always bound.
QString placeholders(qsizetype count)
{
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

DatabaseError asDatabaseError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError &databaseError) {
        return databaseError;
    } catch (const std::exception &other) {
        return DatabaseError{SQLITE_ERROR, QString::fromLocal8Bit(other.what()), {}};
    } catch (...) {
        return DatabaseError{SQLITE_ERROR, QStringLiteral("the observed fetch failed"), {}};
    }
}

// A copy whose content is already stored as `stored`: it moves the row up (never
// back) and the row takes this copy's guard outcome, so it neither keeps a protection
// or a countdown the copy did not get (a plain copy must outlive a self-destructing
// row) nor misses one the copy got. Of two countdowns the later end wins.
ClipRecord merged(const ClipRecord &stored, const NewClip &clip, double time)
{
    ClipRecord record = stored;
    record.lastUsedAt = std::max(stored.lastUsedAt, time);
    record.sensitive = clip.sensitive;
    record.maskedPreview = clip.maskedPreview;
    record.guardRule = clip.guardRuleID;
    record.expiresAt.reset();
    if (clip.expiresAt)
        record.expiresAt = std::max(seconds(*clip.expiresAt), stored.expiresAt.value_or(0));
    if (clip.sensitive) {
        record.pinyin.reset();
        record.initials.reset();
    } else if (stored.sensitive && stored.text) {
        const PinyinIndexer::Result pinyin = PinyinIndexer::index(*stored.text);
        record.pinyin = nonEmpty(pinyin.pinyin);
        record.initials = nonEmpty(pinyin.initials);
    }
    return record;
}

// UTF-16 code units from which a text is indexed after its row is committed: splitting
// this much into words takes a few milliseconds, so shorter texts are searchable the
// moment they are listed, while a longer one (up to minutes on a busy machine for tens
// of megabytes) neither keeps itself from the list nor the other writes waiting.
constexpr qsizetype indexLaterThreshold = 64 * 1024;

bool indexedLater(const std::optional<QString> &text)
{
    return text && text->size() >= indexLaterThreshold;
}

// Lists the row `id` as waiting for its index: done before a write that would otherwise
// index it, which the index triggers then leave alone.
void markAwaitingIndex(Connection &db, qint64 id, const QString &text)
{
    db.execute(QStringLiteral("INSERT OR REPLACE INTO clip_unindexed (id, text_size) VALUES (?, ?)"),
               {id, qint64(text.size())});
}

// UTF-16 code units from which a write that indexes a text replaces the writer afterwards.
constexpr qsizetype writerReopenThreshold = 4 * 1024 * 1024;

// A long text's row and its index entries touch more pages than the writer's page cache
// holds, and SQLite would then write pages to the log before the commit and read them
// back. Such an insert gets a larger cache; the old size is set again before the commit,
// which frees the pages above it, so a big copy does not keep the memory.
class LargeInsertCache
{
public:
    static constexpr qsizetype threshold = 256 * 1024;   // UTF-16 code units
    static constexpr qint64 maximumKiB = 32 * 1024;
    // The text in UTF-8 and both full-text indexes' new segments take about six bytes of
    // pages per code unit; the merges those segments set off rewrite older segments in
    // the same transaction, and secure delete dirties the pages they free. With less, the
    // cache spills a 1 MB copy's pages to the log and writes them again at the commit.
    static constexpr qint64 bytesPerCodeUnit = 16;

    LargeInsertCache(Connection &db, qint64 codeUnits) : m_db(db)
    {
        // Past the largest cache the pages spill whatever its size: no wider cache then.
        if (codeUnits < threshold || codeUnits * bytesPerCodeUnit / 1024 > maximumKiB)
            return;
        m_previous = db.fetchInt64(QStringLiteral("PRAGMA cache_size"));
        if (!m_previous)
            return;
        db.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(codeUnits * bytesPerCodeUnit / 1024));
    }
    ~LargeInsertCache()
    {
        if (!m_previous)
            return;
        try {
            m_db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(*m_previous));
        } catch (...) {
            // Only the memory of a larger cache is at stake.
        }
    }
    LargeInsertCache(const LargeInsertCache &) = delete;
    LargeInsertCache &operator=(const LargeInsertCache &) = delete;

private:
    Connection &m_db;
    std::optional<qint64> m_previous;
};

} // namespace

ClipRepository::Derived ClipRepository::derive(const NewClip &clip, const QDateTime &time) const
{
    Derived derived;
    if (!clip.sensitive && clip.text) {
        const PinyinIndexer::Result pinyin = PinyinIndexer::index(*clip.text);
        derived.pinyin = nonEmpty(pinyin.pinyin);
        derived.initials = nonEmpty(pinyin.initials);
    }
    const bool guarded = clip.sensitive || clip.maskedPreview.has_value();
    derived.rail = ClipRail::railFor(clip.kind, clip.text, guarded, time, m_database->clock().timeZone());
    return derived;
}

ClipRecord ClipRepository::insert(Connection &db, const NewClip &clip, const QDateTime &time, bool deduplicate,
                                  const std::optional<Derived> &derived) const
{
    const LargeInsertCache cache(db, clip.text && !indexedLater(clip.text) ? clip.text->size() : 0);
    const double t = seconds(time);
    QString hash = clip.contentHash();
    // The row of a deleted clip with this content, not yet erased, goes now: the copy is
    // new, and its hash must be free.
    if (const std::optional<qint64> cleared =
            db.fetchInt64(QStringLiteral("SELECT id FROM clip WHERE content_hash = ? "
                                         "AND id IN (SELECT id FROM clip_cleared)"),
                          {hash})) {
        db.execute(QStringLiteral("DELETE FROM clip WHERE id = ?"), {*cleared});
        db.execute(QStringLiteral("DELETE FROM clip_unindexed WHERE id = ?"), {*cleared});
        db.execute(QStringLiteral("DELETE FROM clip_cleared WHERE id = ?"), {*cleared});
    }

    if (deduplicate) {
        static const QString lookup = QStringLiteral("SELECT %1 FROM clip WHERE content_hash = ?").arg(recordColumns());
        const std::optional<ClipRecord> stored =
            db.fetchOne(lookup, {hash}, [](const Row &row) { return ClipRecordRow::read(row); });
        if (stored) {
            ClipRecord record = merged(*stored, clip, t);
            // A large text that stops being guarded is indexed afterwards, as a new one.
            if (stored->sensitive && !record.sensitive && indexedLater(record.text))
                markAwaitingIndex(db, *record.id, *record.text);
            ClipRecordRow::update(db, record);
            record.awaitingIndex =
                db.fetchInt64(QStringLiteral("SELECT 1 FROM clip_unindexed WHERE id = ?"), {*record.id}).has_value();
            // Guarded rows have no rail; a row that stops being guarded gets its rail back.
            if (record.isGuarded() && !stored->isGuarded())
                db.execute(QStringLiteral("UPDATE clip SET rail = NULL WHERE id = ?"), {*record.id});
            else if (!record.isGuarded() && stored->isGuarded())
                setRail(db, record, time);
            return record;
        }
    } else if (db.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip WHERE content_hash = ?"), {hash}).value_or(0) > 0) {
        hash += QLatin1Char('#') + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    }

    ClipRecord record;
    record.createdAt = t;
    record.lastUsedAt = t;
    record.sourceBundle = clip.sourceBundle;
    record.kind = clip.kind;
    record.tags = clip.tags;
    record.text = clip.text;
    record.richBlob = clip.richBlob;
    record.imagePath = clip.imagePath;
    record.maskedPreview = clip.maskedPreview;
    record.guardRule = clip.guardRuleID;
    record.contentHash = hash;
    record.sensitive = clip.sensitive;
    if (clip.expiresAt)
        record.expiresAt = seconds(*clip.expiresAt);
    const Derived worked = derived ? *derived : derive(clip, time);
    record.pinyin = worked.pinyin;
    record.initials = worked.initials;
    if (!clip.sensitive && indexedLater(clip.text)) {
        // Its id is chosen here, so that the row is listed as waiting before its insert
        // reaches the index triggers.
        record.id = db.fetchInt64(QStringLiteral("SELECT IFNULL(MAX(id), 0) + 1 FROM clip"));
        markAwaitingIndex(db, *record.id, *clip.text);
        record.awaitingIndex = true;
    }
    // Written with the row: an UPDATE afterwards would copy a long text's pages once more.
    ClipRecordRow::insert(db, record, worked.rail ? std::optional(worked.rail->rawValue()) : std::nullopt);
    return record;
}

std::optional<ClipRail> ClipRepository::railOf(const ClipRecord &record, const QDateTime &time) const
{
    return ClipRail::railFor(record.kind, record.text, record.isGuarded(), time, m_database->clock().timeZone());
}

void ClipRepository::setRail(Connection &db, const ClipRecord &record, const QDateTime &time) const
{
    if (const std::optional<ClipRail> rail = railOf(record, time))
        db.execute(QStringLiteral("UPDATE clip SET rail = ? WHERE id = ?"), {rail->rawValue(), *record.id});
}

ClipRecord ClipRepository::insert(const NewClip &clip, const QDateTime &time, bool deduplicate,
                                  const std::optional<Derived> &derived) const
{
    return m_database->pool().write([&](Connection &db) { return insert(db, clip, time, deduplicate, derived); });
}

bool ClipRepository::indexNextWaiting() const
{
    static const QString waiting = QStringLiteral(
        "SELECT id, text_size FROM clip_unindexed WHERE id NOT IN (SELECT id FROM clip_cleared) ORDER BY id DESC LIMIT 1");
    return m_database->pool().write([&](Connection &db) {
        const std::optional<std::pair<qint64, qint64>> next = db.fetchOne(
            waiting, {}, [](const Row &row) { return std::pair(row.int64(0), row.int64(1)); });
        if (!next)
            return false;
        const auto [id, codeUnits] = *next;
        // A row gone meanwhile, or guarded since, has nothing to index.
        const bool indexed =
            db.fetchInt64(QStringLiteral("SELECT 1 FROM clip WHERE id = ? AND sensitive = 0"), {id}).has_value();
        const LargeInsertCache cache(db, indexed ? codeUnits : 0);
        if (indexed) {
            // The full-text tables keep the buffers a huge text needed for as long as the
            // connection lives: the writer is replaced once this write has ended.
            if (codeUnits >= writerReopenThreshold)
                m_database->pool().reopenWriterAfterWrite();
            db.execute(QStringLiteral("INSERT INTO clip_fts(rowid, text, pinyin, initials) "
                                      "SELECT id, text, pinyin, initials FROM clip WHERE id = ?"),
                       {id});
            db.execute(QStringLiteral("INSERT INTO clip_tri(rowid, text) SELECT id, text FROM clip WHERE id = ?"), {id});
        }
        db.execute(QStringLiteral("DELETE FROM clip_unindexed WHERE id = ?"), {id});
        return db.fetchInt64(waiting).has_value();
    });
}

QList<ClipRecord> ClipRepository::recentClips(qint64 limit, qint64 offset) const
{
    return m_database->pool().read([&](Connection &db) { return fetchRecent(db, limit, offset); });
}

std::optional<ClipRecord> ClipRepository::record(qint64 id) const
{
    static const QString sql = QStringLiteral("SELECT %1, (%2) AS awaiting_index FROM clip WHERE id = ? AND %3")
                                   .arg(recordColumns(), QLatin1StringView(ClipSchema::awaitingIndex), notCleared());
    return m_database->pool().read([&](Connection &db) {
        return db.fetchOne(sql, {id}, [](const Row &row) { return ClipRecordRow::read(row); });
    });
}

qint64 ClipRepository::count() const
{
    return m_database->pool().read([](Connection &db) {
        return db.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip WHERE %1").arg(notCleared())).value_or(0);
    });
}

ClipCategoryCounts ClipRepository::categoryCounts() const
{
    return m_database->pool().read([](Connection &db) {
        ClipCategoryCounts counts;
        counts.all = db.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip WHERE %1").arg(notCleared())).value_or(0);
        counts.guarded = db.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip WHERE (sensitive = 1 OR "
                                                      "masked_preview IS NOT NULL) AND %1")
                                           .arg(notCleared()))
                             .value_or(0);
        db.forEachRow(QStringLiteral("SELECT rail, COUNT(*) AS n FROM clip "
                                     "WHERE rail IS NOT NULL AND sensitive = 0 AND masked_preview IS NULL AND %1 "
                                     "GROUP BY rail")
                          .arg(notCleared()),
                      {}, [&](const Row &row) {
                          const std::optional<QString> raw = row.optionalText(QStringLiteral("rail"));
                          if (!raw)
                              return;
                          if (const std::optional<ClipRail> rail = ClipRail::fromRawValue(*raw))
                              counts.forRail(*rail) = row.int64(QStringLiteral("n"));
                      });
        return counts;
    });
}

QList<SourceAppCount> ClipRepository::countsBySourceApp() const
{
    return m_database->pool().read([](Connection &db) {
        return db.fetchAll(QStringLiteral("SELECT source_bundle AS b, COUNT(*) AS n FROM clip "
                                          "WHERE source_bundle IS NOT NULL AND %1 "
                                          "GROUP BY source_bundle ORDER BY n DESC, b ASC")
                               .arg(notCleared()),
                           {}, [](const Row &row) {
                               return SourceAppCount{row.text(QStringLiteral("b")), row.int64(QStringLiteral("n"))};
                           });
    });
}

qint64 ClipRepository::imageStorageBytes() const
{
    return m_database->imageStore().totalBytes();
}

QSet<QString> ClipRepository::imagePaths() const
{
    const QList<QString> paths = m_database->pool().read([](Connection &db) {
        return db.fetchAll(QStringLiteral("SELECT image_path FROM clip WHERE image_path IS NOT NULL"), {},
                           [](const Row &row) { return row.text(QStringLiteral("image_path")); });
    });
    return QSet<QString>(paths.cbegin(), paths.cend());
}

void ClipRepository::setPinned(qint64 id, bool pinned) const
{
    m_database->pool().write([&](Connection &db) {
        db.execute(QStringLiteral("UPDATE clip SET pinned = ? WHERE id = ?"), {pinned ? 1 : 0, id});
    });
}

void ClipRepository::markUsed(qint64 id, const QDateTime &time) const
{
    m_database->pool().write([&](Connection &db) {
        db.execute(QStringLiteral("UPDATE clip SET last_used_at = ? WHERE id = ?"), {seconds(time), id});
    });
}

bool ClipRepository::extendExpiry(qint64 id, const QDateTime &time) const
{
    return m_database->pool().write([&](Connection &db) {
        db.execute(QStringLiteral("UPDATE clip SET expires_at = MAX(expires_at, ?) WHERE id = ? AND expires_at IS NOT NULL"),
                   {seconds(time), id});
        return db.changes() > 0;
    });
}

qint64 ClipRepository::deleteWithImages(const QString &filter, const QList<DatabaseValue> &arguments) const
{
    // The deletion itself: one short transaction that only lists the rows, after which
    // no read shows them, whatever happens to the program.
    const qint64 deleted = m_database->pool().write([&](Connection &db) {
        db.execute(QStringLiteral("INSERT INTO clip_cleared (id) SELECT id FROM clip WHERE (%1) AND %2")
                       .arg(filter, notCleared()),
                   arguments);
        return db.changes();
    });
    if (deleted > 0
        && !m_database->dispatchErasing([database = m_database] { ClipRepository(*database).eraseCleared(); }))
        eraseClearedAfterDeletion();
    return deleted;
}

void ClipRepository::eraseClearedAfterDeletion() const
{
    try {
        eraseCleared();
    } catch (const DatabaseError &error) {
        // The deletion stands; the rows are erased by the next deletion or start.
        qCWarning(lcRepository, "deleted clips not erased yet, erased at the next start: %s",
                  qPrintable(error.description()));
    }
}

qint64 ClipRepository::eraseCleared() const
{
    QList<QString> paths;
    const qint64 erased = m_database->pool().write([&](Connection &db) -> qint64 {
        const qint64 cleared = db.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip_cleared")).value_or(0);
        if (cleared == 0)
            return 0;
        paths = db.fetchAll(QStringLiteral("SELECT image_path FROM clip WHERE image_path IS NOT NULL "
                                           "AND id IN (SELECT id FROM clip_cleared)"),
                            {}, [](const Row &row) { return row.text(0); });
        const qint64 kept = db.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip")).value_or(0) - cleared;
        // The triggers that take one deleted clip out of each full-text index.
        const QList<std::pair<QString, QString>> triggers = db.fetchAll(
            QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'clip' "
                           "AND name IN ('clip_fts_ad', 'clip_tri_ad')"),
            {}, [](const Row &row) { return std::pair(row.text(0), row.text(1)); });
        if (kept > cleared || triggers.size() != 2) {
            db.execute(QStringLiteral("DELETE FROM clip WHERE id IN (SELECT id FROM clip_cleared)"));
        } else {
            // Most rows go: taking them out of every index and both full-text indexes
            // one at a time reads and splits each text again. Emptying the table and the
            // indexes at once and putting the few kept rows back (which indexes them
            // again) ends the same, in a fraction of the time; the freed pages are
            // overwritten all the same. The triggers come back as they were, in this
            // same transaction.
            for (const auto &[name, sql] : triggers)
                db.execute(QStringLiteral("DROP TRIGGER %1").arg(name));
            db.execute(QStringLiteral("CREATE TEMP TABLE clip_kept AS SELECT * FROM clip WHERE %1").arg(notCleared()));
            db.execute(QStringLiteral("DELETE FROM clip"));
            db.execute(QStringLiteral("INSERT INTO clip_fts(clip_fts) VALUES ('delete-all')"));
            db.execute(QStringLiteral("INSERT INTO clip_tri(clip_tri) VALUES ('delete-all')"));
            db.execute(QStringLiteral("INSERT INTO clip SELECT * FROM temp.clip_kept"));
            db.execute(QStringLiteral("DROP TABLE temp.clip_kept"));
            for (const auto &[name, sql] : triggers)
                db.execute(sql);
        }
        // Only now that the rows are gone: a row still listed as waiting takes no index
        // entries out that it never had.
        db.execute(QStringLiteral("DELETE FROM clip_unindexed WHERE id IN (SELECT id FROM clip_cleared)"));
        db.execute(QStringLiteral("DELETE FROM clip_cleared"));
        return cleared;
    });
    // Only now that the rows are gone for good may their files go.
    m_database->imageStore().deleteAll(paths);
    deletedRows(erased);
    return erased;
}

void ClipRepository::deletedRows(qint64 count) const
{
    if (count > 0)
        m_database->deletionCheckpoint().afterDeletion();
}

namespace {

QString unpinnedOnly(const QString &filter, bool keepPinned)
{
    return keepPinned ? QStringLiteral("(%1) AND pinned = 0").arg(filter) : filter;
}

} // namespace

bool ClipRepository::deleteClip(qint64 id) const
{
    return deleteWithImages(QStringLiteral("id = ?"), {id}) > 0;
}

qint64 ClipRepository::clearAll(bool keepPinned) const
{
    return deleteWithImages(keepPinned ? QStringLiteral("pinned = 0") : QStringLiteral("1"), {});
}

qint64 ClipRepository::deleteUsedSince(const QDateTime &time, bool keepPinned) const
{
    return deleteWithImages(unpinnedOnly(QStringLiteral("last_used_at >= ?"), keepPinned), {seconds(time)});
}

qint64 ClipRepository::deleteOlder(const QDateTime &cutoff, bool keepPinned) const
{
    return deleteWithImages(unpinnedOnly(QStringLiteral("last_used_at < ?"), keepPinned), {seconds(cutoff)});
}

qint64 ClipRepository::deleteFromSource(const QString &bundle, bool keepPinned) const
{
    return deleteWithImages(unpinnedOnly(QStringLiteral("source_bundle = ?"), keepPinned), {bundle});
}

qint64 ClipRepository::purgeExpired(const QDateTime &now) const
{
    return deleteWithImages(QStringLiteral("expires_at IS NOT NULL AND expires_at < ?"), {seconds(now)});
}

qint64 ClipRepository::trimHistory(qint64 keep) const
{
    return deleteWithImages(QStringLiteral("pinned = 0 AND id NOT IN (SELECT id FROM clip WHERE pinned = 0 "
                                           "ORDER BY last_used_at DESC, id DESC LIMIT ?)"),
                            {std::max<qint64>(keep, 0)});
}

qint64 ClipRepository::enforceImageLimit(qint64 limitBytes) const
{
    const EncryptedImageStore images = m_database->imageStore();
    qint64 total = images.totalBytes();
    if (total <= limitBytes)
        return 0;

    struct Candidate
    {
        qint64 id;
        QString imagePath;
    };
    const QList<Candidate> candidates = m_database->pool().read([](Connection &db) {
        return db.fetchAll(QStringLiteral("SELECT id, image_path FROM clip WHERE image_path IS NOT NULL AND pinned = 0 "
                                          "AND %1 ORDER BY last_used_at ASC, id ASC")
                               .arg(notCleared()),
                           {}, [](const Row &row) {
                               return Candidate{row.int64(QStringLiteral("id")), row.text(QStringLiteral("image_path"))};
                           });
    });

    QList<qint64> victims;
    for (const Candidate &candidate : candidates) {
        if (total <= limitBytes)
            break;
        total -= images.fileSize(candidate.imagePath);
        victims.append(candidate.id);
    }

    qint64 deleted = 0;
    for (qsizetype start = 0; start < victims.size(); start += imageLimitBatchSize) {
        const QList<qint64> batch = victims.mid(start, imageLimitBatchSize);
        QList<DatabaseValue> arguments;
        arguments.reserve(batch.size());
        for (qint64 id : batch)
            arguments.append(id);
        deleted += deleteWithImages(QStringLiteral("id IN (%1)").arg(placeholders(batch.size())), arguments);
    }
    return deleted;
}

DatabaseObservation ClipRepository::observeRecent(qint64 limit, QObject *context,
                                                  std::function<void(const QList<ClipRecord> &)> changed,
                                                  std::function<void(const DatabaseError &)> failed) const
{
    return m_database->pool().observe(
        context, [limit](Connection &db) { return fetchRecent(db, limit, 0); },
        [changed = std::move(changed)](QList<ClipRecord> records) { changed(records); },
        [failed = std::move(failed)](std::exception_ptr error) { failed(asDatabaseError(error)); });
}
