#pragma once

#include "guard/SecretMatch.h"
#include "guard/SecretRule.h"

#include <QList>
#include <QString>

// Turns a text holding secrets into a preview that is safe to show: each secret becomes
// its kept prefix, eight bullets and, when long enough, its last characters. Lengths are
// counted in user-perceived characters (grapheme clusters). Pure functions.
class SecretMasker {
public:
    SecretMasker() = delete;

    // The bullet run every masked value holds exactly once.
    static QString bullets();

    // The text with each match replaced by its masked value; the rules supply the kept
    // prefixes and suffixes. A match that overlaps an earlier one or reaches past the end
    // of the text is left out.
    static QString mask(const QString &text, const QList<SecretMatch> &matches, const QList<SecretRule> &rules);

    // The replacement for one secret; with no rule, the bullets alone.
    static QString maskedValue(const QString &secret, const SecretRule *rule);

    // The number of grapheme clusters in a text.
    static qsizetype characterCount(const QString &text);
};
