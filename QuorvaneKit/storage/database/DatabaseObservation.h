#pragma once

#include <QtGlobal>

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
    // How many committed transactions so far changed what the query reads, and how many
    // of them the last result handed over saw (read on the context's thread while a
    // result is handed over, that result's own). A result that saw as many as were
    // committed before some moment is not older than that moment. Any thread.
    quint64 changesCommitted() const;
    quint64 changesDelivered() const;

private:
    std::shared_ptr<ObservationState> m_state;
};
