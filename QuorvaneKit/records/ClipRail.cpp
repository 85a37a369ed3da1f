/*
 * Turns rails into their stored names and back, and sorts a clip into a rail. The names stand in
 * one switch, which fromRawValue searches through allCases(), so both directions agree. railFor
 * settles guard, kind and missing text first and classifies only what is left.
 */
#include "records/ClipRail.h"

#include "classification/ContentClassifier.h"
#include "classification/ContentKind.h"

QString ClipRail::rawValue() const
{
    switch (m_value) {
    case text: return QStringLiteral("text");
    case code: return QStringLiteral("code");
    case link: return QStringLiteral("link");
    case image: return QStringLiteral("image");
    case file: return QStringLiteral("file");
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<ClipRail> ClipRail::fromRawValue(QStringView raw)
{
    for (ClipRail rail : allCases()) {
        if (rail.rawValue() == raw)
            return rail;
    }
    return std::nullopt;
}

const QList<ClipRail> &ClipRail::allCases()
{
    // A rail missing here could be written by rawValue but not read back by fromRawValue.
    static const QList<ClipRail> rails = {text, code, link, image, file};
    return rails;
}

static ClipRail railForContentKind(ContentKind kind)
{
    switch (kind) {
    case ContentKind::json:
    case ContentKind::jwt:
    case ContentKind::base64:
    case ContentKind::uuid:
    case ContentKind::code:
        return ClipRail::code;
    case ContentKind::url:
    case ContentKind::email:
        return ClipRail::link;
    case ContentKind::filePath:
        return ClipRail::file;
    // These have no rail of their own and count as plain text.
    case ContentKind::timestamp:
    case ContentKind::color:
    case ContentKind::plainText:
        return ClipRail::text;
    }
    return ClipRail::text;
}

std::optional<ClipRail> ClipRail::railFor(const QString &kind, const std::optional<QString> &text, bool guarded,
                                          const QDateTime &now, const QTimeZone &zone)
{
    // Comes before the kind checks, so a guarded image has no rail either and guarded text is not
    // classified.
    if (guarded)
        return std::nullopt;
    if (kind == QLatin1String("image"))
        return ClipRail::image;
    if (kind == QLatin1String("file") || kind == QLatin1String("files"))
        return ClipRail::file;
    if (!text)
        return ClipRail::text;
    return railForContentKind(ContentClassifier::inspect(*text, now, zone).kind);
}
