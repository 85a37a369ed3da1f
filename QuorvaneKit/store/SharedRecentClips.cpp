/*
 * Fans one database observation per limit out to the watchers that asked for that limit. observe()
 * starts the observation on first use and gives each caller a handle of its own, on which the
 * upstream's signals are emitted again. The table m_sources holds each Source while it runs, and
 * the signal handlers keep only weak references to it. A Source leaves the table when its fetch
 * fails or when leave() takes out its last watcher.
 */
#include "SharedRecentClips_p.h"

#include "store/RecentClipsObservation.h"

SharedRecentClips::SharedRecentClips(QObject *parent) : QObject(parent) {}

SharedRecentClips::~SharedRecentClips()
{
    // Watchers that outlive the store end quietly.
    for (const std::shared_ptr<Source> &source : std::as_const(m_sources))
        for (const QPointer<RecentClipsObservation> &watcher : source->watchers)
            if (watcher)
                watcher->m_leave = nullptr;
}

std::unique_ptr<RecentClipsObservation> SharedRecentClips::observe(const ClipRepository &repository, qint64 limit)
{
    // operator[] inserts a null pointer for a limit not in the table, so a null slot means that no
    // observation runs for it yet.
    std::shared_ptr<Source> &slot = m_sources[limit];
    if (!slot) {
        slot = std::make_shared<Source>();
        slot->upstream = RecentClipsObservation::start(repository, limit);
        // A strong reference in the handlers would form a cycle: the Source owns the upstream, and
        // the upstream's connections would own the Source.
        std::weak_ptr<Source> weak = slot;
        connect(slot->upstream.get(), &RecentClipsObservation::changed, this, [weak](const QList<ClipRecord> &records) {
            const std::shared_ptr<Source> source = weak.lock();
            if (!source)
                return;
            source->last = records;
            source->lastChanges = source->upstream->deliveredChanges();
            // A slot may destroy its handle or add a watcher, which changes the list, so the loop
            // runs over a copy. A handle destroyed meanwhile reads as null through its QPointer.
            const QList<QPointer<RecentClipsObservation>> watchers = source->watchers;
            for (const QPointer<RecentClipsObservation> &watcher : watchers) {
                if (watcher && watcher->isActive()) {
                    // Set before the signal, because a slot may read deliveredChanges() while it
                    // runs.
                    watcher->m_deliveredChanges = source->lastChanges;
                    emit watcher->changed(records);
                }
            }
        });
        connect(slot->upstream.get(), &RecentClipsObservation::failed, this,
                [this, limit, weak](const DatabaseError &error) {
                    // Keeps the Source alive after it is removed from the table below.
                    const std::shared_ptr<Source> source = weak.lock();
                    if (!source)
                        return;
                    // Emitted from inside the upstream handle: it goes once its signal returned.
                    if (m_sources.value(limit) == source)
                        m_sources.remove(limit);
                    source->upstream.release()->deleteLater();
                    for (const QPointer<RecentClipsObservation> &watcher : std::as_const(source->watchers)) {
                        if (watcher && watcher->isActive()) {
                            // The Source is already out of the table, so the handle has nothing
                            // left to leave.
                            watcher->m_leave = nullptr;
                            emit watcher->failed(error);
                        }
                    }
                });
    }
    std::unique_ptr<RecentClipsObservation> watcher(new RecentClipsObservation);
    RecentClipsObservation *handle = watcher.get();
    handle->m_leave = [this, limit, handle] { leave(limit, handle); };
    handle->m_upstream = slot->upstream.get();
    slot->watchers.append(handle);
    if (slot->last) {
        // As a first fetch would: after the caller has connected to it.
        std::weak_ptr<Source> weak = slot;
        QMetaObject::invokeMethod(
            handle,
            [handle, weak] {
                const std::shared_ptr<Source> source = weak.lock();
                // By the time the queued call runs, the Source may be gone or hold a newer list;
                // the newest one is sent.
                if (source && source->last && handle->isActive()) {
                    handle->m_deliveredChanges = source->lastChanges;
                    emit handle->changed(*source->last);
                }
            },
            Qt::QueuedConnection);
    }
    return watcher;
}

void SharedRecentClips::leave(qint64 limit, RecentClipsObservation *watcher)
{
    const auto found = m_sources.find(limit);
    if (found == m_sources.end())
        return;
    // This copy keeps the Source alive past erase().
    const std::shared_ptr<Source> source = *found;
    source->watchers.removeIf([watcher](const QPointer<RecentClipsObservation> &each) {
        return !each || each == watcher;
    });
    if (source->watchers.isEmpty()) {
        m_sources.erase(found);
        // The last watcher may leave from inside the upstream's own signal.
        source->upstream->cancel();
        source->upstream.release()->deleteLater();
    }
}
