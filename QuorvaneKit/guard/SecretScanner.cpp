#include "guard/SecretScanner.h"

#include "text/Utf8Text.h"

#include <QByteArrayView>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace {

struct Candidate {
    qsizetype position; // index into the compiled rules
    TextRange range;
};

// The two characters outside ASCII whose lower-case form holds an ASCII letter: the
// Kelvin sign ("k") and the capital I with dot above ("i" and a combining dot).
constexpr char16_t kelvinSign = 0x212A;
constexpr char16_t capitalIWithDot = 0x0130;

bool isASCII(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 128; });
}

char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Whether the hint occurs at `at`, for a case-insensitive hint as it would in the
// lower-cased text (the hint itself is lower-case ASCII).
bool hintAt(const char16_t *text, qsizetype size, qsizetype at, const QString &hint, bool caseInsensitive)
{
    const qsizetype length = hint.size();
    if (at + length > size)
        return false;
    const char16_t *h = QStringView(hint).utf16();
    if (!caseInsensitive) {
        for (qsizetype j = 0; j < length; ++j) {
            if (text[at + j] != h[j])
                return false;
        }
        return true;
    }
    for (qsizetype j = 0; j < length; ++j) {
        char16_t c = text[at + j];
        if (c == kelvinSign)
            c = u'k';
        else if (c == capitalIWithDot && j == length - 1)
            c = u'i'; // followed by the combining dot, which no ASCII hint holds
        if (asciiLower(c) != h[j])
            return false;
    }
    return true;
}

} // namespace

// A regular expression for a character class alone (no literal) runs its matcher at
// nearly every position of ordinary text. For the two built-in patterns of that kind
// every match lies inside a maximal run of characters from one ASCII set, and their
// look-arounds only test characters of that set, or a few characters before the run,
// so running the pattern over each such run, with those characters before it, gives
// exactly the matches of the whole text.
struct SecretScanner::RunWindows {
    // Bit 1: the character belongs to the run; bit 2: it counts towards minCount.
    std::array<quint8, 128> classes{};
    // Every run character counts: a run needs minCount characters.
    bool countsAll = false;
    qsizetype minCount = 0;
    qsizetype maxLength = 0; // runs longer than this hold no match; 0: no limit
    qsizetype before = 0;    // characters before a run that the look-behind reads

    template <typename Visit>
    void forEach(QStringView text, Visit visit) const
    {
        const char16_t *data = text.utf16();
        const qsizetype size = text.size();
        const auto kind = [&](qsizetype i) -> quint8 { return data[i] < 128 ? classes[data[i]] : 0; };
        const qsizetype minLength = std::max<qsizetype>(minCount, 1);
        if (minCount > 0 && !countsAll) {
            // Too few counted characters in the whole text: no run can have enough.
            qsizetype total = 0;
            for (qsizetype i = 0; i < size; ++i)
                total += kind(i) >> 1;
            if (total < minCount)
                return;
        }
        // Every run starting before `i` has been dealt with. A run of minLength or more
        // characters that starts at or after `i` covers the position minLength - 1
        // further on, so only that position needs looking at first.
        qsizetype i = 0;
        while (i + minLength <= size) {
            const qsizetype probe = i + minLength - 1;
            if (!(kind(probe) & 1)) {
                i = probe + 1;
                continue;
            }
            qsizetype start = probe;
            while (start > i && (kind(start - 1) & 1))
                --start;
            qsizetype end = probe + 1;
            while (end < size && (kind(end) & 1))
                ++end;
            const qsizetype length = end - start;
            if (length >= minLength && (maxLength == 0 || length <= maxLength)) {
                qsizetype counted = length;
                if (!countsAll) {
                    counted = 0;
                    for (qsizetype k = start; k < end; ++k)
                        counted += kind(k) >> 1;
                }
                if (counted >= minCount)
                    visit(start, length);
            }
            i = end;
        }
    }
};

