#pragma once

#include "preview/JSONToken.h"
#include "design/ThemeColor.h"

#include <QList>
#include <QStringView>
#include <QTextLayout>

// JSON colouring for the text preview and the palette's output box. The scanner does
// not validate: any text yields tokens by the same few rules.
namespace JSONHighlighting {

// The preview colours the first 64 Ki code units, the palette's output box 4,000.
constexpr qsizetype previewLimit = 65'536;
constexpr qsizetype paletteLimit = 4'000;

// The tokens of the first `limit` UTF-16 code units of `text`, in order, never
// overlapping and never reaching past the scanned units.
QList<JSONToken> tokenize(QStringView text, qsizetype limit);

// The theme colour of a token kind.
ThemeColor color(JSONTokenKind kind);

// Format ranges over `text` (offsets into `text` as given, the first `paletteLimit`
// units coloured): for a QTextLayout or a QLabel-free painter. A text that
// goes into a QTextDocument must have its line breaks made LF first
// (LineBreaks::normalized), or the offsets drift at every CRLF.
QList<QTextLayout::FormatRange> highlightedText(QStringView text);

} // namespace JSONHighlighting
