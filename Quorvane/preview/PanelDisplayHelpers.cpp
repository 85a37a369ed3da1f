/*
 * Turns a clip's flags, kinds, sizes and times into short display values, with no state held
 * between calls. The badge, the colour and the two text-style tests read the same ClipItem fields,
 * and the first matching test decides, so the order of the tests matters. The remaining functions
 * work on plain values and format them with units, or flatten them to one line.
 */
#include "preview/PanelDisplayHelpers.h"

#include "design/Theme.h"

#include <QCoreApplication>

#include <cmath>

namespace {

QString badge(const char *word)
{
    // Upper-casing comes after the lookup, so the translation key is the word as the callers write
    // it.
    return QCoreApplication::translate("PanelDisplay", word).toUpper();
}

} // namespace

QString typeBadgeText(const ClipItem &item)
{
    // Tested before the kinds, so a masked clip's badge does not tell what kind of content it
    // hides.
    if (item.isMasked)
        return badge("Secret");
    if (item.kind == ClipDisplayKind::file)
        return badge("File");
    if (item.kind == ClipDisplayKind::image)
        return badge("Image");
    if (!item.contentKind)
        return badge("Text");
    switch (item.contentKind->value()) {
    case ContentKind::timestamp: return badge("Time");
    case ContentKind::color: return badge("Color");
    case ContentKind::filePath: return badge("Path");
    case ContentKind::plainText: return badge("Text");
    case ContentKind::email: return badge("Email");
    case ContentKind::json:
    case ContentKind::jwt:
    case ContentKind::url:
    case ContentKind::base64:
    case ContentKind::uuid:
    case ContentKind::code: return item.contentKind->badge();
    }
    return badge("Text");
}

ThemeColor typeColor(const ClipItem &item)
{
    if (item.isMasked)
        return Theme::amber;
    // Files have no test of their own here: one without a content kind gets the secondary ink.
    if (item.kind == ClipDisplayKind::image)
        return Theme::typeImage;
    if (!item.contentKind)
        return Theme::inkSecondary;
    switch (item.contentKind->value()) {
    case ContentKind::json: return Theme::typeJSON;
    case ContentKind::jwt: return Theme::typeJWT;
    case ContentKind::url:
    case ContentKind::email: return Theme::typeLink;
    case ContentKind::base64: return Theme::typeBase64;
    case ContentKind::color: return Theme::typeColor;
    case ContentKind::code: return Theme::typeCode;
    default: return Theme::inkSecondary;
    }
}

bool showsLineNumbers(const ClipItem &item)
{
    return item.contentKind == ContentKind::json || item.contentKind == ContentKind::code;
}

bool hasMonospacedKind(const ClipItem &item)
{
    if (!item.contentKind)
        return false;
    switch (item.contentKind->value()) {
    case ContentKind::json:
    case ContentKind::jwt:
    case ContentKind::url:
    case ContentKind::base64:
    case ContentKind::uuid:
    case ContentKind::filePath:
    case ContentKind::code: return true;
    default: return false;
    }
}

QString formatByteCount(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    // 1023 gives "1023 B", 1024 gives "1.0 KB" and 1536 gives "1.5 KB".
    if (bytes < 1024 * 1024)
        return QString::asprintf("%.1f KB", static_cast<double>(bytes) / 1024.0);
    return QString::asprintf("%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

QString formatAge(double seconds)
{
    const double truncated = std::trunc(seconds / 60);
    // Out-of-range values clamp rather than overflow the conversion.
    const qint64 minutes = std::isfinite(truncated) ? static_cast<qint64>(std::clamp(truncated, -1e15, 1e15)) : 0;
    // Zero and negative ages land here too and are raised to "1m".
    if (minutes <= 59)
        return QStringLiteral("%1m").arg(std::max<qint64>(minutes, 1));
    // 2880 minutes are 48 hours: 2879 / 60 gives "47h", while 2880 goes on to the days as "2d".
    if (minutes < 2880)
        return QStringLiteral("%1h").arg(minutes / 60);
    return QStringLiteral("%1d").arg(minutes / 1440);
}

QString oneLineText(QString text)
{
    // Pairs go first; the loop below would turn CR and LF into two spaces.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = u' ';
    }
    return text;
}

QString clockTimeText(const QDateTime &date, const QTimeZone &zone)
{
    return date.toTimeZone(zone).toString(QStringLiteral("HH:mm:ss"));
}
