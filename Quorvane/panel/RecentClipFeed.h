#pragma once

#include "panel/HeldRecord.h"
#include "shell/ClipItem.h"
#include "records/ClipRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct DatabaseError;

class ClipStore;
class Clock;
class ClockTimer;
class QThreadPool;
class RecentClipsObservation;

// The panel's live list of the most recent clips: it observes the store, builds the
// display items of each delivered list on a worker (reusing the items and inspections
// built before) and swaps them in on the GUI thread; a list overtaken by a newer one
// is dropped. Of each record it keeps what HeldRecord keeps, never a large content. A failed observation shows "Could not read history" and is started
// again, waiting longer each time.
//
// Main thread only.
class RecentClipFeed final : public QObject
{
    Q_OBJECT

public:
    // The observation is restarted after a failure, waiting longer each time up to this.
    static constexpr int retryFirstMs = 1000;
    static constexpr int retryMaxMs = 60'000;

    // Each listed clip's held record with the item built from it, by clip id.
    using BuiltClips = QHash<qint64, std::pair<HeldRecord, ClipItem>>;
    using ObservationSource = std::function<std::unique_ptr<RecentClipsObservation>()>;

    RecentClipFeed(const Clock &clock, QThreadPool &workers, QObject *parent = nullptr);
    ~RecentClipFeed() override;

    // Display items of records: an unchanged record keeps the item already built from it
    // (which also keeps the comparisons of the lists on the GUI thread cheap: equal items
    // share their text), a changed one keeps its inspection, found among `built` or the
    // `others` listed beside them. Any thread.
    static QList<ClipItem> buildItems(const QList<ClipRecord> &records, const BuiltClips &built,
                                      const QList<ClipItem> &others, const QDateTime &now);
    // Starts observing with lists from `source`; does nothing once started.
    void start(ObservationSource source);

    const QList<ClipItem> &items() const { return m_items; }
    const BuiltClips &built() const { return m_built; }
    std::optional<HeldRecord> record(qint64 id) const;
    bool contains(qint64 id) const { return m_built.contains(id); }
    const std::optional<QString> &loadError() const { return m_loadError; }
    // Takes a deleted clip out at once, before the store's next list.
    void remove(qint64 id);

    // The clips listed beside the feed, whose inspections a build may reuse.
    std::function<QList<ClipItem>()> otherItems;

signals:
    void itemsChanged();
    // A delivered list has been swapped in (whether or not its items changed).
    void listApplied();
    void loadErrorChanged();
    void failed();

private:
    void observe();
    void observationFailed(const DatabaseError &error);
    void receive(const QList<ClipRecord> &records);
    void apply(quint64 generation, QList<ClipItem> items, BuiltClips built);
    void setLoadError(const std::optional<QString> &error);

    const Clock &m_clock;
    QThreadPool &m_workers;
    ObservationSource m_source;
    std::unique_ptr<RecentClipsObservation> m_observation;
    bool m_started = false;
    ClockTimer *m_retry = nullptr;
    int m_retryMs = retryFirstMs;
    quint64 m_generation = 0;
    QList<ClipItem> m_items;
    BuiltClips m_built;
    std::optional<QString> m_loadError;
};
