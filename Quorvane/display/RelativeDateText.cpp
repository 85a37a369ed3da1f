/*
 * Chooses between relative wording from ICU and a plain short date. Times a day or more in the
 * past go straight to the date; for others the signed difference is reduced to one unit and given
 * to a formatter shared by all calls. If the formatter cannot be created or reports an error, the
 * short date is used instead.
 */
#include "display/RelativeDateText.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace {

constexpr double minute = 60;
constexpr double hour = 3600;
constexpr double day = 86'400;

// Created once, in the locale of the first call; formatting is const and thread-safe.
const icu::RelativeDateTimeFormatter *relativeFormatter()
{
    static const std::unique_ptr<icu::RelativeDateTimeFormatter> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto created = std::make_unique<icu::RelativeDateTimeFormatter>(
            icu::Locale(QLocale().name().toLatin1().constData()), nullptr, UDAT_STYLE_SHORT,
            UDISPCTX_CAPITALIZATION_FOR_STANDALONE, status);
        // A failed creation is kept as null and not retried, so later calls also get the short
        // date.
        return U_SUCCESS(status) ? std::move(created) : nullptr;
    }();
    return formatter.get();
}

// The largest unit with a whole amount, counted toward zero, as the platform formatter
// does: "90 s" is "1 min.".
std::pair<double, URelativeDateTimeUnit> amountAndUnit(double seconds)
{
    // The size picks the unit while the division keeps the sign: -7500 seconds gives -2 hours.
    const double size = std::fabs(seconds);
    const auto whole = [seconds](double unit) { return std::trunc(seconds / unit); };
    // The units from a day up serve future dates only, since the caller has already turned older
    // ones into short dates.
    if (size >= 365 * day)
        return {whole(365 * day), UDAT_REL_UNIT_YEAR};
    if (size >= 30 * day)
        return {whole(30 * day), UDAT_REL_UNIT_MONTH};
    if (size >= 7 * day)
        return {whole(7 * day), UDAT_REL_UNIT_WEEK};
    if (size >= day)
        return {whole(day), UDAT_REL_UNIT_DAY};
    if (size >= hour)
        return {whole(hour), UDAT_REL_UNIT_HOUR};
    if (size >= minute)
        return {whole(minute), UDAT_REL_UNIT_MINUTE};
    return {whole(1), UDAT_REL_UNIT_SECOND};
}

QString shortDate(const QDateTime &date)
{
    static const QLocale locale;
    return locale.toString(date.toLocalTime().date(), QLocale::ShortFormat);
}

} // namespace

QString relativeDateText(const QDateTime &date, const QDateTime &now)
{
    const double secondsAgo = date.msecsTo(now) / 1000.0;
    if (secondsAgo >= day)
        return shortDate(date);
    const icu::RelativeDateTimeFormatter *formatter = relativeFormatter();
    if (!formatter)
        return shortDate(date);
    // Negated because ICU counts the past as negative: 300 seconds ago becomes -5 minutes.
    const auto [amount, unit] = amountAndUnit(-secondsAgo);
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    formatter->formatNumeric(amount, unit, text, status);
    if (U_FAILURE(status))
        return shortDate(date);
    // The length is passed explicitly because the ICU buffer need not end in a null.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}
