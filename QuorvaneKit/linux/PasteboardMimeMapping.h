#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

// How the pasteboard type identifiers of the core map to the MIME types (X11 selection
// targets) that Linux applications offer. MIME types without an identifier of their own
// pass through unchanged, so a marker offered under its own name is seen as such.
namespace PasteboardMimeMapping {

// The program's own private marker and the former product's, as MIME types.
inline constexpr QLatin1StringView internalMimeType{"application/x-quorvane-internal"};
inline constexpr QLatin1StringView legacyInternalMimeType{"application/x-strayfold-internal"};
// Set by Linux password managers; the value "secret" makes a change concealed.
inline constexpr QLatin1StringView passwordManagerHint{"x-kde-passwordManagerHint"};

// The identifier a MIME type or selection target stands for; empty for the X11
// bookkeeping targets (TARGETS, TIMESTAMP, MULTIPLE, ...), which are no content.
QString identifierForMimeType(const QString &mimeType);

// The identifiers of a list of offered MIME types, in the offered order, each once.
QStringList identifiersForMimeTypes(const QStringList &mimeTypes);

// The MIME types to ask for, best first, when reading an identifier's data.
QStringList mimeTypesForIdentifier(const QString &identifier);

// The plain-text targets among `offered`, best first: UTF-8 ones, then text/plain in
// another charset, then STRING, TEXT and COMPOUND_TEXT.
QStringList plainTextTargets(const QStringList &offered);

} // namespace PasteboardMimeMapping
