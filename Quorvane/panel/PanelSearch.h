#pragma once

#include "panel/HeldRecord.h"
#include "panel/PanelItemBuilder.h"
#include "display/ClipItem.h"
#include "records/ClipRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ClipStore;
class Clock;
class ClockTimer;
class QThreadPool;

// The panel's full-text search: a typed query waits for the typing pause, runs in the
// store, and its records become display items on a worker; only the latest search
// applies, an older result that arrives later is dropped. Found records are held as
// HeldRecord holds them. A build reuses the items its owner passes down (those of the
// recent clips) and those of the previous results.
//
// Main thread only.
class PanelSearch final : public QObject
{
    Q_OBJECT

public:
    static constexpr int limit = 100;
    static constexpr int delayMs = 80;

    PanelSearch(ClipStore &store, const Clock &clock, QThreadPool &workers, QObject *parent = nullptr);

    // Searches for `query` (trimmed, not empty) after the typing pause, or at once.
    void run(const QString &query, bool immediate);
    // Drops a waiting or running search and the results.
    void clear();
    // Runs a search that is still waiting for the typing pause at once.
    void flush();
    bool isPending() const;

    const QList<ClipItem> &items() const { return m_items; }
    std::optional<HeldRecord> record(qint64 id) const;
    bool contains(qint64 id) const { return m_records.contains(id); }
    qsizetype recordCount() const { return m_records.size(); }
    // Takes a deleted clip out of the results at once.
    void remove(qint64 id);
    // The clips built already elsewhere, whose items and inspections the next searches
    // may reuse.
    void setReusable(PanelItemBuilder::BuiltClips built);

signals:
    // New results are in items(); `immediate` tells a refresh from a typed search.
    void resultsApplied(bool immediate);

private:
    void start(QString query, bool immediate);
    void apply(quint64 generation, QHash<qint64, HeldRecord> records, const QList<ClipItem> &items, bool immediate);

    ClipStore &m_store;
    const Clock &m_clock;
    QThreadPool &m_workers;
    ClockTimer *m_delay = nullptr;
    QString m_pending;
    bool m_inFlight = false;
    quint64 m_generation = 0;
    QList<ClipItem> m_items;
    QHash<qint64, HeldRecord> m_records;
    PanelItemBuilder::BuiltClips m_reusable;
};
