#include "transforms/TimestampTransforms.h"

#include "transforms/TextFunctions.h"
#include "transforms/TransformError.h"

#include <cmath>

namespace {

// The largest offset a time zone can have.
constexpr int maxOffsetSeconds = 18 * 3600;

// A parsed ISO date with the part of a millisecond a QDateTime cannot hold, kept for
// the rounding of "time.unixms".
struct PreciseDate
{
    QDateTime date;
    int subMillisecondNanos = 0;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads count ASCII digits at pos; -1 when any is missing or not a digit.
int readDigits(const QByteArray &b, qsizetype pos, int count)
{
    if (pos + count > b.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = b.at(pos + i);
        if (!isDigit(c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Local wall time to an instant. A time in a spring-forward gap moves forward by the
// gap's length, as calendar arithmetic does.
QDateTime wallTimeInZone(QDate date, QTime time, const QTimeZone &zone)
{
    QDateTime dt(date, time, zone);
    if (dt.isValid())
        return dt;
    const QDateTime guess(date, time, QTimeZone::utc());
    const int offsetBefore = zone.offsetFromUtc(guess.addSecs(-86400));
    return guess.addSecs(-offsetBefore).toTimeZone(zone);
}

std::optional<PreciseDate> parseISOPrecise(const QString &text, const QTimeZone &givenZone)
{
    const QString trimmed = trimWhitespaceAndLineBreaks(text);
    if (trimmed.size() > 40) // never fewer UTF-8 bytes than UTF-16 units
        return std::nullopt;
    const QByteArray b = trimmed.toUtf8();
    const qsizetype n = b.size();
    if (n < 10 || n > 40)
        return std::nullopt;

    const int year = readDigits(b, 0, 4);
    const int month = readDigits(b, 5, 2);
    const int day = readDigits(b, 8, 2);
    if (year < 0 || month < 0 || day < 0 || b.at(4) != '-' || b.at(7) != '-')
        return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    qint64 nanos = 0;
    std::optional<int> fixedOffset; // seconds east of UTC

    auto readZone = [&](qsizetype p) -> bool {
        const char c = b.at(p);
        if (c == 'Z' || c == 'z') {
            if (p != n - 1)
                return false;
            fixedOffset = 0;
            return true;
        }
        if (c != '+' && c != '-')
            return false;
        const int hours = readDigits(b, p + 1, 2);
        if (hours < 0)
            return false;
        qsizetype q = p + 3;
        if (q < n && b.at(q) == ':')
            ++q;
        int minutes = 0;
        if (q < n) {
            if (n - q != 2)
                return false;
            minutes = readDigits(b, q, 2);
            if (minutes < 0)
                return false;
        }
        if (hours > 23 || minutes > 59)
            return false;
        const int offset = (hours * 3600 + minutes * 60) * (c == '-' ? -1 : 1);
        if (std::abs(offset) > maxOffsetSeconds)
            return false;
        fixedOffset = offset;
        return true;
    };

    if (n > 10) {
        const char sep = b.at(10);
        if (sep != 'T' && sep != 't' && sep != ' ')
            return std::nullopt;
        hour = readDigits(b, 11, 2);
        minute = readDigits(b, 14, 2);
        if (hour < 0 || minute < 0 || n < 16 || b.at(13) != ':')
            return std::nullopt;
        if (n > 16) {
            if (b.at(16) != ':') {
                if (!readZone(16))
                    return std::nullopt;
            } else {
                second = readDigits(b, 17, 2);
                if (second < 0)
                    return std::nullopt;
                if (n > 19) {
                    qsizetype zoneAt = 19;
                    if (b.at(19) == '.' || b.at(19) == ',') {
                        if (n == 20 || !isDigit(b.at(20)))
                            return std::nullopt;
                        qsizetype p = 20;
                        qint64 weight = 100000000;
                        while (p < n && isDigit(b.at(p))) {
                            nanos += (b.at(p) - '0') * weight;
                            weight /= 10;
                            ++p;
                        }
                        zoneAt = p;
                    }
                    if (zoneAt < n && !readZone(zoneAt))
                        return std::nullopt;
                }
            }
        }
    }

    if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    QDateTime result;
    if (fixedOffset) {
        // Read back in the fixed zone, that is, in UTC before the offset is applied.
        const QDateTime wall = QDateTime(date, QTime(hour, minute), QTimeZone::utc()).addSecs(second);
        if (wall.date() != date)
            return std::nullopt;
        result = wall.addSecs(-*fixedOffset);
    } else {
        result = wallTimeInZone(date, QTime(hour, minute), givenZone).addSecs(second);
        if (!result.isValid() || result.toTimeZone(givenZone).date() != date)
            return std::nullopt;
    }
    result = result.addMSecs(nanos / 1000000);
    return PreciseDate{result, int(nanos % 1000000)};
}

std::optional<PreciseDate> parseUnixPrecise(const QString &text)
{
    if (auto date = parseUnixTimestamp(text))
        return PreciseDate{*date, 0};
    return std::nullopt;
}

PreciseDate isoThenUnix(const QString &text, TimestampZone zone)
{
    if (auto date = parseISOPrecise(text, zone.timeZone()))
        return *date;
    if (auto date = parseUnixPrecise(text))
        return *date;
    throw TransformError::of(TransformError::Case::invalidTimestamp);
}

QString offsetText(int offsetSeconds)
{
    const int magnitude = std::abs(offsetSeconds);
    return QString::asprintf("%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
}

} // namespace

std::optional<QDateTime> parseUnixTimestamp(const QString &text)
{
    const QString trimmed = trimWhitespaceAndLineBreaks(text);
    const qsizetype digits = trimmed.size();
    if (digits == 0)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : trimmed) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
        if (digits <= 13)
            value = value * 10 + (c.unicode() - '0');
    }
    if (digits == 9 || digits == 10)
        return QDateTime::fromSecsSinceEpoch(value, QTimeZone::utc());
    if (digits == 12 || digits == 13)
        return QDateTime::fromMSecsSinceEpoch(value, QTimeZone::utc());
    return std::nullopt;
}

std::optional<QDateTime> parseISODate(const QString &text, const QTimeZone &zone)
{
    if (auto precise = parseISOPrecise(text, zone))
        return precise->date;
    return std::nullopt;
}

ResolvedTimestamp resolveTimestamp(const QString &text, const QTimeZone &zone)
{
    if (auto date = parseUnixTimestamp(text))
        return {*date, trimWhitespaceAndLineBreaks(text).size() > 11};
    if (auto date = parseISODate(text, zone))
        return {*date, false};
    throw TransformError::of(TransformError::Case::invalidTimestamp);
}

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
    const QTimeZone tz = zone.timeZone();
    const ResolvedTimestamp resolved = resolveTimestamp(text, tz);
    return TimestampFormat::isoString(resolved.date, tz, resolved.isMilliseconds);
}

QString timestampToLocal(const QString &text, TimestampZone zone)
{
    const QTimeZone tz = zone.timeZone();
    return TimestampFormat::localString(resolveTimestamp(text, tz).date, tz);
}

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
    if (msecs >= 0) {
        if (nanos >= 500000)
            ++msecs;
    } else if (nanos > 500000) {
        ++msecs;
    }
    return QString::number(msecs);
}
