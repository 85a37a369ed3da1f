/*
 * Implements the handle's side of an observation: it holds state that it shares with the pool, and
 * an empty handle counts as inactive with zero changes.
 */
#include "storage/database/DatabaseObservation.h"

#include "storage/database/ObservationState.h"

DatabaseObservation &DatabaseObservation::operator=(DatabaseObservation &&other) noexcept
{
    if (this != &other) {
        // Dropping the pointer alone would leave the old observation running, because the pool
        // holds a reference too.
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void DatabaseObservation::cancel()
{
    if (m_state) {
        m_state->cancel();
        m_state.reset();
    }
}

quint64 DatabaseObservation::changesCommitted() const
{
    if (!m_state)
        return 0;
    std::lock_guard lock(m_state->mutex);
    return m_state->changes;
}

quint64 DatabaseObservation::changesDelivered() const
{
    return m_state ? m_state->delivered.load() : 0;
}

bool DatabaseObservation::isActive() const
{
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    return !m_state->cancelled && !m_state->ended;
}
