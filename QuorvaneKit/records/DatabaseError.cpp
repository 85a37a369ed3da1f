/*
 * Sorts SQLite result codes into damage, a full disk and advice for the user, and builds the log
 * line. Apart from one extended code in isDamage, the decisions rest on the primary code, the low
 * byte.
 */
#include "records/DatabaseError.h"

#include <QCoreApplication>

#include <sqlite3.h>

QString DatabaseError::description() const
{
    // The last two values go in with one arg call, so a "%1" inside SQLite's message stays as it
    // is.
    QString text = QStringLiteral("SQLite error %1 (%2): %3")
                       .arg(code)
                       .arg(QString::fromUtf8(sqlite3_errstr(code)), message);
    if (!sql.isEmpty())
        text += QStringLiteral(" - while executing `%1`").arg(sql);
    return text;
}

bool DatabaseError::isDamage() const
{
    // Compared whole, since its primary code is plain SQLITE_IOERR, which also covers failures
    // that are no damage.
    return code == SQLITE_IOERR_DATA || primaryCode() == SQLITE_CORRUPT || primaryCode() == SQLITE_NOTADB;
}

bool DatabaseError::isDiskFull() const
{
    return primaryCode() == SQLITE_FULL;
}

QString DatabaseError::userDescription() const
{
    const auto text = [](const char *english) { return QCoreApplication::translate("DatabaseError", english); };
    // Extended codes fall in with their primary one: SQLITE_CANTOPEN_ISDIR, 526, has the low byte
    // 14, SQLITE_CANTOPEN.
    switch (primaryCode()) {
    case SQLITE_NOTADB:
        // One code stands for both causes, so the text names both.
        return text("The history file is not a Quorvane history, or the key in the keyring is not the one it was "
                    "written with. Quorvane leaves the file as it is.");
    case SQLITE_CORRUPT:
        return text("The history file is damaged. Quorvane leaves it as it is.");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return text("The history file could not be opened for reading and writing. Check that you own it and "
                    "its folder and may write both, then start Quorvane again.");
    case SQLITE_FULL:
        return text("The disk that holds the history is full. Free some space, then start Quorvane again.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return text("Another program keeps the history file busy. Close it, then start Quorvane again.");
    case SQLITE_IOERR:
        return text("Reading or writing the history file failed. Check the disk, then start Quorvane again.");
    default:
        return text("The history database could not be opened.");
    }
}
