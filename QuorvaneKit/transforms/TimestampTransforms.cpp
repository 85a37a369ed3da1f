/*
 * Converts a written date or a Unix number into an ISO string, a local date string, or Unix
 * seconds or milliseconds. The two string forms resolve the input and format it in the same zone;
 * the two numeric forms try ISO first and then a Unix number, and round what is finer than their
 * unit.
 */
#include "transforms/TimestampTransforms.h"

#include "text/TimestampParsing.h"
#include "text/TransformError.h"

#include <cmath>

namespace {

std::optional<PreciseDate> parseUnixPrecise(const QString &text)
{
    if (auto date = parseUnixTimestamp(text))
        return PreciseDate{*date, 0};
    return std::nullopt;
}

// ISO comes first, so a text that both parsers accept is read as ISO.
PreciseDate isoThenUnix(const QString &text, TimestampZone zone)
{
    if (auto date = parseISOPrecise(text, zone.timeZone()))
        return *date;
    if (auto date = parseUnixPrecise(text))
        return *date;
    throw TransformError::of(TransformError::Case::invalidTimestamp);
}

// The sign is split off first so that the divisions work on a positive number: -12600 seconds
// gives 3 hours and 30 minutes, printed as -03:30.
QString offsetText(int offsetSeconds)
{
    const int magnitude = std::abs(offsetSeconds);
    return QString::asprintf("%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
}

} // namespace

namespace TimestampFormat {

QString isoString(const QDateTime &date, TimestampZone zone, bool fractionalSeconds)
{
    return isoString(date, zone.timeZone(), fractionalSeconds);
}

QString isoString(const QDateTime &date, const QTimeZone &zone, bool fractionalSeconds)
{
    const QDateTime inZone = date.toTimeZone(zone);
    QString text = inZone.toString(fractionalSeconds ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                                     : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int offset = inZone.offsetFromUtc();
    text += offset == 0 ? QStringLiteral("Z") : offsetText(offset);
    return text;
}

QString localString(const QDateTime &date, const QTimeZone &zone)
{
    const QDateTime inZone = date.toTimeZone(zone);
    return inZone.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + offsetText(inZone.offsetFromUtc());
}

} // namespace TimestampFormat

QString timestampToISO(const QString &text, TimestampZone zone)
{
    // The zone is looked up once, so reading and writing agree even if the system zone changes in
    // between.
    const QTimeZone tz = zone.timeZone();
    const ResolvedTimestamp resolved = resolveTimestamp(text, tz);
    return TimestampFormat::isoString(resolved.date, tz, resolved.isMilliseconds);
}

QString timestampToLocal(const QString &text, TimestampZone zone)
{
    const QTimeZone tz = zone.timeZone();
    return TimestampFormat::localString(resolveTimestamp(text, tz).date, tz);
}

// Integer division drops towards zero, so times before 1970 need their own branch: -1500 gives
// -((1500 + 999) / 1000) = -2, while -1000 stays at -1.
QString timestampToUnixSeconds(const QString &text, TimestampZone zone)
{
    const qint64 msecs = isoThenUnix(text, zone).date.toMSecsSinceEpoch();
    // Round down, also before 1970.
    const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
    return QString::number(seconds);
}

QString timestampToUnixMilliseconds(const QString &text, TimestampZone zone)
{
    const PreciseDate date = isoThenUnix(text, zone);
    qint64 msecs = date.date.toMSecsSinceEpoch();
    // msecs + fraction, rounded half away from zero.
    const int nanos = date.subMillisecondNanos;
    // The nanoseconds add to msecs on both sides of zero, so an exact half differs: 5 and 500000
    // is 5.5 and becomes 6, but -5 and 500000 is -4.5 and stays -5. With 600000, -5 becomes -4.
    if (msecs >= 0) {
        if (nanos >= 500000)
            ++msecs;
    } else if (nanos > 500000) {
        ++msecs;
    }
    return QString::number(msecs);
}
