/*
 * Turns text into instants, either from digit-only Unix times or from ISO 8601 dates.
 * resolveTimestamp tries the Unix reading, then the ISO one, and throws when both give none; the
 * parsers themselves report bad input as an empty optional. The ISO path trims, converts to UTF-8
 * and reads fields at fixed byte positions, so the length and digit checks guard the byte reads
 * after them. A zone designator in the text wins over the caller's zone.
 */
#include "text/TimestampParsing.h"

#include "text/TextFunctions.h"
#include "text/TransformError.h"

#include <cmath>

namespace {

// The largest offset a time zone can have.
constexpr int maxOffsetSeconds = 18 * 3600;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads count ASCII digits at pos; -1 when any is missing or not a digit.
int readDigits(const QByteArray &b, qsizetype pos, int count)
{
    // Callers may ask for digits past the end; the -1 lets them read first and judge the length
    // afterwards.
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
    // Reading the wall time as UTC and looking a day earlier gives the offset in force before the
    // gap. With an offset of +1 h and a gap from 02:00 to 03:00, 02:30 becomes 01:30 UTC, which
    // the zone shows as 03:30.
    const QDateTime guess(date, time, QTimeZone::utc());
    const int offsetBefore = zone.offsetFromUtc(guess.addSecs(-86400));
    return guess.addSecs(-offsetBefore).toTimeZone(zone);
}

} // namespace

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

    // Reads the designator at p, which must run to the end of the text, and sets fixedOffset.
    // +05:30, +0530 and +05 are all accepted; the first gives 5 * 3600 + 30 * 60 = 19800.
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
                        // The weight starts at the tenths, so .25 gives 200000000 + 50000000.
                        // After nine digits it is 0: further digits are accepted but add nothing,
                        // and nanos stays below one second.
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

    // Second 60, the leap second, passes here and is added to the time later: 12:30:60 becomes
    // 12:31:00, while 23:59:60 lands on the next day and fails the date checks below.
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
        // Local time east of UTC runs ahead, so the offset is subtracted: 12:00+05:30 is 06:30
        // UTC.
        result = wall.addSecs(-*fixedOffset);
    } else {
        result = wallTimeInZone(date, QTime(hour, minute), givenZone).addSecs(second);
        // The date check also rejects a day that the zone skipped altogether.
        if (!result.isValid() || result.toTimeZone(givenZone).date() != date)
            return std::nullopt;
    }
    // Splits 123456789 ns into 123 ms in the date and 456789 ns beside it.
    result = result.addMSecs(nanos / 1000000);
    return PreciseDate{result, int(nanos % 1000000)};
}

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
        // Longer runs are still checked for non-digits but not summed, so they cannot overflow the
        // value.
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
    // No text suits both parsers, as the ISO form needs hyphens. Of the accepted lengths 9, 10, 12
    // and 13, the test for more than 11 picks out the millisecond ones.
    if (auto date = parseUnixTimestamp(text))
        return {*date, trimWhitespaceAndLineBreaks(text).size() > 11};
    if (auto date = parseISODate(text, zone))
        return {*date, false};
    throw TransformError::of(TransformError::Case::invalidTimestamp);
}
