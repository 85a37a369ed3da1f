#include "panel/RecentClipFeed.h"

#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "store/RecentClipsObservation.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(panelLog)

RecentClipFeed::RecentClipFeed(const Clock &clock, QThreadPool &workers, QObject *parent)
    : QObject(parent), m_clock(clock), m_workers(workers)
{
    m_retry = m_clock.createTimer(this);
    connect(m_retry, &ClockTimer::timeout, this, &RecentClipFeed::observe);
}

RecentClipFeed::~RecentClipFeed() = default;

void RecentClipFeed::start(ObservationSource source)
{
    if (m_started)
        return;
    m_started = true;
    m_source = std::move(source);
    observe();
}

std::optional<HeldRecord> RecentClipFeed::record(qint64 id) const
{
    const auto found = m_built.constFind(id);
    if (found == m_built.cend())
        return std::nullopt;
    return found->first;
}

quint64 RecentClipFeed::committedChanges() const
{
    return m_observation ? m_observation->committedChanges() : 0;
}

void RecentClipFeed::remove(qint64 id)
{
    m_built.remove(id);
    if (m_items.removeIf([id](const ClipItem &item) { return item.id == id; }) > 0)
        emit itemsChanged();
}

void RecentClipFeed::observe()
{
    m_observation = m_source ? m_source() : nullptr;
    // Counts of another observation say nothing of this one's.
    m_appliedChanges.reset();
    if (!m_observation)
        return;
    connect(m_observation.get(), &RecentClipsObservation::changed, this, [this](const QList<ClipRecord> &records) {
        m_retryMs = retryFirstMs;
        setLoadError(std::nullopt);
        receive(records);
    });
    connect(m_observation.get(), &RecentClipsObservation::failed, this, &RecentClipFeed::observationFailed);
}

void RecentClipFeed::observationFailed(const DatabaseError &error)
{
    // Emitted from inside the handle: let it go once its signal has returned.
    if (RecentClipsObservation *failedHandle = m_observation.release()) {
        failedHandle->cancel();
        failedHandle->deleteLater();
    }
    setLoadError(tr("Could not read history"));
    emit failed();
    // A damaged file stays damaged: reading it again would only fail again.
    if (error.isDamage()) {
        qCWarning(panelLog) << "the observation of recent clips failed on a damaged history; not retrying";
        return;
    }
    qCWarning(panelLog) << "the observation of recent clips failed; retrying in" << m_retryMs << "ms";
    m_retry->start(std::chrono::milliseconds(m_retryMs));
    m_retryMs = std::min(m_retryMs * 2, retryMaxMs);
}

void RecentClipFeed::receive(const QList<ClipRecord> &records)
{
    // Everything that grows with the list (the items, the table of records, the
    // inspections to reuse) is made on a worker; the GUI thread only swaps it in.
    const quint64 generation = ++m_generation;
    const quint64 changes = m_observation ? m_observation->deliveredChanges() : 0;
    QPointer<RecentClipFeed> self(this);
    m_workers.start([self, generation, changes, records, built = m_built, others = m_itemsBeside, now = m_clock.now()] {
        QList<ClipItem> items = PanelItemBuilder::buildItems(records, built, others, now);
        BuiltClips nowBuilt;
        nowBuilt.reserve(items.size());
        // Every record with an id made one item, in order.
        qsizetype index = 0;
        for (const ClipRecord &record : records)
            if (record.id && index < items.size())
                nowBuilt.insert(*record.id, {HeldRecord::of(record), items.at(index++)});
        QMetaObject::invokeMethod(
            self,
            [self, generation, changes, items = std::move(items), nowBuilt = std::move(nowBuilt)]() mutable {
                if (self)
                    self->apply(generation, changes, std::move(items), std::move(nowBuilt));
            },
            Qt::QueuedConnection);
    });
}

void RecentClipFeed::apply(quint64 generation, quint64 changes, QList<ClipItem> items, BuiltClips built)
{
    // A newer list arrived while this one was built: it is dropped.
    if (generation == m_generation) {
        m_appliedChanges = changes;
        std::swap(m_built, built);
        if (m_items != items) {
            std::swap(m_items, items);
            emit itemsChanged();
        }
    }
    PanelItemBuilder::release(m_workers, std::pair(std::move(items), std::move(built)));
    if (generation == m_generation)
        emit listApplied();
}

void RecentClipFeed::setLoadError(const std::optional<QString> &error)
{
    if (m_loadError == error)
        return;
    m_loadError = error;
    emit loadErrorChanged();
}
