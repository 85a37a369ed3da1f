/*
 * Maps the two zone choices to their stored words and to a Qt time zone.
 */
#include "transforms/TimestampZone.h"

#include <ctime>

// The match is exact, so "UTC" or an empty string gives no zone and the caller has to choose a
// fallback.
std::optional<TimestampZone> TimestampZone::fromRawValue(const QString &raw)
{
    if (raw == QLatin1String("local"))
        return TimestampZone(local);
    if (raw == QLatin1String("utc"))
        return TimestampZone(utc);
    return std::nullopt;
}

QList<TimestampZone> TimestampZone::allCases()
{
    return {TimestampZone(local), TimestampZone(utc)};
}

QString TimestampZone::rawValue() const
{
    return value == utc ? QStringLiteral("utc") : QStringLiteral("local");
}

QTimeZone TimestampZone::timeZone() const
{
    if (value == utc)
        return QTimeZone::utc();
    // Re-read TZ so a zone changed while we run is seen.
    tzset();
    return QTimeZone::systemTimeZone();
}
