#pragma once

#include "transforms/TimestampZone.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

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
