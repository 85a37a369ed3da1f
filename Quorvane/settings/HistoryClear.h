#pragma once

#include <QDateTime>
#include <QString>

class ClipDatabase;

// One of the History page's deletions, as the user confirmed it. Every kind keeps
// pinned clips; the repository deletes the image files and checkpoints the log after it.
struct HistoryClear {
    enum class Kind { lastHour, app, all };

    Kind kind = Kind::all;
    QString bundle; // the source application, for `app`

    bool operator==(const HistoryClear &) const = default;

    // Deletes and answers the number of deleted clips; throws DatabaseError, and then
    // nothing is deleted. `now` places the last hour. Safe on a worker thread.
    qint64 run(ClipDatabase &database, const QDateTime &now) const;
};
