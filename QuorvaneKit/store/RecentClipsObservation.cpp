/*
 * Delivers the newest clips as a signal, fed either by a database observation of its own or, while
 * m_leave is set, through an upstream one. Both routes end in cancel(), which destruction also
 * runs.
 */
#include "store/RecentClipsObservation.h"

#include "storage/ClipRepository.h"
#include "storage/database/DatabaseObservation.h"

#include <utility>

RecentClipsObservation::RecentClipsObservation() = default;

std::unique_ptr<RecentClipsObservation> RecentClipsObservation::start(const ClipRepository &repository, qint64 limit)
{
    std::unique_ptr<RecentClipsObservation> handle(new RecentClipsObservation);
    RecentClipsObservation *observation = handle.get();
    observation->m_observation = std::make_unique<DatabaseObservation>(repository.observeRecent(
        limit, observation,
        [observation](const QList<ClipRecord> &records) {
            // Needs m_observation already assigned; set before the signal, so the count matches
            // these records while slots run.
            observation->m_deliveredChanges = observation->m_observation->changesDelivered();
            emit observation->changed(records);
        },
        [observation](const DatabaseError &error) { emit observation->failed(error); }));
    return handle;
}

RecentClipsObservation::~RecentClipsObservation()
{
    cancel();
}

bool RecentClipsObservation::isActive() const
{
    return m_leave || (m_observation && m_observation->isActive());
}

quint64 RecentClipsObservation::committedChanges() const
{
    if (m_observation)
        return m_observation->changesCommitted();
    // After cancel() this route answers 0, while an own observation is still asked.
    if (m_leave && m_upstream)
        return m_upstream->committedChanges();
    return 0;
}

void RecentClipsObservation::cancel()
{
    if (m_observation)
        m_observation->cancel();
    // Emptied before the call, so a repeated or nested cancel() cannot leave twice.
    if (std::function<void()> leave = std::exchange(m_leave, nullptr))
        leave();
}