namespace {

SecretScanner::RunWindows makeWindows(const char *runCharacters, const char *countedCharacters, qsizetype minCount,
                                      qsizetype maxLength, qsizetype before = 0)
{
    SecretScanner::RunWindows windows;
    for (const char *c = runCharacters; *c; ++c)
        windows.classes[quint8(*c)] |= 1;
    for (const char *c = countedCharacters; *c; ++c)
        windows.classes[quint8(*c)] |= 2;
    windows.countsAll = QByteArrayView(runCharacters) == QByteArrayView(countedCharacters);
    windows.minCount = minCount;
    windows.maxLength = maxLength;
    windows.before = before;
    return windows;
}

#define ALNUM "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"

// The windows for a rule whose pattern is one of those two built-in patterns, unchanged.
const SecretScanner::RunWindows *windowsFor(const SecretRule &rule)
{
    // A high-entropy token is a whole run of 20 to 200 token characters.
    static const SecretScanner::RunWindows highEntropyWindows =
        makeWindows(ALNUM "+/_=-", ALNUM "+/_=-", 20, 200);
    // A card number is 13 to 19 digits with single spaces or hyphens between them.
    // The look-behind reads the two characters before the run: a digit and a decimal
    // point there make the run a number's fraction.
    static const SecretScanner::RunWindows cardWindows = makeWindows("0123456789 -", "0123456789", 13, 0, 2);

    if (rule.caseInsensitive)
        return nullptr;
    const auto samePattern = [&](const char *id) {
        const auto builtIn = SecretRule::builtInRule(QString::fromLatin1(id));
        return builtIn && builtIn->pattern == rule.pattern;
    };
    if (samePattern("high-entropy-token"))
        return &highEntropyWindows;
    if (samePattern("credit-card"))
        return &cardWindows;
    return nullptr;
}

} // namespace

SecretScanner::SecretScanner(const QList<SecretRule> &rules)
{
    for (const SecretRule &rule : rules) {
        QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
        if (rule.caseInsensitive)
            options |= QRegularExpression::CaseInsensitiveOption;
        QRegularExpression regex(rule.pattern, options);
        // isValid() compiles (and JIT-compiles) now, so scans only ever read the pattern.
        if (!regex.isValid()) {
            m_invalidRuleIDs.append(rule.id);
            continue;
        }
        QStringList hints = rule.hints;
        if (rule.caseInsensitive) {
            for (QString &hint : hints)
                hint = hint.toLower();
        }
        QList<qsizetype> hintIndexes;
        for (const QString &hint : std::as_const(hints)) {
            qsizetype index = 0;
            while (index < m_hints.size()
                   && !(m_hints.at(index).text == hint && m_hints.at(index).caseInsensitive == rule.caseInsensitive))
                ++index;
            if (index == m_hints.size())
                m_hints.append(Hint{hint, rule.caseInsensitive});
            hintIndexes.append(index);
        }
        m_compiled.append(Compiled{rule, regex, hints, hintIndexes, windowsFor(rule)});
    }
}

const SecretScanner &SecretScanner::shared()
{
    static const SecretScanner scanner(SecretRule::builtIn());
    return scanner;
}

QList<SecretRule> SecretScanner::rules() const
{
    QList<SecretRule> rules;
    rules.reserve(m_compiled.size());
    for (const Compiled &compiled : m_compiled)
        rules.append(compiled.rule);
    return rules;
}

QList<SecretMatch> SecretScanner::scan(const QString &text, const QSet<QString> &skipRuleIDs) const
{
    if (text.isEmpty())
        return {};

    // PCRE2 refuses invalid UTF-16; a lone surrogate becomes U+FFFD, which keeps every
    // offset where it was.
    const QString subject = withoutLoneSurrogates(text);

    QList<bool> wantedHints(m_hints.size(), false);
    for (const Compiled &compiled : m_compiled) {
        if (!skipRuleIDs.contains(compiled.rule.id)) {
            for (qsizetype index : compiled.hintIndexes)
                wantedHints[index] = true;
        }
    }
    const QList<bool> foundHints = findHints(subject, wantedHints);

    std::vector<Candidate> candidates;
    const auto collect = [&](qsizetype position, QStringView view, qsizetype offset) {
        const SecretRule &rule = m_compiled.at(position).rule;
        // The subject was made valid UTF-16 above, so PCRE2 need not check it again.
        QRegularExpressionMatchIterator matches = m_compiled.at(position).regex.globalMatch(
            view, 0, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (rule.secretGroup < 0 || rule.secretGroup > match.lastCapturedIndex())
                continue;
            const qsizetype start = offset + match.capturedStart(rule.secretGroup);
            const qsizetype length = match.capturedLength(rule.secretGroup);
            if (start < offset || length <= 0)
                continue;
            if (rule.validator != SecretValidator::none
                && !validate(rule.validator, subject.sliced(start, length)))
                continue;
            candidates.push_back(Candidate{position, TextRange{start, length}});
        }
    };

    for (qsizetype position = 0; position < m_compiled.size(); ++position) {
        const Compiled &compiled = m_compiled.at(position);
        if (skipRuleIDs.contains(compiled.rule.id))
            continue;
        if (!compiled.hintIndexes.isEmpty()
            && std::none_of(compiled.hintIndexes.cbegin(), compiled.hintIndexes.cend(),
                            [&](qsizetype index) { return foundHints.at(index); }))
            continue;
        if (compiled.windows) {
            const qsizetype before = compiled.windows->before;
            compiled.windows->forEach(subject, [&](qsizetype start, qsizetype length) {
                const qsizetype from = std::max<qsizetype>(0, start - before);
                collect(position, QStringView(subject).sliced(from, start + length - from), from);
            });
        } else {
            collect(position, subject, 0);
        }
    }
    if (candidates.empty())
        return {};

    std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate &a, const Candidate &b) {
        const SecretSeverity severityA = m_compiled.at(a.position).rule.severity;
        const SecretSeverity severityB = m_compiled.at(b.position).rule.severity;
        if (severityA != severityB)
            return severityA > severityB;
        if (a.range.length != b.range.length)
            return a.range.length > b.range.length;
        return a.position < b.position;
    });

    // Accepted ranges by start; they never overlap, so only the nearest one starting
    // before a candidate's end can overlap it. Ranges that merely touch are both kept.
    std::map<qsizetype, const Candidate *> accepted;
    for (const Candidate &candidate : candidates) {
        auto next = accepted.lower_bound(candidate.range.end());
        if (next != accepted.begin()) {
            const Candidate *before = std::prev(next)->second;
            if (before->range.end() > candidate.range.location)
                continue;
        }
        accepted.emplace(candidate.range.location, &candidate);
    }

    QList<SecretMatch> result;
    result.reserve(qsizetype(accepted.size()));
    for (const auto &[start, candidate] : accepted) {
        const SecretRule &rule = m_compiled.at(candidate->position).rule;
        result.append(SecretMatch{rule.id, rule.category, rule.severity, rule.defaultAction, candidate->range});
    }
    return result;
}

