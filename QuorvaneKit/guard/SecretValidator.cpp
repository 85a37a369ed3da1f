/*
 * Decides whether a captured string really looks like the kind of secret a rule hunts for, and
 * maps validator kinds to their names and back. validate() picks one test per kind. Card numbers
 * go through separators, length, issuer prefix and checksum; tokens go through length, character
 * classes, entropy, word runs and a base64 check, with paths first cut into pieces. Most tests
 * convert the QString to UTF-8 and count bytes, so lengths and entropy are per byte, not per
 * character. Apart from constant tables built on first use, no state is kept between calls.
 */
#include "guard/SecretScanner.h"
#include "guard/SecretValidator.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVarLengthArray>

#include <array>
#include <cmath>

namespace {

struct ValidatorName {
    SecretValidator validator;
    const char *name;
};

// Both lookups below search this table, so a new enumerator needs a row here as well as a case in
// validate().
constexpr ValidatorName validatorNames[] = {
    {SecretValidator::none, "none"},
    {SecretValidator::luhnCard, "luhnCard"},
    {SecretValidator::jwt, "jwt"},
    {SecretValidator::highEntropy, "highEntropy"},
    {SecretValidator::requiresDigit, "requiresDigit"},
    {SecretValidator::notPlaceholder, "notPlaceholder"},
};

} // namespace

// A validator without a row gives a null string, which secretValidatorFromRawValue() does not turn
// back into a validator.
QString rawValue(SecretValidator validator)
{
    for (const auto &entry : validatorNames) {
        if (entry.validator == validator)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

// The comparison is exact and case-sensitive: "luhnCard" is found, "LuhnCard" is not. An unknown
// name gives nullopt, which is distinct from SecretValidator::none, the kind that accepts
// everything.
std::optional<SecretValidator> secretValidatorFromRawValue(const QString &raw)
{
    for (const auto &entry : validatorNames) {
        if (raw == QLatin1StringView(entry.name))
            return entry.validator;
    }
    return std::nullopt;
}

namespace {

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
        // Both alphabets share one table, so "-" decodes like "+" and "_" like "/". A text mixing
        // the two is accepted.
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
    // On failure out may hold the bytes decoded so far, so callers must look at the result first.
    // Each call clears it, which lets one buffer serve a second attempt.
    const std::array<qint8, 256> &values = base64Values();
    out.clear();
    const qsizetype size = text.size();
    // The quartets before the last one, which alone may hold padding.
    const qsizetype whole = size == 0 ? 0 : (size - 1) / 4 * 4;
    out.reserve(whole / 4 * 3 + 3);
    qsizetype i = 0;
    for (; i < whole; i += 4) {
        // The cast to quint8 keeps bytes above 0x7F from becoming negative indexes where char is
        // signed.
        const int a = values[quint8(text[i])];
        const int b = values[quint8(text[i + 1])];
        const int c = values[quint8(text[i + 2])];
        const int d = values[quint8(text[i + 3])];
        // -1 has its sign bit set, so the OR is negative as soon as one of the four is invalid.
        // This also rejects "=" anywhere before the last quartet.
        if ((a | b | c | d) < 0)
            return false;
        const unsigned bits = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6) | unsigned(d);
        out.append(char(bits >> 16));
        out.append(char(bits >> 8));
        out.append(char(bits));
    }
    // Only an empty text ends here, as success with no bytes: for 8 characters whole is 4, which
    // leaves a full quartet for the code below.
    if (i >= size)
        return true;
    // Missing characters are pre-filled as padding, so "QQ" and "QQ==" both decode to the single
    // byte "A".
    char last[4] = {'=', '=', '=', '='};
    for (qsizetype k = 0; i + k < size; ++k)
        last[k] = text[i + k];
    int padding = 0;
    if (last[3] == '=')
        ++padding;
    // At most two "=" count as padding. A lone leftover character becomes "x===", whose second
    // place is then looked up as data and rejected.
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
        // Subtracting and casting to quint8 wraps values below the range to large numbers, so one
        // comparison checks both ends.
        qsizetype run = 0;
        for (char c : bytes) {
            ++counts[quint8(c)];
            const unsigned isDigit = quint8(c - '0') < 10;
            const unsigned isLower = quint8(c - 'a') < 26;
            upper |= quint8(c - 'A') < 26;
            lower |= isLower;
            digit |= isDigit;
            // Stays 1 only while each byte is a hex digit of either case or "-", so digests and
            // UUIDs are recognised.
            hexLike &= isDigit | (quint8(c - 'a') < 6) | (quint8(c - 'A') < 6) | (c == '-');
            // A run counts only once it ends, and then in full: "hello9abc" adds 5 for "hello" and
            // nothing for "abc".
            const qsizetype ended = run >= 5 ? run : 0;
            wordLetters += isLower ? 0 : ended;
            run = isLower ? run + 1 : 0;
        }
        // A run reaching the end of the text meets no closing byte, so it is added here.
        if (run >= 5)
            wordLetters += run;
    }
};

