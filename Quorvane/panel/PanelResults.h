#pragma once

#include "panel/HeldRecord.h"
#include "panel/PanelSearch.h"
#include "panel/RecentClipFeed.h"
#include "display/ClipItem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ClipStore;
class Clock;
class QThreadPool;

// The clips the panel can list, from its two sources: the live feed of the most recent
// clips and the search of the store. It owns both and is the only one that knows of the
// two: each new result of one is passed down to the other, so that a clip listed by both
// is built once (RecentClipFeed and PanelSearch never call each other), and up to the
// panel's model as recentApplied or searchApplied.
//
// Main thread only.
class PanelResults final : public QObject
{
    Q_OBJECT

public:
    PanelResults(ClipStore &store, const Clock &clock, QThreadPool &workers, QObject *parent = nullptr);

    // Starts observing with lists from `source`; does nothing once started.
    void startObserving(RecentClipFeed::ObservationSource source);
    // Searches for `query` (trimmed, not empty) after the typing pause, or at once.
    void search(const QString &query, bool immediate);
    // Drops a waiting or running search and its results.
    void clearSearch();
    // Runs a search that is still waiting for the typing pause at once.
    void flushSearch();
    bool isSearchPending() const;

    const QList<ClipItem> &recentItems() const { return m_feed->items(); }
    const QList<ClipItem> &foundItems() const { return m_search->items(); }
    const std::optional<QString> &loadError() const { return m_feed->loadError(); }
    // The commits counted by the observation of recent clips so far; whether the recent
    // list swapped in last saw at least `changes` of them.
    quint64 recentCommittedChanges() const { return m_feed->committedChanges(); }
    bool isObservingRecent() const { return m_feed->isObserving(); }
    bool recentListSaw(quint64 changes) const
    {
        const std::optional<quint64> applied = m_feed->appliedChanges();
        return applied && *applied >= changes;
    }
    // The held record of a listed clip, recent or found.
    std::optional<HeldRecord> record(qint64 id) const;
    std::optional<HeldRecord> recentRecord(qint64 id) const { return m_feed->record(id); }
    bool isListed(qint64 id) const { return m_feed->contains(id) || m_search->contains(id); }
    // How many records are held, recent and found.
    qsizetype recordCount() const { return m_feed->built().size() + m_search->recordCount(); }
    // Takes a deleted clip out of both at once.
    void remove(qint64 id);

signals:
    void recentItemsChanged();
    void loadErrorChanged();
    void observationFailed();
    // A delivered list of recent clips has been swapped in (whether or not its items
    // changed).
    void recentApplied();
    // New search results are in foundItems(); `immediate` tells a refresh from a typed
    // search.
    void searchApplied(bool immediate);

private:
    void passRecentDown();
    void passFoundDown();

    RecentClipFeed *m_feed = nullptr;
    PanelSearch *m_search = nullptr;
};