// Which of the wanted hints occur: case-sensitive hints in the text, case-insensitive
// ones in its lower-cased form. One pass over the text serves every ASCII hint; the
// lower-cased copy is made only for a case-insensitive hint outside ASCII.
QList<bool> SecretScanner::findHints(const QString &subject, const QList<bool> &wanted) const
{
    QList<bool> found(m_hints.size(), false);
    std::array<QVarLengthArray<qsizetype, 4>, 128> byFirst;
    QVarLengthArray<qsizetype, 4> afterKelvin;  // case-insensitive hints starting with "k"
    QVarLengthArray<qsizetype, 4> afterDottedI; // the case-insensitive hint "i"
    qsizetype remaining = 0;
    QString lowered;
    for (qsizetype index = 0; index < m_hints.size(); ++index) {
        if (!wanted.at(index))
            continue;
        const Hint &hint = m_hints.at(index);
        if (hint.text.isEmpty()) {
            found[index] = true;
            continue;
        }
        if (!isASCII(hint.text)) {
            if (hint.caseInsensitive) {
                if (lowered.isNull())
                    lowered = subject.toLower();
                found[index] = lowered.contains(hint.text);
            } else {
                found[index] = subject.contains(hint.text);
            }
            continue;
        }
        const char16_t first = hint.text.front().unicode();
        byFirst[first].append(index);
        if (hint.caseInsensitive) {
            if (first >= u'a' && first <= u'z')
                byFirst[first - 32].append(index);
            if (first == u'k')
                afterKelvin.append(index);
            if (first == u'i' && hint.text.size() == 1)
                afterDottedI.append(index);
        }
        ++remaining;
    }

    // The first two characters of the hints, for a quick look before comparing; a
    // second character outside ASCII always takes the full comparison.
    std::vector<quint8> pairs(128 * 128, 0);
    for (char16_t first = 0; first < 128; ++first) {
        for (qsizetype index : byFirst[first]) {
            const QString &text = m_hints.at(index).text;
            if (text.size() == 1) {
                for (int second = 0; second < 128; ++second)
                    pairs[first * 128 + second] = 1;
                continue;
            }
            const char16_t second = text.at(1).unicode();
            pairs[first * 128 + second] = 1;
            if (m_hints.at(index).caseInsensitive && second >= u'a' && second <= u'z')
                pairs[first * 128 + second - 32] = 1;
        }
    }

    const char16_t *data = QStringView(subject).utf16();
    const qsizetype size = subject.size();
    for (qsizetype i = 0; i < size && remaining > 0; ++i) {
        const char16_t c = data[i];
        const QVarLengthArray<qsizetype, 4> *candidates = nullptr;
        if (c < 128) {
            if (i + 1 < size && data[i + 1] < 128 && !pairs[c * 128 + data[i + 1]])
                continue;
            candidates = &byFirst[c];
        } else if (c == kelvinSign) {
            candidates = &afterKelvin;
        } else if (c == capitalIWithDot) {
            candidates = &afterDottedI;
        } else {
            continue;
        }
        for (qsizetype index : *candidates) {
            if (!found.at(index) && hintAt(data, size, i, m_hints.at(index).text, m_hints.at(index).caseInsensitive)) {
                found[index] = true;
                --remaining;
            }
        }
    }
    return found;
}
