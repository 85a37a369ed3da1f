/*
 * Takes a query through three hops: the delay timer or the caller leads to start() on the main
 * thread, the store's answer comes back there and goes on to a worker that builds items and held
 * records, and a queued call hands both to apply(). m_generation ties the hops together: run(),
 * clear() and start() each raise it, and a result whose number no longer matches is dropped.
 */
#include "panel/PanelSearch.h"

#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "store/ClipStore.h"

#include <QPointer>
#include <QThreadPool>

#include <utility>

PanelSearch::PanelSearch(ClipStore &store, const Clock &clock, QThreadPool &workers, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock), m_workers(workers)
{
    m_delay = m_clock.createTimer(this);
    connect(m_delay, &ClockTimer::timeout, this, [this] { start(m_pending, false); });
}

void PanelSearch::run(const QString &query, bool immediate)
{
    // Raised here already, not just in start(), so that a search still running cannot apply its
    // results during the typing pause.
    ++m_generation;
    m_delay->stop();
    m_pending.clear();
    if (immediate) {
        start(query, true);
        return;
    }
    m_pending = query;
    m_delay->start(std::chrono::milliseconds(delayMs));
}

void PanelSearch::clear()
{
    ++m_generation;
    m_delay->stop();
    m_pending.clear();
    m_inFlight = false;
    m_items.clear();
    m_records.clear();
}

bool PanelSearch::isPending() const
{
    return m_delay->isActive() || m_inFlight;
}

void PanelSearch::flush()
{
    if (m_delay->isActive()) {
        m_delay->stop();
        start(m_pending, false);
    }
}

std::optional<HeldRecord> PanelSearch::record(qint64 id) const
{
    const auto found = m_records.constFind(id);
    if (found == m_records.cend())
        return std::nullopt;
    return *found;
}

void PanelSearch::remove(qint64 id)
{
    m_items.removeIf([id](const ClipItem &item) { return item.id == id; });
    m_records.remove(id);
}

void PanelSearch::setReusable(PanelItemBuilder::BuiltClips built)
{
    // The list it replaces may be the last reference to the recent clips of before.
    PanelItemBuilder::release(m_workers, std::exchange(m_reusable, std::move(built)));
}

// `query` is taken by value because the timer and flush() pass m_pending itself, which is cleared
// below before the store gets the text.
void PanelSearch::start(QString query, bool immediate)
{
    const quint64 generation = ++m_generation;
    m_pending.clear();
    m_inFlight = true;
    QPointer<PanelSearch> self(this);
    m_store.search(query, limit, 0)
        .then(this, [this, self, generation, immediate](QFuture<QList<ClipRecord>> future) {
            // Spares the build for an outdated search; apply() checks again, as a newer query may
            // come while the worker runs.
            if (generation != m_generation)
                return;
            // A failed search shows as one without results.
            QList<ClipRecord> records;
            try {
                records = future.result();
            } catch (...) {
            }
            // The worker gets its own copies of the reusable clips, the previous items and the
            // time, so it reads no member the main thread may change meanwhile.
            m_workers.start([self, generation, immediate, records = std::move(records),
                             built = m_reusable, others = m_items, now = m_clock.now()] {
                QList<ClipItem> items = PanelItemBuilder::buildItems(records, built, others, now);
                // The full records are let go here, off the GUI thread.
                QHash<qint64, HeldRecord> held;
                held.reserve(records.size());
                for (const ClipRecord &record : records)
                    if (record.id)
                        held.insert(*record.id, HeldRecord::of(record));
                QMetaObject::invokeMethod(
                    self,
                    [self, generation, immediate, held = std::move(held), items = std::move(items)]() mutable {
                        if (self)
                            self->apply(generation, std::move(held), items, immediate);
                    },
                    Qt::QueuedConnection);
            });
        });
}

void PanelSearch::apply(quint64 generation, QHash<qint64, HeldRecord> records, const QList<ClipItem> &items,
                        bool immediate)
{
    if (generation != m_generation)
        return;
    // Everything is in place before the signal, so a slot finds isPending() false and items() in
    // step with record().
    m_inFlight = false;
    m_records = std::move(records);
    m_items = items;
    emit resultsApplied(immediate);
}
