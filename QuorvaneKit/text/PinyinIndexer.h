#pragma once

#include <QString>

// Toneless pinyin of the Han characters in a clip's text, stored beside the text so
// that the full-text index finds the clip by its pinyin or its syllable initials.
namespace PinyinIndexer {

struct Result {
    QString pinyin;   // empty when the text has no Han character
    QString initials; // empty when the text has no Han character

    bool operator==(const Result &) const = default;
};

// Only the head of a text is transliterated; the rest stays reachable through the
// ordinary full-text and trigram indexes.
inline constexpr qsizetype maxCharacters = 2000; // grapheme clusters

// The pinyin run followed by the separate words ("nihaoshijie ni hao shi jie"), and
// the first letter of each word ("nhsj"). Never fails.
Result index(const QString &text);

} // namespace PinyinIndexer
