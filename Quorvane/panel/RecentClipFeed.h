#pragma once

#include "panel/HeldRecord.h"
#include "panel/PanelItemBuilder.h"
#include "display/ClipItem.h"
#include "records/ClipRecord.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct DatabaseError;

class ClipStore;
class Clock;
class ClockTimer;
class QThreadPool;
class RecentClipsObservation;

// The panel's live list of the most recent clips: it observes the store, builds the
// display items of each delivered list on a worker (reusing the items and inspections
// built before, and those of the clips its owner lists beside it) and swaps them in on
// the GUI thread; a list overtaken by a newer one is dropped. Of each record it keeps
// what HeldRecord keeps, never a large content. A failed observation shows "Could not
// read history" and is started again, waiting longer each time.
//
// Main thread only.
class RecentClipFeed final : public QObject
{
    Q_OBJECT

public:
    // The observation is restarted after a failure, waiting longer each time up to this.
    static constexpr int retryFirstMs = 1000;
    static constexpr int retryMaxMs = 60'000;

    using BuiltClips = PanelItemBuilder::BuiltClips;
    using ObservationSource = std::function<std::unique_ptr<RecentClipsObservation>()>;

    RecentClipFeed(const Clock &clock, QThreadPool &workers, QObject *parent = nullptr);
    ~RecentClipFeed() override;

    // Starts observing with lists from `source`; does nothing once started.
    void start(ObservationSource source);

    const QList<ClipItem> &items() const { return m_items; }
    const BuiltClips &built() const { return m_built; }
    std::optional<HeldRecord> record(qint64 id) const;
    bool contains(qint64 id) const { return m_built.contains(id); }
    const std::optional<QString> &loadError() const { return m_loadError; }
    // How many commits that changed the history the observation has counted, and how
    // many of them the list swapped in last saw (none before the first list of the
    // running observation): a list that saw as many as were counted before some moment
    // is not older than it.
    quint64 committedChanges() const;
    bool isObserving() const { return m_observation != nullptr; }
    std::optional<quint64> appliedChanges() const { return m_appliedChanges; }
    // Takes a deleted clip out at once, before the store's next list.
    void remove(qint64 id);
    // The clips listed beside the feed, whose inspections the next builds may reuse.
    void setItemsBeside(const QList<ClipItem> &items) { m_itemsBeside = items; }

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
    void apply(quint64 generation, quint64 changes, QList<ClipItem> items, BuiltClips built);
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
    QList<ClipItem> m_itemsBeside;
    std::optional<QString> m_loadError;
    std::optional<quint64> m_appliedChanges;
};
