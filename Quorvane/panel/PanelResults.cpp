/*
 * Ties the feed of recent clips to the search: most calls go straight to one of the two, and their
 * signals come back up through this object. Whenever one list changes, the other is handed it
 * first and listeners are told afterwards, so they find both sides up to date.
 */
#include "panel/PanelResults.h"

PanelResults::PanelResults(ClipStore &store, const Clock &clock, QThreadPool &workers, QObject *parent)
    : QObject(parent)
    , m_feed(new RecentClipFeed(clock, workers, this))
    , m_search(new PanelSearch(store, clock, workers, this))
{
    connect(m_feed, &RecentClipFeed::itemsChanged, this, &PanelResults::recentItemsChanged);
    connect(m_feed, &RecentClipFeed::loadErrorChanged, this, &PanelResults::loadErrorChanged);
    connect(m_feed, &RecentClipFeed::failed, this, &PanelResults::observationFailed);
    connect(m_feed, &RecentClipFeed::listApplied, this, [this] {
        passRecentDown();
        emit recentApplied();
    });
    connect(m_search, &PanelSearch::resultsApplied, this, [this](bool immediate) {
        passFoundDown();
        emit searchApplied(immediate);
    });
}

void PanelResults::startObserving(RecentClipFeed::ObservationSource source)
{
    m_feed->start(std::move(source));
}

void PanelResults::search(const QString &query, bool immediate)
{
    m_search->run(query, immediate);
}

void PanelResults::clearSearch()
{
    m_search->clear();
    // The feed was last given the results just dropped, so it gets the list as it now stands.
    passFoundDown();
}

void PanelResults::flushSearch()
{
    m_search->flush();
}

bool PanelResults::isSearchPending() const
{
    return m_search->isPending();
}

std::optional<HeldRecord> PanelResults::record(qint64 id) const
{
    // For a clip in both lists the feed's record wins.
    if (std::optional<HeldRecord> recent = m_feed->record(id))
        return recent;
    return m_search->record(id);
}

void PanelResults::remove(qint64 id)
{
    m_feed->remove(id);
    m_search->remove(id);
    // Passed on only after both have dropped the clip, so that neither hands it back to the other.
    passRecentDown();
    passFoundDown();
}

void PanelResults::passRecentDown()
{
    m_search->setReusable(m_feed->built());
}

void PanelResults::passFoundDown()
{
    m_feed->setItemsBeside(m_search->items());
}
