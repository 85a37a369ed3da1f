/*
 * Works out what kind of text a clip holds by trying an ordered list of detectors until one
 * accepts. inspect() first measures the whole text, then cuts an oversized one to a bounded head,
 * trims the result, and picks the detector list from its shape and from whether it was cut. The
 * first match sets the kind and stores whatever fact that detector produced; without a match the
 * kind stays at its default, plainText. Nothing is kept between calls, since the current time and
 * zone come in as arguments.
 */
#include "classification/ContentClassifier.h"

#include "classification/ClassifierText.h"
#include "text/TimestampParsing.h"

#include <QTimeZone>

#include <span>

namespace {

enum class Shape { token, oneLineWithWhiteSpace, severalLines };

// Expects trimmed text, or a trailing line feed would make a single line look like several. The
// scan stops at the first line feed. A lone carriage return counts as white space, not as a line
// break.
Shape shapeOf(QStringView text)
{
    bool hasWhiteSpace = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n')
            return Shape::severalLines;
        hasWhiteSpace = hasWhiteSpace || ClassifierText::isWhiteSpace(u);
    }
    return hasWhiteSpace ? Shape::oneLineWithWhiteSpace : Shape::token;
}

// A Unix time of 10 or 13 digits in range, else an ISO 8601 date, in `zone` when
// it names none.
std::optional<QDateTime> timestampOf(const QString &text, qint64 bytes, const QTimeZone &zone)
{
    // Outside these lengths neither reader can accept, so long clips skip them.
    if (bytes == 10 || bytes == 13) {
        const std::optional<QDateTime> date = parseUnixTimestamp(text);
        if (date && ContentClassifier::isPlausibleEpoch(text, *date))
            return date;
    }
    // A 10-byte text that failed as a Unix time still gets here, which is how a bare date such as
    // 2024-01-31 reaches the ISO reader.
    if (bytes >= 10 && bytes <= 40)
        return parseISODate(text, zone);
    return std::nullopt;
}

// The whole clip, cleaned and trimmed like the analysed head.
QString trimmedWhole(const QString &text, bool hasLoneSurrogate)
{
    const QString clean = hasLoneSurrogate ? ClassifierText::withoutLoneSurrogates(text) : text;
    const QStringView view = ClassifierText::trimmed(clean);
    // When nothing was trimmed, the string itself is returned and its data is shared instead of
    // copied.
    return view.size() == clean.size() ? clean : view.toString();
}

// The detectors in the order the shape and the cut ask for.
enum class Step { uuid, jwt, color, email, url, timestamp, json, filePath, base64, code };

// Order is priority, because inspect() stops at the first match. For example, /usr/local/bin
// consists entirely of Base64 characters, so the file path test has to come before the Base64 one.
// The spans point at static arrays and stay valid after the return.
std::span<const Step> stepsFor(Shape shape, bool wasTruncated)
{
    static constexpr Step tokenSteps[] = {Step::uuid, Step::jwt, Step::color, Step::email,
                                          Step::url, Step::timestamp, Step::json,
                                          Step::filePath, Step::base64, Step::code};
    // The head of a cut JWT or Base64 text lacks its tail, so those tests are left out here, along
    // with colour and timestamp.
    static constexpr Step cutTokenSteps[] = {Step::uuid, Step::email, Step::url,
                                             Step::json, Step::filePath, Step::code};
    static constexpr Step lineSteps[] = {Step::color, Step::timestamp, Step::json,
                                         Step::filePath, Step::code};
    static constexpr Step cutLineSteps[] = {Step::json, Step::filePath, Step::code};
    static constexpr Step linesSteps[] = {Step::json, Step::code};
    switch (shape) {
    case Shape::token:
        return wasTruncated ? std::span<const Step>(cutTokenSteps) : std::span<const Step>(tokenSteps);
    case Shape::oneLineWithWhiteSpace:
        return wasTruncated ? std::span<const Step>(cutLineSteps) : std::span<const Step>(lineSteps);
    case Shape::severalLines:
        break;
    }
    return linesSteps;
}

} // namespace

