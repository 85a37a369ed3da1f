#pragma once

#include "records/ClipRecord.h"
#include "records/DatabaseError.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class ClipRepository;
class DatabaseObservation;

// A running observation of the newest clips (ClipStore::observeRecent). It emits
// `changed` with the current list first and again after every committed transaction
// that changed the table `clip`, in order, on the thread that started it; a burst of
// commits that arrives while a list is being fetched gives one more list, not one each.
// A failed fetch emits `failed` once and ends it. Destroying the handle (or cancel())
// ends it; nothing is emitted afterwards.
//
// It counts the committed transactions that changed the table (committedChanges) and
// tells, while `changed` is emitted, how many of them that list saw (deliveredChanges):
// a list that saw as many as were committed before some moment is not older than it.
class RecentClipsObservation : public QObject
{
    Q_OBJECT

public:
    ~RecentClipsObservation() override;

    bool isActive() const;
    void cancel();
    // Any thread; 0 once it has ended.
    quint64 committedChanges() const;
    // Those the list being emitted (or, after, the last emitted) saw; its thread only.
    quint64 deliveredChanges() const { return m_deliveredChanges; }

signals:
    void changed(const QList<ClipRecord> &records);
    void failed(const DatabaseError &error);

private:
    friend class ClipStore;
    friend class SharedRecentClips;
    RecentClipsObservation();
    // Watches the database itself, through `repository`.
    static std::unique_ptr<RecentClipsObservation> start(const ClipRepository &repository, qint64 limit);

    // Set while it watches the database itself.
    std::unique_ptr<DatabaseObservation> m_observation;
    // Set while it watches a shared observation: takes it out of that one's watchers.
    std::function<void()> m_leave;
    // The shared observation it watches.
    QPointer<RecentClipsObservation> m_upstream;
    quint64 m_deliveredChanges = 0;
};
