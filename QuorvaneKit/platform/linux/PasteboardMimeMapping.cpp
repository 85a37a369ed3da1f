/*
 * Translates between the MIME types and X11 target names of a Linux clipboard and the core's own
 * pasteboard identifiers. Reading maps many names to one identifier and drops the duplicates;
 * writing expands an identifier into the names it is offered under. The two directions are
 * separate tables kept in step by hand, so a new format needs a branch in both. Types without a
 * branch pass through unchanged either way.
 */
#include "platform/linux/PasteboardMimeMapping.h"

#include "capture/PasteboardMarker.h"
#include "capture/PasteboardType.h"

#include <QSet>

namespace {

bool isPlainTextTarget(const QString &mimeType)
{
    static const QSet<QString> names{
        QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"), QStringLiteral("TEXT"),
        QStringLiteral("COMPOUND_TEXT"), QStringLiteral("text/plain"),
    };
    // These names are matched with their exact case; only the "text/plain;" prefix below ignores
    // it.
    if (names.contains(mimeType))
        return true;
    // text/plain;charset=utf-8 and the like
    return mimeType.startsWith(u"text/plain;", Qt::CaseInsensitive);
}

// These targets belong to the X11 selection protocol and carry no content. Without this test they
// would pass through as if they were formats.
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
    // The empty string means "no format"; identifiersForMimeTypes skips it.
    if (isBookkeepingTarget(mimeType))
        return {};
    if (isPlainTextTarget(mimeType))
        return PasteboardType::string;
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
    // The comparison is with the lower-case form, so both internal MIME constants match only if
    // they are themselves in lower case.
    if (lower == internalMimeType)
        return PasteboardMarker::internal;
    if (lower == legacyInternalMimeType)
        return PasteboardMarker::legacyInternal;
    // The name is returned with its original case, not the lower-case copy, so it can still be
    // used to ask for the data.
    return mimeType;
}

QStringList PasteboardMimeMapping::identifiersForMimeTypes(const QStringList &mimeTypes)
{
    QStringList identifiers;
    QSet<QString> seen;
    // The order of first appearance is kept: TARGETS, UTF8_STRING, text/plain, text/html gives the
    // string identifier, then the html one.
    for (const QString &mimeType : mimeTypes) {
        const QString identifier = identifierForMimeType(mimeType);
        if (identifier.isEmpty() || seen.contains(identifier))
            continue;
        seen.insert(identifier);
        identifiers.append(identifier);
    }
    return identifiers;
}

// Not an exact inverse: TEXT and COMPOUND_TEXT are recognised as text when read but are not
// offered here.
QStringList PasteboardMimeMapping::mimeTypesForIdentifier(const QString &identifier)
{
    if (identifier == PasteboardType::string)
        return {QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"),
                QStringLiteral("text/plain"), QStringLiteral("STRING")};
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
    if (identifier == PasteboardMarker::internal)
        return {QString(internalMimeType), QString(PasteboardMarker::internal)};
    if (identifier == PasteboardMarker::legacyInternal)
        return {QString(legacyInternalMimeType), QString(PasteboardMarker::legacyInternal)};
    return {identifier};
}

// STRING is Latin-1 by the X11 conventions, so its bytes differ from the UTF-8 targets offered
// beside it: "é" is the one byte E9 here and C3 A9 in UTF8_STRING.
bool PasteboardMimeMapping::isLatin1TextTarget(const QString &mimeType)
{
    return mimeType == u"STRING";
}
