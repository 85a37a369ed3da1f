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
    // The file was found damaged: a page that fails its authentication (the encrypting
    // layer's SQLITE_IOERR_DATA), or pages SQLite finds corrupt or unreadable.
    bool isDamage() const;
    // No room was left for what was written: a full disk (or the largest file allowed).
    bool isDiskFull() const;

    // Message, result code and statement, for logs.
    QString description() const;
    // What happened to the history file and what the user can do, in words: no result
    // code, message or statement. For the alert that ends a start.
    QString userDescription() const;

    bool operator==(const DatabaseError &) const = default;
};
