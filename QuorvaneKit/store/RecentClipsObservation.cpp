#include "store/RecentClipsObservation.h"

#include <utility>

RecentClipsObservation::~RecentClipsObservation()
{
    cancel();
}

bool RecentClipsObservation::isActive() const
{
    return m_leave || m_observation.isActive();
}

void RecentClipsObservation::cancel()
{
    m_observation.cancel();
    if (std::function<void()> leave = std::exchange(m_leave, nullptr))
        leave();
}
