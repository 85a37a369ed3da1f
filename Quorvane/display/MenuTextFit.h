#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// Shortening a text to a width with an ellipsis, for menu rows. Characters are
// grapheme clusters, so a cut never splits an emoji or an accented letter.
namespace MenuTextFit {

enum class Mode {
    tail,   // keep the start, ellipsis at the end
    middle, // keep start and end, ellipsis between
};

inline constexpr char16_t ellipsis = u'\u2026';

// The text on one line, shortened with the ellipsis until it fits the width; at least
// the ellipsis. Measures about log2(n) + 2 strings.
QString fit(const QString &text, const QFont &font, Mode mode, double maxWidth);
// The width of the text drawn in the font.
double width(const QString &text, const QFont &font);
// Every line break (CR LF counts as one) and every tab becomes one space.
QString flattened(const QString &text);
// The first k characters and the ellipsis (tail, trimmed of spaces and tabs), or the
// first k - k/2 characters, the ellipsis and the last k/2 (middle).
QString truncated(const QStringList &characters, qsizetype keep, Mode mode);

} // namespace MenuTextFit
