#pragma once

#include "transforms/ResolvedTimestamp.h"
#include "transforms/TimestampZone.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Unix seconds (9 or 10 digits) or milliseconds (12 or 13 digits) after 1970 UTC,
// surrounding white space ignored; none for anything else.
std::optional<QDateTime> parseUnixTimestamp(const QString &text);
// An ISO 8601 date or date-time (10 to 40 bytes); a text without a zone designator
// is read in the given zone. Impossible dates give none. Dates keep milliseconds.
std::optional<QDateTime> parseISODate(const QString &text, const QTimeZone &zone);
// Unix first, then ISO; throws invalidTimestamp.
ResolvedTimestamp resolveTimestamp(const QString &text, const QTimeZone &zone);

namespace TimestampFormat {
// Internet date-time in the zone: "Z" for a zero offset, else "+hh:mm".
QString isoString(const QDateTime &date, TimestampZone zone, bool fractionalSeconds);
QString isoString(const QDateTime &date, const QTimeZone &zone, bool fractionalSeconds);
// "yyyy-MM-dd HH:mm:ss xxx": the offset always as sign, hours, ":" and minutes.
QString localString(const QDateTime &date, const QTimeZone &zone);
} // namespace TimestampFormat

// The timestamp rows of the transform table; each throws invalidTimestamp.
QString timestampToISO(const QString &text, TimestampZone zone);
QString timestampToLocal(const QString &text, TimestampZone zone);
QString timestampToUnixSeconds(const QString &text, TimestampZone zone);
QString timestampToUnixMilliseconds(const QString &text, TimestampZone zone);
