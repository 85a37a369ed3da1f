#pragma once

#include <QSet>
#include <QString>

#include <atomic>

class ClipStore;

// The one owner of the excluded-application table on the capture side: seeds it once
// per database, rewrites it when the settings name another set, and reads it for a
// change. Written on one thread only (capture's reading thread), so its reads and
// writes happen in the order they were asked for; current() may also be asked on
// another. Failures are logged at the error level and never thrown.
class ExcludedApplications
{
public:
    explicit ExcludedApplications(ClipStore &store) : m_store(&store) {}

    // Writes `defaults` and the seeded flag the first time only.
    void seed(const QSet<QString> &defaults);
    // Rewrites the table with `identifiers` unless it holds the same set already.
    void replace(const QSet<QString> &identifiers);
    // The excluded set for one change: the table as stored now. Until the defaults have
    // reached the table they still count, so a failed seeding never lets a password
    // manager through; when the table cannot be read, `fallback` stands in.
    QSet<QString> current(const QSet<QString> &fallback) const;

private:
    ClipStore *m_store;
    std::atomic<bool> m_seeded = false; // the table holds the defaults, now or from before
};
