#include "guard/SecretScanner.h"

#include "text/Utf8Text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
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

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Value of a base64 character, standard or base64url; -1 for anything else.
const std::array<qint8, 256> &base64Values()
{
    static const std::array<qint8, 256> values = [] {
        std::array<qint8, 256> table;
        table.fill(-1);
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            table[quint8(alphabet[i])] = qint8(i);
        table[quint8('-')] = 62;
        table[quint8('_')] = 63;
        return table;
    }();
    return values;
}

// Decodes base64 strictly after turning base64url characters into standard ones and
// padding with "=" to a multiple of four: the alphabet only, and "=" only as the last one
// or two characters. Returns false when the text is no such base64.
bool decodeStrictBase64(QByteArrayView text, QVarLengthArray<char, 256> &out)
{
    const std::array<qint8, 256> &values = base64Values();
    out.clear();
    const qsizetype size = text.size();
    // The quartets before the last one, which alone may hold padding.
    const qsizetype whole = size == 0 ? 0 : (size - 1) / 4 * 4;
    out.reserve(whole / 4 * 3 + 3);
    qsizetype i = 0;
    for (; i < whole; i += 4) {
        const int a = values[quint8(text[i])];
        const int b = values[quint8(text[i + 1])];
        const int c = values[quint8(text[i + 2])];
        const int d = values[quint8(text[i + 3])];
        if ((a | b | c | d) < 0)
            return false;
        const unsigned bits = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6) | unsigned(d);
        out.append(char(bits >> 16));
        out.append(char(bits >> 8));
        out.append(char(bits));
    }
    if (i >= size)
        return true;
    char last[4] = {'=', '=', '=', '='};
    for (qsizetype k = 0; i + k < size; ++k)
        last[k] = text[i + k];
    int padding = 0;
    if (last[3] == '=')
        ++padding;
    if (padding && last[2] == '=')
        ++padding;
    int quartet[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4 - padding; ++k) {
        quartet[k] = values[quint8(last[k])];
        if (quartet[k] < 0)
            return false;
    }
    const unsigned bits =
        (unsigned(quartet[0]) << 18) | (unsigned(quartet[1]) << 12) | (unsigned(quartet[2]) << 6) | unsigned(quartet[3]);
    out.append(char(bits >> 16));
    if (padding < 2)
        out.append(char(bits >> 8));
    if (padding < 1)
        out.append(char(bits));
    return true;
}

// What the token test needs of a string, gathered in one pass without branches (random
// input would mispredict every one of them).
struct ByteStats {
    std::array<int, 256> counts{};
    unsigned upper = 0;
    unsigned lower = 0;
    unsigned digit = 0;
    unsigned hexLike = 1;
    qsizetype wordLetters = 0; // letters in runs of five or more lower-case letters

    explicit ByteStats(QByteArrayView bytes)
    {
        qsizetype run = 0;
        for (char c : bytes) {
            ++counts[quint8(c)];
            const unsigned isDigit = quint8(c - '0') < 10;
            const unsigned isLower = quint8(c - 'a') < 26;
            upper |= quint8(c - 'A') < 26;
            lower |= isLower;
            digit |= isDigit;
            hexLike &= isDigit | (quint8(c - 'a') < 6) | (quint8(c - 'A') < 6) | (c == '-');
            const qsizetype ended = run >= 5 ? run : 0;
            wordLetters += isLower ? 0 : ended;
            run = isLower ? run + 1 : 0;
        }
        if (run >= 5)
            wordLetters += run;
    }
};

// Shannon entropy in bits per byte: the sum over distinct bytes of -p log2 p, written as
// log2 n - (sum of c log2 c) / n so that short strings need no logarithm per byte value.
double entropyOf(const std::array<int, 256> &counts, qsizetype n)
{
    if (n == 0)
        return 0.0;
    if (n < 256) {
        static const std::array<double, 256> cLogC = [] {
            std::array<double, 256> table{};
            for (int c = 1; c < 256; ++c)
                table[c] = c * std::log2(double(c));
            return table;
        }();
        double sum = 0.0;
        for (int count : counts)
            sum += cLogC[count];
        return std::log2(double(n)) - sum / double(n);
    }
    double entropy = 0.0;
    for (int count : counts) {
        if (count == 0)
            continue;
        const double p = count / double(n);
        entropy -= p * std::log2(p);
    }
    return entropy;
}

