#pragma once

#include <QString>

// A failure reported by SQLite, or a misuse of the database layer.
// `message` may name SQL text but never the values bound to it.
struct DatabaseError
{
    int code = 0;     // SQLite's extended result code
    QString message;  // SQLite's message, or the layer's own
    QString sql;      // the statement that failed, when there is one

    int primaryCode() const { return code & 0xff; }

    // Message, result code and statement, for logs and alerts.
    QString description() const;

    bool operator==(const DatabaseError &) const = default;
};
