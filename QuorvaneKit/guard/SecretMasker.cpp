#include "guard/SecretMasker.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

bool isCharacterBoundary(const QString &text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

// The UTF-16 offset at which the last `count` characters of a text begin.
qsizetype startOfLastCharacters(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype position = text.size();
    for (qsizetype i = 0; i < count && position > 0; ++i)
        position = finder.toPreviousBoundary();
    return std::max<qsizetype>(position, 0);
}

} // namespace

QString SecretMasker::bullets()
{
    return QString(8, QChar(0x2022));
}

qsizetype SecretMasker::characterCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString SecretMasker::maskedValue(const QString &secret, const SecretRule *rule)
{
    if (!rule)
        return bullets();

    // The longest kept prefix the secret begins with, the first listed on a tie. A
    // prefix counts only when it ends on a character boundary of the secret.
    QString prefix;
    for (const QString &candidate : rule->maskKeepPrefixes) {
        if (candidate.size() > prefix.size() && secret.startsWith(candidate)
            && isCharacterBoundary(secret, candidate.size()))
            prefix = candidate;
    }

    QString suffix;
    const qsizetype keep = rule->maskKeepSuffix;
    if (keep >= 1) {
        const qsizetype beyondPrefix = characterCount(secret) - characterCount(prefix);
        if (beyondPrefix >= keep + 8)
            suffix = secret.sliced(startOfLastCharacters(secret, keep));
    }
    return prefix + bullets() + suffix;
}

QString SecretMasker::mask(const QString &text, const QList<SecretMatch> &matches, const QList<SecretRule> &rules)
{
    if (matches.isEmpty())
        return text;

    QHash<QString, const SecretRule *> byID;
    for (const SecretRule &rule : rules) {
        if (!byID.contains(rule.id))
            byID.insert(rule.id, &rule);
    }

    QList<SecretMatch> ordered = matches;
    std::stable_sort(ordered.begin(), ordered.end(), [](const SecretMatch &a, const SecretMatch &b) {
        return a.range.location < b.range.location;
    });

    QString result;
    qsizetype cursor = 0;
    for (const SecretMatch &match : ordered) {
        const TextRange range = match.range;
        if (range.location < cursor || range.length < 0 || range.end() > text.size())
            continue;
        result += QStringView(text).sliced(cursor, range.location - cursor);
        result += maskedValue(text.sliced(range.location, range.length), byID.value(match.ruleID, nullptr));
        cursor = range.end();
    }
    result += QStringView(text).sliced(cursor);
    return result;
}
