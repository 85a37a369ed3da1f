// The tests for short one-piece values: UUID, JWT, colour, e-mail, URL, epoch.
#include "classification/ContentClassifier.h"

#include "classification/ClassifierText.h"
#include "classification/URIComponents.h"
#include "text/Base64Text.h"
#include "text/TextFunctions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace {

// Gives the root object of a JSON text, or none when the bytes fail to parse or the root is an
// array. jwtInfo puts both decoded token pieces through it.
std::optional<QJsonObject> jsonObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Seconds since 1970 as an instant; none when no date can hold it.
std::optional<QDateTime> dateFromEpochSeconds(double seconds)
{
    // Must come before the cast to qint64 below, which is undefined for NaN and infinity.
    if (!std::isfinite(seconds))
        return std::nullopt;
    const double msecs = std::round(seconds * 1000.0);
    // The limit lies just under the largest qint64, about 9.22e18, so the cast cannot overflow in
    // either direction.
    if (std::fabs(msecs) >= 9.0e18)
        return std::nullopt;
    QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecs), Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// An integer channel 0 to 255: optional sign, ASCII digits, nothing else.
std::optional<int> colorChannel(const QString &piece)
{
    // \A and \z hold the whole piece to the pattern, and \z, unlike $, refuses a trailing newline.
    // A match also guarantees at least one digit, so reading piece[0] below is in range.
    static const QRegularExpression pattern(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!pattern.match(piece).hasMatch())
        return std::nullopt;
    qsizetype i = (piece[0] == u'+' || piece[0] == u'-') ? 1 : 0;
    const bool negative = piece[0] == u'-';
    qint64 value = 0;
    for (; i < piece.size(); ++i) {
        value = value * 10 + (piece[i].unicode() - u'0');
        // Leaving at the first value over 255 keeps a long run of digits from overflowing. Leading
        // zeros do no harm: "007" gives 7.
        if (value > 255)
            return std::nullopt;
    }
    // "-0" still counts as 0, while "-1" is refused.
    if (negative && value != 0)
        return std::nullopt;
    return static_cast<int>(value);
}

// A decimal number 0 to 1; hexadecimal floats, "nan", "inf" and percentages fail.
std::optional<double> colorAlpha(const QString &piece)
{
    // Digits may be missing on one side of the point but not on both: "0.5", ".5" and "5e-1"
    // match, "." does not.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\z"));
    if (!pattern.match(piece).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = piece.toDouble(&ok);
    if (!ok || !(value >= 0.0 && value <= 1.0))
        return std::nullopt;
    return value;
}

bool startsWithIgnoringAsciiCase(QStringView text, QLatin1StringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

// Checks only the 8-4-4-4-12 layout of hex digits and hyphens. The version and variant digits are
// not looked at, so a UUID of zeros passes.
bool ContentClassifier::isUUID(const QString &text)
{
    // The fixed length keeps every index in the loop below in range.
    if (text.size() != 36 || !ClassifierText::isAscii(text))
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!ClassifierText::isAsciiHexDigit(c)) {
            return false;
        }
    }
    return true;
}

