#pragma once

#include "storage/SourceAppCount.h"

#include <QList>

#include <optional>

class ClipDatabase;

// What the History page shows of the store. A figure that could not be read is none,
// so the page can say so instead of showing a zero that looks real.
struct HistoryFigures {
    std::optional<qint64> count;
    qint64 imageBytes = 0;
    std::optional<QList<SourceAppCount>> apps;

    bool operator==(const HistoryFigures &) const = default;

    // Reads them; safe on a worker thread.
    static HistoryFigures read(ClipDatabase &database);
};
