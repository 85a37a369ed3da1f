/*
 * Formats a remaining time by whole-number division of the rounded-up seconds: 59.2 becomes 60 and
 * reads "1:00", while 3661 reads "1:01:01".
 */
#include "display/CountdownFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// Far beyond any countdown, and still exact in a 64-bit integer.
constexpr double maxSeconds = 1e15;

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString CountdownFormat::format(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    // Clamped before the cast, because converting a double outside the integer's range is
    // undefined.
    const qint64 t = static_cast<qint64>(std::clamp(std::ceil(seconds), 0.0, maxSeconds));
    if (t < 3600)
        return QString::number(t / 60) + u':' + twoDigits(t % 60);
    return QString::number(t / 3600) + u':' + twoDigits(t % 3600 / 60) + u':' + twoDigits(t % 60);
}
