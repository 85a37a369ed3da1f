#pragma once

#include "guard/SecretMatch.h"
#include "guard/SecretRule.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

// Finds secrets in a text. The rules are compiled once; a scan runs them in order behind
// a literal prefilter, validates every captured secret, resolves overlaps (severity, then
// length, then rule order) and returns the survivors in text order. Immutable: one scanner
// may be used from any number of threads at once.
class SecretScanner {
public:
    // Compiles the rules; a rule whose pattern does not compile is left out and its id
    // listed in invalidRuleIDs(). Never fails.
    explicit SecretScanner(const QList<SecretRule> &rules);

    // The built-in rules, compiled once for the whole process.
    static const SecretScanner &shared();

    // Non-overlapping matches ordered by start. The whole text is scanned, whatever its
    // size. Never fails; an empty text gives no match.
    QList<SecretMatch> scan(const QString &text, const QSet<QString> &skipRuleIDs = {}) const;

    // Ids of the rules whose pattern failed to compile, in rule order.
    const QStringList &invalidRuleIDs() const { return m_invalidRuleIDs; }
    // The rules that compiled, in the order given.
    QList<SecretRule> rules() const;

    // The validators (defined with the validator kinds). Each is total: input it cannot
    // read is rejected.
    static bool validate(SecretValidator validator, const QString &secret);
    static bool containsASCIIDigit(const QString &secret);
    static bool isNotPlaceholder(const QString &secret);
    static bool isCardNumber(const QString &secret);
    // Both take the digits alone.
    static bool hasKnownIssuer(const QString &digits);
    static bool passesLuhn(const QString &digits);
    static bool isJWT(const QString &secret);
    static bool passesHighEntropy(const QString &secret);
    static bool isPathLike(const QString &secret);
    // Bits per UTF-8 byte.
    static double shannonEntropy(const QString &secret);
    static bool isWordLike(const QString &secret);
    static bool isBase64OfText(const QString &secret);

    // Which characters may form the run that a match must lie in, and how long it must
    // be; see RunWindows in the source.
    struct RunWindows;

private:
    struct Compiled {
        SecretRule rule;
        QRegularExpression regex;
        // Lower-cased for a case-insensitive rule.
        QStringList hints;
        // Indexes into m_hints.
        QList<qsizetype> hintIndexes;
        // Set for built-in patterns without a literal to look for; the pattern then runs
        // only over the runs of text that can hold a match.
        const RunWindows *windows = nullptr;
    };
    struct Hint {
        QString text;
        bool caseInsensitive = false;
    };

    QList<bool> findHints(const QString &subject, const QList<bool> &wanted) const;

    QList<Compiled> m_compiled;
    QStringList m_invalidRuleIDs;
    // Every distinct hint of the compiled rules, looked for in one pass per scan.
    QList<Hint> m_hints;
};