// Reads a token's header and payload, running the cheap tests on length and alphabet before the
// Base64 and JSON work. The third piece only has to be present: it is not decoded, and the
// signature is not verified, so the result describes what the token says about itself.
std::optional<JWTInfo> ContentClassifier::jwtInfo(const QString &text, const QDateTime &now)
{
    // Every allowed character is ASCII, so after this loop bytes equal units.
    if (text.size() > 16383)
        return std::nullopt;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!ClassifierText::isAsciiLetter(u) && !ClassifierText::isAsciiDigit(u) && u != u'-'
            && u != u'_' && u != u'.')
            return std::nullopt;
    }
    if (text.size() < 20)
        return std::nullopt;
    // Empty parts are kept so that "header.payload." still counts as three pieces and an unsigned
    // token is accepted. An empty header or payload is refused by the next test.
    const QStringList pieces = text.split(u'.', Qt::KeepEmptyParts);
    if (pieces.size() != 3 || pieces[0].isEmpty() || pieces[1].isEmpty())
        return std::nullopt;

    const std::optional<QByteArray> headerBytes = decodeBase64Lenient(pieces[0]);
    const std::optional<QByteArray> payloadBytes = decodeBase64Lenient(pieces[1]);
    if (!headerBytes || !payloadBytes)
        return std::nullopt;
    const std::optional<QJsonObject> header = jsonObject(*headerBytes);
    const std::optional<QJsonObject> payload = jsonObject(*payloadBytes);
    if (!header || !payload)
        return std::nullopt;
    // Either key is enough, which separates a token from three dotted pieces that merely happen to
    // decode to JSON objects. The type of the value does not matter here; an "alg" that is not a
    // string just leaves info.algorithm unset.
    if (!header->contains(QLatin1StringView("alg")) && !header->contains(QLatin1StringView("typ")))
        return std::nullopt;

    JWTInfo info;
    const QJsonValue algorithm = header->value(QLatin1StringView("alg"));
    if (algorithm.isString())
        info.algorithm = algorithm.toString();
    const QJsonValue expiry = payload->value(QLatin1StringView("exp"));
    // An "exp" of another type, such as a string, is passed over and the token is still reported.
    if (expiry.isDouble()) {
        const double seconds = expiry.toDouble();
        // An "exp" past what a date can hold is treated as no expiry.
        if (const std::optional<QDateTime> date = dateFromEpochSeconds(seconds)) {
            info.expiry = date;
            // Compared in milliseconds, and a token expires at the very instant named: "exp"
            // 1700000000 with now at 1700000000000 ms is already expired.
            info.isExpired = seconds * 1000.0 <= static_cast<double>(now.toMSecsSinceEpoch());
        }
    }
    return info;
}

// Reads "#" followed by 3, 6 or 8 hex digits, or the rgb() and rgba() forms. The two function
// names are interchangeable: the number of values, not the name, decides whether an alpha is read.
std::optional<ColorRGBA> ContentClassifier::parseColor(const QString &text)
{
    if (text.startsWith(u'#')) {
        const QString digits = dropLeadingCharacters(1, text);
        if (digits.isEmpty())
            return std::nullopt;
        for (const QChar c : digits) {
            if (!ClassifierText::isAsciiHexDigit(c.unicode()))
                return std::nullopt;
        }
        // These lambdas do no bounds check; each case below asks only for positions that its digit
        // count guarantees. For "ff", pair gives 15 * 16 + 15 = 255.
        const auto digit = [&](qsizetype at) { return hexDigitValue(digits[at].unicode()); };
        const auto pair = [&](qsizetype at) { return digit(at) * 16 + digit(at + 1); };
        switch (digits.size()) {
        case 3:
            // Multiplying by 17 doubles the digit, as the short form means: "8" becomes 8 * 17 =
            // 136, the same as "88".
            return ColorRGBA{digit(0) * 17, digit(1) * 17, digit(2) * 17, 1.0};
        case 6:
            return ColorRGBA{pair(0), pair(2), pair(4), 1.0};
        case 8:
            // The last pair is scaled from 0 to 255 down to 0 to 1, so "80" gives 128 / 255, about
            // 0.5.
            return ColorRGBA{pair(0), pair(2), pair(4), pair(6) / 255.0};
        default:
            return std::nullopt;
        }
    }

    // No character lower-cases into "rgb" or "(", so the cheap ASCII test below
    // only skips texts that would fail anyway; long clips are never lower-cased.
    if (!startsWithIgnoringAsciiCase(text, QLatin1StringView("rgb")) || !text.endsWith(u')'))
        return std::nullopt;
    const QString lowered = text.toLower();
    qsizetype prefix = 0;
    if (lowered.startsWith(QLatin1StringView("rgba(")))
        prefix = 5;
    else if (lowered.startsWith(QLatin1StringView("rgb(")))
        prefix = 4;
    else
        return std::nullopt;
    if (!lowered.endsWith(u')'))
        return std::nullopt;
    QString inner = dropLeadingCharacters(prefix, lowered);
    if (inner.isEmpty() || !inner.endsWith(u')'))
        return std::nullopt;
    inner.chop(1);

    // Skipping empty parts makes a run of separators act as one, so "255, 0, 0 / 0.5" and "255 0 0
    // 0.5" both give four pieces. An empty "rgb()" gives none and fails the count.
    static const QRegularExpression separators(QStringLiteral("[, /]"));
    const QStringList pieces = inner.split(separators, Qt::SkipEmptyParts);
    if (pieces.size() != 3 && pieces.size() != 4)
        return std::nullopt;
    ColorRGBA color;
    // Pointers in the order of the written values let one loop check and store all three channels.
    int *channels[] = {&color.red, &color.green, &color.blue};
    for (int i = 0; i < 3; ++i) {
        const std::optional<int> channel = colorChannel(pieces[i]);
        if (!channel)
            return std::nullopt;
        *channels[i] = *channel;
    }
    if (pieces.size() == 4) {
        const std::optional<double> alpha = colorAlpha(pieces[3]);
        if (!alpha)
            return std::nullopt;
        color.alpha = *alpha;
    }
    return color;
}

