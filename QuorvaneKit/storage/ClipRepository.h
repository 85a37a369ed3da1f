#pragma once

#include "records/ClipCategoryCounts.h"
#include "records/ClipRail.h"
#include "records/ClipRecord.h"
#include "records/NewClip.h"
#include "records/SourceAppCount.h"
#include "storage/database/DatabaseObservation.h"
#include "storage/database/DatabaseValue.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class ClipDatabase;
class Connection;
class QObject;
struct DatabaseError;

// Every read and write of clips. A small value over the shared store: it keeps no
// state, and each operation runs in a read or write transaction of its own (except
// the insert that joins the caller's). Operations throw DatabaseError only; image
// files are deleted after the deleting transaction has committed, and a file that
// cannot be deleted never fails an operation.
//
// A deletion commits first in one short transaction that lists the deleted clips in
// `clip_cleared`; from then on no read shows them. Their rows are then erased (with
// secure deletion, which overwrites what they held) in a second transaction, followed
// by their image files and the truncating checkpoint (owed and retried while readers
// block it), unless the database hands the erasing to a dispatcher to run later. A
// deletion whose erasing did not end (a quit, a crash, a full disk) still stands:
// eraseCleared() finishes it, as the store does first at every start.
//
// List order everywhere: pinned first, then most recently used, then highest id.
class ClipRepository
{
public:
    explicit ClipRepository(ClipDatabase &database) : m_database(&database) {}

    // What an insert works out from a copy's text besides the row: its pinyin and its
    // rail (a pass over the whole text), worked out where the caller can afford it
    // rather than on the writer. No database access.
    struct Derived
    {
        std::optional<QString> pinyin;
        std::optional<QString> initials;
        std::optional<ClipRail> rail;
    };
    Derived derive(const NewClip &clip, const QDateTime &time) const;

    // Stores a copy seen at `time` inside the caller's write transaction on `db`. With
    // `deduplicate`, a copy whose content hash is stored refreshes that row instead of
    // adding one, and the row takes the copy's guard outcome (sensitivity, masked
    // preview, rule, expiry; of two expiries the later); otherwise a repeated hash gets
    // "#<uuid>" appended. Answers the row that now stands for the copy. `derived` is
    // derive(clip, time), worked out here when absent.
    //
    // A large unguarded text is not indexed by the insert: its row is committed without
    // it, listed as waiting (ClipRecord::awaitingIndex), and indexNextWaiting() indexes
    // it afterwards; until then the search does not find it.
    ClipRecord insert(Connection &db, const NewClip &clip, const QDateTime &time, bool deduplicate,
                      const std::optional<Derived> &derived = std::nullopt) const;
    // The same in a write transaction of its own.
    ClipRecord insert(const NewClip &clip, const QDateTime &time, bool deduplicate,
                      const std::optional<Derived> &derived = std::nullopt) const;
    // Indexes the newest row still waiting for its index, in a write transaction of its
    // own, and takes it off the wait (a row deleted or guarded meanwhile only the
    // latter); answers whether more rows wait. Rows of deleted clips not yet erased stay
    // waiting until eraseCleared() takes them off.
    bool indexNextWaiting() const;

    // Reads. The listed records (recentClips, observeRecent) hold a long text only as its
    // head (ClipRecord::listedTextLimit); record(id) holds it whole. Both tell whether the
    // text waits for its index.
    QList<ClipRecord> recentClips(qint64 limit, qint64 offset = 0) const;
    std::optional<ClipRecord> record(qint64 id) const;
    qint64 count() const;
    ClipCategoryCounts categoryCounts() const;
    // Clips per source application, most clips first, ties by identifier; clips
    // without a source are left out.
    QList<SourceAppCount> countsBySourceApp() const;
    // Bytes of the files in the images folder; no database access, never throws.
    qint64 imageStorageBytes() const;
    // The image paths the clips refer to.
    QSet<QString> imagePaths() const;

    // Updates; an id without a row is not an error.
    void setPinned(qint64 id, bool pinned) const;
    // Stores `time` even when it is earlier than the stored one.
    void markUsed(qint64 id, const QDateTime &time) const;
    // Moves a self-destruct time later, never earlier; true when a row with an expiry
    // matched.
    bool extendExpiry(qint64 id, const QDateTime &time) const;

    // Deletions with their image files; each answers the number of deleted rows.
    bool deleteClip(qint64 id) const;
    qint64 clearAll(bool keepPinned) const;
    qint64 deleteUsedSince(const QDateTime &time, bool keepPinned) const; // last used >= time
    qint64 deleteOlder(const QDateTime &cutoff, bool keepPinned) const;   // last used < cutoff
    qint64 deleteFromSource(const QString &bundle, bool keepPinned) const;
    // Self-destructing clips whose time has passed (< now), pinned or not.
    qint64 purgeExpired(const QDateTime &now) const;

    // Keeps the `keep` most recently used unpinned clips (none for keep <= 0).
    qint64 trimHistory(qint64 keep) const;
    // Deletes the least recently used unpinned image clips until the image files fit
    // in `limitBytes`, in write transactions of at most `imageLimitBatchSize` rows.
    qint64 enforceImageLimit(qint64 limitBytes) const;
    static constexpr qsizetype imageLimitBatchSize = 200;

    // Erases the rows of deleted clips still listed in `clip_cleared`, then their image
    // files; answers how many.
    qint64 eraseCleared() const;

    // Observes the first `limit` clips in list order: `changed` gets the current list
    // first and again after every committed transaction that changed the table `clip`,
    // in order; a burst of commits that arrives while a list is being fetched gives one
    // more list, not one each. A failed fetch calls `failed` once and ends it. Both are
    // called on the calling thread (which must run an event loop) while `context` lives,
    // until the handle is destroyed or cancelled.
    DatabaseObservation observeRecent(qint64 limit, QObject *context,
                                      std::function<void(const QList<ClipRecord> &)> changed,
                                      std::function<void(const DatabaseError &)> failed) const;

private:
    // The rail of a row (none for a guarded one).
    std::optional<ClipRail> railOf(const ClipRecord &record, const QDateTime &time) const;
    // Sets the rail of a merged row (none for a guarded one).
    void setRail(Connection &db, const ClipRecord &record, const QDateTime &time) const;
    // Deletes the clips matching `filter` (SQL over `clip` with "?" placeholders for
    // `arguments`), then erases them with their image files.
    qint64 deleteWithImages(const QString &filter, const QList<DatabaseValue> &arguments) const;
    // eraseCleared() after a deletion, whose failure leaves the erasing to later.
    void eraseClearedAfterDeletion() const;
    // Runs the checkpoint owed after `count` rows were deleted (none for 0).
    void deletedRows(qint64 count) const;

    ClipDatabase *m_database;
};