bool base64OfText(QByteArrayView bytes)
{
    qsizetype first = 0;
    qsizetype last = bytes.size();
    while (first < last && bytes[first] == '=')
        ++first;
    while (last > first && bytes[last - 1] == '=')
        --last;
    QVarLengthArray<char, 256> decoded;
    if (!decodeStrictBase64(bytes.sliced(first, last - first), decoded) && !decodeStrictBase64(bytes, decoded))
        return false;
    if (decoded.size() <= 11)
        return false;
    qsizetype printable = 0;
    for (char c : decoded) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\t' || u == '\n' || (u >= 0x20 && u <= 0x7E))
            ++printable;
    }
    return double(printable) >= 0.9 * double(decoded.size());
}

bool highEntropyToken(QByteArrayView bytes)
{
    if (bytes.size() < 20)
        return false;
    const ByteStats stats(bytes);
    if (!stats.upper || !stats.lower || !stats.digit || stats.hexLike)
        return false;
    if (entropyOf(stats.counts, bytes.size()) <= 4.0)
        return false;
    // Word-like: at least half the bytes are letters of long lower-case runs.
    if (2 * stats.wordLetters >= bytes.size())
        return false;
    return !base64OfText(bytes);
}

bool pathLike(QByteArrayView bytes)
{
    const qsizetype slashes = bytes.count('/');
    if (slashes < 2 || bytes.contains('+') || bytes.contains('='))
        return false;
    return slashes >= 3 || bytes.startsWith('/');
}

} // namespace