// Splits at the one "@" and tests each side against plain ASCII rules. Quoted local parts and
// bracketed address literals fail on their characters.
bool ContentClassifier::isEmail(const QString &text)
{
    if (text.size() > 254 || !ClassifierText::isAscii(text))
        return false;
    const qsizetype at = text.indexOf(u'@');
    // A second "@" is refused here, so the split below is unambiguous.
    if (at < 0 || text.indexOf(u'@', at + 1) >= 0)
        return false;

    const QStringView local = QStringView(text).first(at);
    if (local.isEmpty() || local.size() > 64 || local.startsWith(u'.') || local.endsWith(u'.'))
        return false;
    for (const QChar c : local) {
        const char16_t u = c.unicode();
        if (!ClassifierText::isAsciiLetter(u) && !ClassifierText::isAsciiDigit(u) && u != u'.'
            && u != u'_' && u != u'%' && u != u'+' && u != u'-')
            return false;
    }

    const QStringView domain = QStringView(text).sliced(at + 1);
    // Keeping empty parts makes a doubled or trailing dot show up as an empty label, which the
    // loop refuses.
    const auto labels = domain.split(u'.', Qt::KeepEmptyParts);
    if (labels.size() < 2)
        return false;
    for (const QStringView label : labels) {
        if (label.isEmpty() || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label) {
            const char16_t u = c.unicode();
            if (!ClassifierText::isAsciiLetter(u) && !ClassifierText::isAsciiDigit(u) && u != u'-')
                return false;
        }
    }
    const QStringView topLevel = labels.last();
    if (topLevel.size() < 2)
        return false;
    for (const QChar c : topLevel) {
        if (!ClassifierText::isAsciiLetter(c.unicode()))
            return false;
    }
    return true;
}

std::optional<QString> ContentClassifier::urlHost(const QString &text)
{
    // A UTF-16 unit takes at least one UTF-8 byte, so the first test can refuse long texts without
    // counting their bytes.
    if (text.size() > 8192 || ClassifierText::utf8Length(text) > 8192)
        return std::nullopt;
    QString candidate;
    const qsizetype separator = text.indexOf(QLatin1StringView("://"));
    if (separator >= 0) {
        const QStringView scheme = QStringView(text).first(separator);
        // Letters of any script pass this scheme check; URIComponents::parse then narrows the
        // scheme to ASCII.
        if (scheme.isEmpty() || !scheme[0].isLetter())
            return std::nullopt;
        for (const QChar c : scheme) {
            if (!c.isLetterOrNumber() && c != u'+' && c != u'.' && c != u'-')
                return std::nullopt;
        }
        if (text.size() == separator + 3)
            return std::nullopt;
        candidate = text;
    } else {
        if (!startsWithIgnoringAsciiCase(text, QLatin1StringView("www."))
            || ClassifierText::graphemeCount(text) < 7)
            return std::nullopt;
        candidate = QLatin1StringView("https://") + text;
    }
    const std::optional<URIComponents> uri = URIComponents::parse(candidate);
    if (!uri)
        return std::nullopt;
    return uri->host.value_or(QString());
}

// Looks only at the text's length and the range of the date, which the caller supplies; that the
// text is made of digits is not checked here.
bool ContentClassifier::isPlausibleEpoch(const QString &text, const QDateTime &date)
{
    const qint64 bytes = ClassifierText::utf8Length(text);
    if (bytes != 10 && bytes != 13)
        return false;
    const qint64 msecs = date.toMSecsSinceEpoch();
    // Both ends of the range are included, and the LL suffix keeps the products in 64 bits.
    return date.isValid() && msecs >= 946684800LL * 1000 && msecs <= 4102444800LL * 1000;
}
