/*
 * Translates between the target names and MIME types of an X11 selection and the pasteboard
 * identifiers, in both directions and without keeping state. Several targets fold into one
 * identifier, and mimeTypesForIdentifier() unfolds it into the list to offer. Types without a rule
 * pass through unchanged both ways, so unknown formats are kept. plainTextTargets() serves
 * reading: it picks the text targets out of an offer and puts the preferred ones first.
 */
#include "linux/PasteboardMimeMapping.h"

#include "capture/PasteboardMarker.h"
#include "capture/PasteboardType.h"

#include "linux/X11TextDecoder.h"

#include <QSet>

#include <algorithm>

namespace {

bool isPlainTextTarget(const QString &mimeType)
{
    static const QSet<QString> names{
        QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"), QStringLiteral("TEXT"),
        QStringLiteral("COMPOUND_TEXT"), QStringLiteral("text/plain"),
    };
    if (names.contains(mimeType))
        return true;
    // text/plain;charset=utf-8 and the like
    return mimeType.startsWith(u"text/plain;", Qt::CaseInsensitive);
}

// Targets that steer a selection transfer and carry no content of their own. They map to an empty
// identifier, which identifiersForMimeTypes() drops.
bool isBookkeepingTarget(const QString &mimeType)
{
    static const QSet<QString> names{
        QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"), QStringLiteral("TIMESTAMP"),
        QStringLiteral("SAVE_TARGETS"), QStringLiteral("DELETE"), QStringLiteral("INCR"),
        QStringLiteral("INSERT_SELECTION"), QStringLiteral("INSERT_PROPERTY"),
    };
    return names.contains(mimeType);
}

} // namespace

QString PasteboardMimeMapping::identifierForMimeType(const QString &mimeType)
{
    if (isBookkeepingTarget(mimeType))
        return {};
    if (isPlainTextTarget(mimeType))
        return PasteboardType::string;
    // Lower case serves the comparisons only; a type that matches none is returned in its original
    // spelling. The two internal MIME type constants have to be lower case themselves, or they
    // could not match.
    const QString lower = mimeType.toLower();
    if (lower == u"text/html")
        return PasteboardType::html;
    if (lower == u"text/rtf" || lower == u"application/rtf" || lower == u"text/richtext")
        return PasteboardType::rtf;
    if (lower == u"image/png")
        return PasteboardType::png;
    if (lower == u"image/tiff")
        return PasteboardType::tiff;
    if (lower == u"text/uri-list" || lower == u"x-special/gnome-copied-files")
        return PasteboardType::fileURL;
    if (lower == internalMimeType)
        return PasteboardMarker::internal;
    if (lower == legacyInternalMimeType)
        return PasteboardMarker::legacyInternal;
    return mimeType;
}

QStringList PasteboardMimeMapping::identifiersForMimeTypes(const QStringList &mimeTypes)
{
    QStringList identifiers;
    QSet<QString> seen;
    for (const QString &mimeType : mimeTypes) {
        const QString identifier = identifierForMimeType(mimeType);
        // The first target of each identifier sets its place: UTF8_STRING, TARGETS, text/html,
        // STRING gives the string identifier, then html.
        if (identifier.isEmpty() || seen.contains(identifier))
            continue;
        seen.insert(identifier);
        identifiers.append(identifier);
    }
    return identifiers;
}

QStringList PasteboardMimeMapping::mimeTypesForIdentifier(const QString &identifier)
{
    if (identifier == PasteboardType::string)
        return {QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"),
                QStringLiteral("text/plain"), QStringLiteral("STRING"), QStringLiteral("TEXT"),
                QStringLiteral("COMPOUND_TEXT")};
    if (identifier == PasteboardType::html)
        return {QStringLiteral("text/html")};
    if (identifier == PasteboardType::rtf)
        return {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                QStringLiteral("text/richtext")};
    if (identifier == PasteboardType::png)
        return {QStringLiteral("image/png")};
    if (identifier == PasteboardType::tiff)
        return {QStringLiteral("image/tiff")};
    if (identifier == PasteboardType::fileURL)
        return {QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files")};
    // A marker goes out under two names, its MIME type and the identifier itself.
    if (identifier == PasteboardMarker::internal)
        return {QString(internalMimeType), QString(PasteboardMarker::internal)};
    if (identifier == PasteboardMarker::legacyInternal)
        return {QString(legacyInternalMimeType), QString(PasteboardMarker::legacyInternal)};
    return {identifier};
}

QStringList PasteboardMimeMapping::plainTextTargets(const QStringList &offered)
{
    // Lower is better, and -1 means not text. A text/plain with parameters ranks 1 if its charset
    // is UTF-8 and otherwise 3, behind the bare text/plain at 2, so a type that names another
    // charset is tried later than one that names none.
    auto rank = [](const QString &mimeType) {
        if (mimeType == u"UTF8_STRING")
            return 0;
        if (mimeType.startsWith(u"text/plain;", Qt::CaseInsensitive)) {
            const QString charset = X11TextDecoder::charsetOf(mimeType);
            return charset == u"utf-8" || charset == u"utf8" ? 1 : 3;
        }
        if (mimeType.compare(u"text/plain", Qt::CaseInsensitive) == 0)
            return 2;
        if (mimeType == u"STRING")
            return 4;
        if (mimeType == u"TEXT")
            return 5;
        if (mimeType == u"COMPOUND_TEXT")
            return 6;
        return -1;
    };
    QList<std::pair<int, QString>> ranked;
    for (const QString &mimeType : offered) {
        if (const int r = rank(mimeType); r >= 0)
            ranked.append({r, mimeType});
    }
    // Only the rank is compared and the sort is stable, so targets of equal rank stay in the order
    // offered. STRING, text/plain, UTF8_STRING have ranks 4, 2, 0 and come out reversed.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList targets;
    for (const auto &[r, mimeType] : ranked)
        targets.append(mimeType);
    return targets;
}