ContentInspection ContentClassifier::inspect(const QString &text, const QDateTime &now, const QTimeZone &zone)
{
    ContentInspection inspection;

    // Counts over the whole text in one pass. A line ends at a line feed, so a
    // carriage return and line feed is one break and a lone carriage return none.
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    qint64 bytes = 0;
    qint64 lineFeeds = 0;
    bool hasLoneSurrogate = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (c < 0x80) {
            bytes += 1;
            lineFeeds += c == u'\n';
        } else if (c < 0x800) {
            bytes += 2;
        } else if (!QChar::isSurrogate(c)) {
            bytes += 3;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            // A surrogate pair is one character of four bytes. The extra step skips its low half,
            // which would otherwise be counted again as a lone surrogate.
            bytes += 4;
            ++i;
        } else {
            bytes += 3; // written as U+FFFD
            hasLoneSurrogate = true;
        }
    }
    inspection.byteCount = bytes;
    // A final line feed ends the last line and does not open a new one: "a\nb" gives 1 + 1 - 0 = 2
    // and "a\nb\n" gives 1 + 2 - 1 = 2.
    inspection.lineCount = size == 0 ? 0 : 1 + lineFeeds - (units[size - 1] == u'\n' ? 1 : 0);
    inspection.wasTruncated = bytes > maxAnalyzedBytes;

    // The cut works on bytes before any character-level work, so a huge clip
    // costs no more than its head.
    QString analysed;
    if (inspection.wasTruncated)
        analysed = ClassifierText::utf8Head(text, maxAnalyzedBytes);
    else
        analysed = hasLoneSurrogate ? ClassifierText::withoutLoneSurrogates(text) : text;
    // This view points into analysed, which must stay unchanged while the view is in use; the lead
    // computed below is a distance between the two pointers.
    const QStringView trimmedView = ClassifierText::trimmed(analysed);
    // A text of nothing but white space ends here as plainText, with its counts already filled in.
    if (trimmedView.isEmpty())
        return inspection;
    const QString trimmed =
        trimmedView.size() == analysed.size() ? analysed : trimmedView.toString();
    qint64 trimmedBytes = 0;
    if (inspection.wasTruncated) {
        trimmedBytes = ClassifierText::utf8Length(trimmed);
    } else {
        // Only the trimmed-off ends need counting again.
        const qsizetype lead = trimmedView.data() - analysed.constData();
        const qsizetype tail = analysed.size() - lead - trimmedView.size();
        // Valid because a lone surrogate was counted as the three bytes of its replacement, so
        // bytes is also the size of analysed. For "  abc\n" this gives 6 - 2 - 1 = 3.
        trimmedBytes = bytes - ClassifierText::utf8Length(QStringView(analysed).first(lead))
            - ClassifierText::utf8Length(QStringView(analysed).last(tail));
    }

    for (const Step step : stepsFor(shapeOf(trimmed), inspection.wasTruncated)) {
        switch (step) {
        case Step::uuid:
            if (trimmedBytes == 36 && isUUID(trimmed)) {
                inspection.kind = ContentKind::uuid;
                return inspection;
            }
            break;
        case Step::jwt:
            if (std::optional<JWTInfo> info = jwtInfo(trimmed, now)) {
                inspection.kind = ContentKind::jwt;
                inspection.jwt = std::move(info);
                return inspection;
            }
            break;
        case Step::color:
            if (std::optional<ColorRGBA> color = parseColor(trimmed)) {
                inspection.kind = ContentKind::color;
                inspection.color = color;
                return inspection;
            }
            break;
        case Step::email:
            if (isEmail(trimmed)) {
                inspection.kind = ContentKind::email;
                return inspection;
            }
            break;
        case Step::url:
            if (std::optional<QString> host = urlHost(trimmed)) {
                inspection.kind = ContentKind::url;
                // An empty host means a URL without one; the field then stays absent, so readers
                // need not test for an empty string.
                if (!host->isEmpty())
                    inspection.host = std::move(host);
                return inspection;
            }
            break;
        case Step::timestamp:
            if (std::optional<QDateTime> date = timestampOf(trimmed, trimmedBytes, zone)) {
                inspection.kind = ContentKind::timestamp;
                inspection.timestamp = std::move(date);
                return inspection;
            }
            break;
        case Step::json: {
            // A cut clip that is still small enough is parsed whole, so a long
            // document keeps its validity and count.
            const bool parseWhole = inspection.wasTruncated && bytes <= maxJSONBytes;
            // Both calls pass the size of the whole text, not of the head. A head is handed over
            // only when that size exceeds maxJSONBytes, and jsonInfo() then judges the opening
            // alone instead of parsing an incomplete document.
            std::optional<JSONInfo> info = parseWhole
                ? jsonInfo(trimmedWhole(text, hasLoneSurrogate), bytes)
                : jsonInfo(trimmed, bytes);
            if (info) {
                inspection.kind = ContentKind::json;
                inspection.json = std::move(info);
                return inspection;
            }
            break;
        }
        case Step::filePath:
            if (isFilePath(trimmed)) {
                inspection.kind = ContentKind::filePath;
                return inspection;
            }
            break;
        case Step::base64:
            if (isBase64(trimmed)) {
                inspection.kind = ContentKind::base64;
                return inspection;
            }
            break;
        case Step::code:
            if (isCode(trimmed)) {
                inspection.kind = ContentKind::code;
                return inspection;
            }
            break;
        }
    }
    return inspection;
}

// Costs as much as inspect(), so a caller that also needs the counts or facts should call that
// once instead.
ContentKind ContentClassifier::kind(const QString &text, const QDateTime &now, const QTimeZone &zone)
{
    return inspect(text, now, zone).kind;
}
