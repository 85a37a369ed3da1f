/*
 * Ties the observation's life to this object: destruction cancels it, just as cancel() does.
 */
#include "storage/RecentClipsObservation.h"

RecentClipsObservation::~RecentClipsObservation()
{
    m_observation.cancel();
}

bool RecentClipsObservation::isActive() const
{
    return m_observation.isActive();
}

void RecentClipsObservation::cancel()
{
    m_observation.cancel();
}