// Shannon entropy in bits per byte: the sum over distinct bytes of -p log2 p, written as
// log2 n - (sum of c log2 c) / n so that short strings need no logarithm per byte value.
double entropyOf(const std::array<int, 256> &counts, qsizetype n)
{
    // Expects the counts to add up to n. For "aabb" the result is log2 4 - (2 + 2) / 4 = 1 bit per
    // byte.
    if (n == 0)
        return 0.0;
    // With n below 256 no single count can exceed the table. Entry 0 stays 0, so absent bytes add
    // nothing to the sum.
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

// Tells whether the bytes are readable text wrapped in base64, which looks random but is no random
// token. Padding is stripped first because the decoder supplies it again.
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
    // At least 12 decoded bytes are needed, which takes 16 base64 characters; a shorter result
    // says too little about its content.
    if (decoded.size() <= 11)
        return false;
    qsizetype printable = 0;
    for (char c : decoded) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\t' || u == '\n' || (u >= 0x20 && u <= 0x7E))
            ++printable;
    }
    // For 12 decoded bytes the limit is 10.8, so 11 must be printable. Bytes from 0x80 up count as
    // unprintable, so text mostly outside ASCII does not qualify.
    return double(printable) >= 0.9 * double(decoded.size());
}

// Runs the cheap tests first and decodes base64 only for what is left. Upper case, lower case and
// a digit must all occur, and pure hex is refused even when its case is mixed.
bool highEntropyToken(QByteArrayView bytes)
{
    if (bytes.size() < 20)
        return false;
    const ByteStats stats(bytes);
    if (!stats.upper || !stats.lower || !stats.digit || stats.hexLike)
        return false;
    // Sixteen different bytes used equally often reach exactly 4 bits, so a token needs at least
    // 17 distinct byte values to pass.
    if (entropyOf(stats.counts, bytes.size()) <= 4.0)
        return false;
    // Word-like: at least half the bytes are letters of long lower-case runs.
    if (2 * stats.wordLetters >= bytes.size())
        return false;
    return !base64OfText(bytes);
}

// "/usr/bin" and "a/b/c/d" are paths, "usr/local/bin" is not: two slashes suffice only when the
// text starts with one. A "+" or "=" points to base64, where slashes are ordinary characters.
bool pathLike(QByteArrayView bytes)
{
    const qsizetype slashes = bytes.count('/');
    if (slashes < 2 || bytes.contains('+') || bytes.contains('='))
        return false;
    return slashes >= 3 || bytes.startsWith('/');
}

} // namespace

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
    // Reached only by a value outside the enumerators; it is rejected, so an unknown kind never
    // confirms a secret.
    return false;
}

bool SecretScanner::containsASCIIDigit(const QString &secret)
{
    // Compares with the ASCII range because QChar::isDigit() would also accept the decimal digits
    // of other scripts.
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
    // The whole secret must equal a listed word, ignoring case: "PASSWORD" is refused while
    // "password1" passes.
    return !placeholders.contains(secret.toLower());
}

bool SecretScanner::isCardNumber(const QString &secret)
{
    const QByteArray bytes = secret.toUtf8();
    QString digits;
    char separator = 0;
    for (char c : bytes) {
        if (c == ' ' || c == '-') {
            // The first separator fixes the kind for the rest, so "4111 1111-1111 1111" is
            // refused. Where the separators stand is not checked.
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
    // Counts digits without separators. It must come before front() below, which needs a non-empty
    // string.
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
        // A number too short for the prefix gives -1, which falls in none of the ranges below.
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

    // The first digit selects the branch, then longer prefixes decide which lengths are valid: 16
    // digits starting with 2221 pass, while 2220 fits no range.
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
        // The lower bound of 12 matters only to direct callers, since isCardNumber() already
        // refuses fewer than 13 digits.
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
    // Walks from the right because the last digit is the check digit and is never doubled,
    // whatever the length. "18" gives 8 + 2 = 10 and passes.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const QChar c = digits.at(i);
        if (c < u'0' || c > u'9')
            return false;
        int value = c.unicode() - u'0';
        if (doubled) {
            value *= 2;
            // Subtracting 9 equals adding the two digits of the product: 7 doubles to 14, and both
            // 14 - 9 and 1 + 4 give 5.
            if (value > 9)
                value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

// Only the header is decoded; the payload and signature may hold anything, even nothing, as long
// as two dots make three parts.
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
    // An empty header decodes without error but is stopped here as invalid JSON. An array parses
    // too, hence the object test.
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
    // Runs one step past the end so that the last piece is tested as well; the size check comes
    // first to keep the index in range.
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '/' && bytes[i] != '.')
            continue;
        // One passing piece is enough, and each must meet the 20-byte minimum by itself. Empty
        // pieces, as between two slashes, are skipped.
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

double SecretScanner::shannonEntropy(const QString &secret)
{
    const QByteArray bytes = secret.toUtf8();
    // A single "é" gives 1.0, being two different bytes, where a single ASCII letter gives 0.
    return entropyOf(ByteStats(bytes).counts, bytes.size());
}

bool SecretScanner::isWordLike(const QString &secret)
{
    const QByteArray bytes = secret.toUtf8();
    // Doubling avoids a fraction: "hello123" has 5 letters of 8 bytes and is word-like,
    // "hello1234567" has 5 of 12 and is not.
    return 2 * ByteStats(bytes).wordLetters >= bytes.size();
}

bool SecretScanner::isBase64OfText(const QString &secret)
{
    // The view refers to a temporary byte array, which lives until the call has returned.
    return base64OfText(secret.toUtf8());
}