// A regular expression for a character class alone (no literal) runs its matcher at
// nearly every position of ordinary text. For the two built-in patterns of that kind
// every match lies inside a maximal run of characters from one ASCII set, and their
// look-arounds only test characters of that set, so running the pattern over each
// such run on its own gives exactly the matches of the whole text.
struct SecretScanner::RunWindows {
    // Bit 1: the character belongs to the run; bit 2: it counts towards minCount.
    std::array<quint8, 128> classes{};
    // Every run character counts: a run needs minCount characters.
    bool countsAll = false;
    qsizetype minCount = 0;
    qsizetype maxLength = 0; // runs longer than this hold no match; 0: no limit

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
                                      qsizetype maxLength)
{
    SecretScanner::RunWindows windows;
    for (const char *c = runCharacters; *c; ++c)
        windows.classes[quint8(*c)] |= 1;
    for (const char *c = countedCharacters; *c; ++c)
        windows.classes[quint8(*c)] |= 2;
    windows.countsAll = QByteArrayView(runCharacters) == QByteArrayView(countedCharacters);
    windows.minCount = minCount;
    windows.maxLength = maxLength;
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
    static const SecretScanner::RunWindows cardWindows = makeWindows("0123456789 -", "0123456789", 13, 0);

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
            compiled.windows->forEach(subject, [&](qsizetype start, qsizetype length) {
                collect(position, QStringView(subject).sliced(start, length), start);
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

bool SecretScanner::validate(SecretValidator validator, const QString &secret)
{
    switch (validator) {
    case SecretValidator::none:
        return true;
    case SecretValidator::luhnCard:
        return isCardNumber(secret);
    case SecretValidator::jwt:
        return isJWT(secret);
    case SecretValidator::highEntropy:
        return passesHighEntropy(secret);
    case SecretValidator::requiresDigit:
        return containsASCIIDigit(secret);
    case SecretValidator::notPlaceholder:
        return isNotPlaceholder(secret);
    }
    return false;
}

bool SecretScanner::containsASCIIDigit(const QString &secret)
{
    return std::any_of(secret.cbegin(), secret.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool SecretScanner::isNotPlaceholder(const QString &secret)
{
    if (secret.isEmpty())
        return false;
    // Template and placeholder syntax: $VAR, <name>, {{x}}, %s, [x], *****.
    static const QString placeholderStarts = QStringLiteral("$<{%[*");
    if (placeholderStarts.contains(secret.front()))
        return false;
    static const QStringList placeholders = {
        QStringLiteral("password"), QStringLiteral("pass"),     QStringLiteral("passwd"),
        QStringLiteral("pwd"),      QStringLiteral("secret"),   QStringLiteral("xxxx"),
        QStringLiteral("xxxxx"),    QStringLiteral("changeme"), QStringLiteral("your_password"),
    };
    return !placeholders.contains(secret.toLower());
}

bool SecretScanner::isCardNumber(const QString &secret)
{
    const QByteArray bytes = secret.toUtf8();
    QString digits;
    char separator = 0;
    for (char c : bytes) {
        if (c == ' ' || c == '-') {
            if (separator == 0)
                separator = c;
            else if (separator != c)
                return false;
        } else if (isDigit(c)) {
            digits.append(QLatin1Char(c));
        } else {
            return false;
        }
    }
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    if (digits.count(digits.front()) == digits.size())
        return false;
    return hasKnownIssuer(digits) && passesLuhn(digits);
}

bool SecretScanner::hasKnownIssuer(const QString &digits)
{
    const qsizetype n = digits.size();
    if (n == 0 || !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    // The first k digits as a number; never more than four digits, so no overflow.
    const auto prefix = [&](qsizetype k) {
        if (k > n)
            return -1;
        int value = 0;
        for (qsizetype i = 0; i < k; ++i)
            value = value * 10 + (digits.at(i).unicode() - u'0');
        return value;
    };
    const auto lengthIn = [&](qsizetype low, qsizetype high) { return n >= low && n <= high; };
    const int two = prefix(2);
    const int three = prefix(3);
    const int four = prefix(4);

    switch (digits.front().unicode()) {
    case u'2':
        if (four >= 2221 && four <= 2720)
            return n == 16;
        return false;
    case u'3':
        if (two == 34 || two == 37)
            return n == 15;
        if (four >= 3528 && four <= 3589)
            return lengthIn(16, 19);
        if ((three >= 300 && three <= 305) || two == 36 || two == 38)
            return lengthIn(14, 19);
        if (two == 39)
            return lengthIn(14, 19);
        return false;
    case u'4':
        return n == 13 || n == 16 || n == 19;
    case u'5':
        if (two >= 51 && two <= 55)
            return n == 16;
        if (two == 50)
            return lengthIn(12, 19);
        if (two >= 56 && two <= 58)
            return lengthIn(12, 19);
        return false;
    case u'6':
        if (four == 6011 || two == 65 || (three >= 644 && three <= 649) || two == 62)
            return lengthIn(16, 19);
        if (two == 63 || two == 67)
            return lengthIn(12, 19);
        return false;
    default:
        return false;
    }
}

bool SecretScanner::passesLuhn(const QString &digits)
{
    if (digits.isEmpty())
        return false;
    int sum = 0;
    bool doubled = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const QChar c = digits.at(i);
        if (c < u'0' || c > u'9')
            return false;
        int value = c.unicode() - u'0';
        if (doubled) {
            value *= 2;
            if (value > 9)
                value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

bool SecretScanner::isJWT(const QString &secret)
{
    const QByteArray bytes = secret.toUtf8();
    const QList<QByteArray> parts = bytes.split('.');
    if (parts.size() != 3)
        return false;
    QVarLengthArray<char, 256> header;
    if (!decodeStrictBase64(parts.front(), header))
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(header.constData(), header.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    return document.object().contains(QStringLiteral("alg"));
}

bool SecretScanner::passesHighEntropy(const QString &secret)
{
    const QByteArray bytes = secret.toUtf8();
    if (!pathLike(bytes))
        return highEntropyToken(bytes);
    // A path is judged by its pieces, so ordinary folder names do not make it a token.
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '/' && bytes[i] != '.')
            continue;
        if (i > start && highEntropyToken(QByteArrayView(bytes).sliced(start, i - start)))
            return true;
        start = i + 1;
    }
    return false;
}

bool SecretScanner::isPathLike(const QString &secret)
{
    return pathLike(secret.toUtf8());
}

bool SecretScanner::isHighEntropyToken(const QString &secret)
{
    return highEntropyToken(secret.toUtf8());
}

double SecretScanner::shannonEntropy(const QString &secret)
{
    const QByteArray bytes = secret.toUtf8();
    return entropyOf(ByteStats(bytes).counts, bytes.size());
}

bool SecretScanner::isWordLike(const QString &secret)
{
    const QByteArray bytes = secret.toUtf8();
    return 2 * ByteStats(bytes).wordLetters >= bytes.size();
}

bool SecretScanner::isBase64OfText(const QString &secret)
{
    return base64OfText(secret.toUtf8());
}
