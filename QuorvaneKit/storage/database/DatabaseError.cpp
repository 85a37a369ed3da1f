/*
 * Formats a database error as one line of text, adding the statement only when there is one.
 */
#include "storage/database/DatabaseError.h"

#include <sqlite3.h>

QString DatabaseError::description() const
{
    // The last two texts are filled in by one arg() call, so a "%1" inside the message is left
    // alone.
    QString text = QStringLiteral("SQLite error %1 (%2): %3")
                       .arg(code)
                       .arg(QString::fromUtf8(sqlite3_errstr(code)), message);
    if (!sql.isEmpty())
        text += QStringLiteral(" - while executing `%1`").arg(sql);
    return text;
}
