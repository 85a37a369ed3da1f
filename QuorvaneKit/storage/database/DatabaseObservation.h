#pragma once

#include <memory>

struct ObservationState;

// Keeps an observation started by DatabasePool::observe running; destroying (or
// cancelling) it stops the observation. Once stopped on the thread that receives the
// results, no further result or error is delivered.
class DatabaseObservation
{
public:
    DatabaseObservation() = default;
    explicit DatabaseObservation(std::shared_ptr<ObservationState> state) : m_state(std::move(state)) {}
    ~DatabaseObservation() { cancel(); }

    DatabaseObservation(DatabaseObservation &&) noexcept = default;
    DatabaseObservation &operator=(DatabaseObservation &&other) noexcept;
    DatabaseObservation(const DatabaseObservation &) = delete;
    DatabaseObservation &operator=(const DatabaseObservation &) = delete;

    void cancel();
    // False once cancelled, ended by an error, or its context object was destroyed.
    bool isActive() const;

private:
    std::shared_ptr<ObservationState> m_state;
};
