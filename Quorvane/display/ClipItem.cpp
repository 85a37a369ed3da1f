/*
 * Turns a stored clip record into the item a view shows: its counts, display kind, title, preview
 * and rail. ClipItem::make() runs the steps in a fixed order, since the display kind decides
 * whether the text is inspected, and the inspection then steers the rail and the title. Masked
 * clips leave early, with a title taken from the masked preview or from bullets. Lengths and cuts
 * go by user-perceived characters through the helpers at the top, so a cut does not split a
 * surrogate pair or a combining sequence.
 */
#include "display/ClipItem.h"

#include "classification/ContentClassifier.h"

#include <QTimeZone>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

constexpr qsizetype kindSampleCharacters = 2'000;
constexpr qsizetype jsonTitleSampleCharacters = 600;
constexpr qsizetype titleCharacters = 200;
constexpr qsizetype maskedContextCharacters = 24;
constexpr qsizetype maxCodeLinesExamined = 20;
constexpr char16_t bullet = u'\u2022';

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmedSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpaceOrTab(text[start]))
        ++start;
    while (end > start && isSpaceOrTab(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Below U+0300 every code unit but CR (which joins a following LF) is a character of
// its own, so most clips are counted without the boundary finder.
bool isSimple(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x300 || c == u'\r')
            return false;
    }
    return true;
}

qint64 characterCount(QStringView text)
{
    if (isSimple(text))
        return text.size();
    // An "e" followed by U+0301 is two code units but counts as one character, and so does CR LF.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

// The offset just after the first n characters (the whole text when it is shorter).
// A boundary found before the end of a window is a boundary of the whole text, so only
// a window a little longer than n code units is examined, grown while that is not enough.
qsizetype characterOffset(QStringView text, qsizetype n)
{
    if (text.size() <= n)
        return text.size();
    // For n = 200 the first window is 200 + 50 + 8 = 258 code units, the next 516.
    for (qsizetype window = n + n / 4 + 8;; window *= 2) {
        const QStringView part = text.left(std::min(window, text.size()));
        // The part is longer than n, so the unit at n has been checked as well: it can't be a
        // combining mark that belongs to the character before it.
        if (isSimple(part))
            return n;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, part);
        qsizetype at = 0;
        for (qsizetype i = 0; i < n && at >= 0; ++i)
            at = finder.toNextBoundary();
        // With the whole text in view, running out of boundaries (-1) means it has fewer than n
        // characters.
        if (part.size() == text.size())
            return at < 0 ? text.size() : at;
        // A boundary at the very end of the window may be false, as a combining mark could follow,
        // so that case takes a larger window.
        if (at >= 0 && at < part.size())
            return at;
    }
}

QStringView firstCharacters(QStringView text, qsizetype n)
{
    return text.left(characterOffset(text, n));
}

QStringView lastCharacters(QStringView text, qsizetype n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype at = text.size();
    // Walks back over whole characters from the end; a text with fewer than n is returned entire.
    for (qsizetype i = 0; i < n && at > 0; ++i)
        at = finder.toPreviousBoundary();
    return text.mid(std::max<qsizetype>(at, 0));
}

qint64 utf8ByteCount(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80)
            bytes += 1;
        else if (u < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // A surrogate pair is one code point of four bytes, so its low half is skipped rather
            // than counted again.
            bytes += 4;
            ++i;
        } else
            bytes += 3; // a lone surrogate is written as U+FFFD
    }
    return bytes;
}

// A CR LF is one line break, as is a lone LF.
qint64 countLines(QStringView text)
{
    // A final LF opens one more, empty line: "a\nb\n" counts as 3.
    return text.isEmpty() ? 0 : text.count(u'\n') + 1;
}

// Calls `visit` with each line between line-break characters that is not empty, until
// it returns false.
template <typename Visit>
void forEachLine(QStringView text, Visit visit)
{
    qsizetype start = 0;
    // Runs one step past the last unit so that a final line without a break is visited too. The
    // empty stretch inside a CR LF is skipped.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        if (i > start && !visit(text.mid(start, i - start)))
            return;
        start = i + 1;
    }
}

// The last path component: a trailing "/" is ignored and a lone "/" kept.
QString lastPathComponent(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == u"/")
        return QStringLiteral("/");
    // Without a "/" lastIndexOf() gives -1, so the whole path is kept; "/home/docs/" gives "docs".
    return path.mid(path.lastIndexOf(u'/') + 1).toString();
}

RailType railOf(ContentKind kind)
{
    switch (kind.value()) {
    case ContentKind::json:
    case ContentKind::jwt:
    case ContentKind::base64:
    case ContentKind::uuid:
    case ContentKind::code:
        return RailType::code;
    case ContentKind::url:
    case ContentKind::email:
        return RailType::link;
    case ContentKind::filePath:
        return RailType::file;
    case ContentKind::timestamp:
    case ContentKind::color:
    case ContentKind::plainText:
        return RailType::text;
    }
    return RailType::text;
}

RailType railOf(ClipDisplayKind kind)
{
    switch (kind) {
    case ClipDisplayKind::url:
        return RailType::link;
    case ClipDisplayKind::code:
        return RailType::code;
    case ClipDisplayKind::image:
        return RailType::image;
    case ClipDisplayKind::file:
        return RailType::file;
    case ClipDisplayKind::text:
        return RailType::text;
    }
    return RailType::text;
}

QDateTime dateFromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

void setMaskedContext(ClipItem &item, const QString &preview)
{
    // Splits the preview around its first run of bullets: "key=•••• end" gives the prefix "key="
    // and the suffix " end". Without a bullet both fields stay as they were.
    const qsizetype runStart = preview.indexOf(QChar(bullet));
    if (runStart < 0)
        return;
    qsizetype runEnd = runStart;
    while (runEnd < preview.size() && preview.at(runEnd) == QChar(bullet))
        ++runEnd;
    item.maskedPrefix = lastCharacters(QStringView(preview).left(runStart), maskedContextCharacters).toString();
    QStringView after = firstCharacters(QStringView(preview).mid(runEnd), maskedContextCharacters);
    // The suffix ends at the first line break, so it stays on the line of the bullets.
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (isLineBreak(after[i])) {
            after.truncate(i);
            break;
        }
    }
    item.maskedSuffix = after.toString();
}

} // namespace

const QStringList &ClipItem::codeTagWords()
{
    static const QStringList words = {"code", "json", "jwt", "xml", "sql", "shell", "yaml", "html"};
    return words;
}

const QStringList &ClipItem::codeLineMarkers()
{
    static const QStringList markers = {"func ", "def ",   "class ",   "import ", "return ", "const ", "let ",
                                        "var ",  "=> ",    "#include", "public ", "SELECT ", "</"};
    return markers;
}

std::optional<ClipItem> ClipItem::make(const ClipRecord &record, std::optional<ContentInspection> inspection,
                                       bool inspect, const QDateTime &now)
{
    if (!record.id)
        return std::nullopt;
    const QString text = record.text.value_or(QString());

    ClipItem item;
    item.id = *record.id;
    item.sourceBundle = record.sourceBundle;
    item.pinned = record.pinned;
    item.ruleID = record.guardRule;
    item.createdAt = dateFromSeconds(record.createdAt);
    item.lastUsedAt = dateFromSeconds(record.lastUsedAt);
    if (record.expiresAt)
        item.expiresAt = dateFromSeconds(*record.expiresAt);
    item.isMasked = record.sensitive || record.maskedPreview.has_value();
    item.byteCount = utf8ByteCount(text);
    item.charCount = characterCount(text);
    item.lineCount = countLines(text);
    if (record.wholeText) {
        // Only the text's head is here: its size comes from the whole, the characters past
        // the head counted as one code point each but a CR LF as one.
        const qint64 headCodePoints =
            text.size() - std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLowSurrogate(); });
        item.byteCount = record.wholeText->utf8Bytes;
        // Example: the head "ab\r\n" counts 3 characters but 4 code points. If the whole has 10
        // code points and 2 CR LFs, the sum is 3 + (10 - 4) - (2 - 1) = 8.
        item.charCount += record.wholeText->characters - headCodePoints
                          - (record.wholeText->carriageReturnLineFeeds - text.count(QStringLiteral("\r\n")));
        item.lineCount = record.wholeText->lineFeeds + 1;
    }
    item.kind = displayKind(record.kind, record.tags, text);
    if (item.kind == ClipDisplayKind::image) {
        // The tags are tried first and the text serves as the fallback.
        item.imageDimensions = parseImageDimensions(record.tags);
        if (!item.imageDimensions)
            item.imageDimensions = parseImageDimensions(record.text);
    }
    // For masked, image and file clips an inspection passed in by the caller is ignored as well.
    if (inspect && !item.isMasked && item.kind != ClipDisplayKind::image && item.kind != ClipDisplayKind::file) {
        item.inspection = inspection ? std::move(inspection) : ContentClassifier::inspect(text, now, QTimeZone::systemTimeZone());
        if (record.wholeText) {
            item.inspection->byteCount = record.wholeText->utf8Bytes;
            // Unlike item.lineCount, a final LF opens no further line here: "a\nb\n" counts as 2.
            item.inspection->lineCount =
                1 + record.wholeText->lineFeeds - (record.wholeText->endsWithLineFeed ? 1 : 0);
            item.inspection->wasTruncated = true;
        }
        item.contentKind = item.inspection->kind;
    }

    // Returns before title and previewText could be built from the record's text. The counts set
    // above still describe that text.
    if (item.isMasked) {
        if (record.maskedPreview)
            setMaskedContext(item, *record.maskedPreview);
        item.title = record.maskedPreview.value_or(QString(8, QChar(bullet)));
        item.isMonospaced = true;
        return item;
    }

    // The inspection is finer than the display kind: a clip shown as text but recognised as a UUID
    // gets the code rail.
    if (item.kind == ClipDisplayKind::image || item.kind == ClipDisplayKind::file || !item.inspection)
        item.railType = railOf(item.kind);
    else
        item.railType = railOf(item.inspection->kind);
    item.title = item.contentKind == ContentKind::json ? jsonTitle(text)
                                                       : makeTitle(item.kind, text, item.imageDimensions);
    if (item.kind != ClipDisplayKind::image) {
        // charCount covers the whole text, so a record that holds just the head of a clip past the
        // limit is marked truncated even where that head would fit.
        if (item.charCount <= previewCharacterLimit) {
            item.previewText = text;
        } else {
            item.previewText = firstCharacters(text, previewCharacterLimit).toString();
            item.isTruncated = true;
        }
    }
    item.isMonospaced = item.kind == ClipDisplayKind::url || item.kind == ClipDisplayKind::code;
    return item;
}

ClipDisplayKind ClipItem::displayKind(const QString &recordKind, const std::optional<QString> &tags,
                                      const QString &text)
{
    // The record's own kind comes first, then its tags, and the text is examined when neither
    // decides.
    if (recordKind == u"image")
        return ClipDisplayKind::image;
    if (recordKind == u"file" || recordKind == u"files")
        return ClipDisplayKind::file;
    if (recordKind == u"url" || recordKind == u"link")
        return ClipDisplayKind::url;
    if (recordKind == u"code")
        return ClipDisplayKind::code;

    const QString lowerTags = tags.value_or(QString()).toLower();
    if (lowerTags.contains(u"url"))
        return ClipDisplayKind::url;
    for (const QString &word : codeTagWords()) {
        // Tags are matched as substrings of one lowercased string, so "JSON" and "json-api" both
        // match.
        if (lowerTags.contains(word))
            return ClipDisplayKind::code;
    }

    // Trimmed so that the tests on the first and last character work. In a text cut at 2000
    // characters the closing brace may be missing, and the line count in looksLikeCode() then
    // decides.
    const QStringView sample = firstCharacters(text, kindSampleCharacters).trimmed();
    if (looksLikeURL(sample))
        return ClipDisplayKind::url;
    if (looksLikeCode(sample))
        return ClipDisplayKind::code;
    return ClipDisplayKind::text;
}

bool ClipItem::looksLikeURL(QStringView text)
{
    for (QChar c : text) {
        // A single space or line break rules out a link, so a sentence that starts with an address
        // is not one.
        if (c.isSpace())
            return false;
    }
    for (QStringView scheme : {u"http://", u"https://", u"ftp://"}) {
        if (text.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool ClipItem::looksLikeCode(QStringView text)
{
    // Just the outer brackets are compared and nothing is parsed, so "[note]" passes too.
    if ((text.startsWith(u'{') && text.endsWith(u'}')) || (text.startsWith(u'[') && text.endsWith(u']')))
        return true;
    if (text.startsWith(u"<?xml") || text.startsWith(u"<!DOCTYPE") || text.startsWith(u"#!"))
        return true;

    qsizetype examined = 0;
    qsizetype codeLike = 0;
    qsizetype start = 0;
    while (start <= text.size() && examined < maxCodeLinesExamined) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        QStringView line = text.mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1); // CR LF ends a line like LF
        start = end + 1;
        // Empty lines use up none of the 20 examined lines and don't lower the share of code
        // lines.
        if (line.isEmpty())
            continue;
        ++examined;
        const QStringView trimmed = trimmedSpacesAndTabs(line);
        bool isCodeLike = trimmed.endsWith(u';') || trimmed.endsWith(u'{') || trimmed.endsWith(u'}');
        // Searched in the untrimmed line, because a marker such as "return " would lose its space
        // at the line's end.
        for (qsizetype i = 0; !isCodeLike && i < codeLineMarkers().size(); ++i)
            isCodeLike = line.contains(codeLineMarkers().at(i));
        if (isCodeLike)
            ++codeLike;
    }
    // At least two lines and a third of those examined must look like code: 2 of 6 passes (6 >=
    // 6), 2 of 7 does not (6 < 7).
    return examined >= 2 && codeLike >= 2 && codeLike * 3 >= examined;
}

std::optional<QString> ClipItem::parseImageDimensions(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Two to five digits on both sides: "1920 x 1080" becomes "1920×1080", while "5x7" gives no
    // match.
    static const QRegularExpression size(QStringLiteral(u"(\\d{2,5})\\s*[x×]\\s*(\\d{2,5})"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = size.match(*text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1) + u'×' + match.captured(2);
}

QString ClipItem::makeTitle(ClipDisplayKind kind, const QString &text, const std::optional<QString> &imageDimensions)
{
    switch (kind) {
    case ClipDisplayKind::file: {
        std::optional<QString> title;
        // Returning false stops after the first non-empty line, so a list of several paths is
        // titled by its first.
        forEachLine(text, [&](QStringView line) {
            const QString component = lastPathComponent(line);
            title = component.isEmpty() ? line.toString() : component;
            return false;
        });
        // The :: is needed because the local variable hides the function of the same name.
        return title.value_or(::title(ClipDisplayKind::file));
    }
    case ClipDisplayKind::image: {
        QString title = ::title(ClipDisplayKind::image);
        if (imageDimensions)
            title += u' ' + *imageDimensions;
        return title;
    }
    case ClipDisplayKind::text:
    case ClipDisplayKind::url:
    case ClipDisplayKind::code:
        break;
    }
    QString title;
    // Lines of nothing but spaces and tabs are passed over; if no other line exists the title
    // stays empty.
    forEachLine(text, [&](QStringView line) {
        const QStringView trimmed = trimmedSpacesAndTabs(line);
        if (trimmed.isEmpty())
            return true;
        title = firstCharacters(trimmed, titleCharacters).toString();
        return false;
    });
    return title;
}

QString ClipItem::jsonTitle(const QString &text)
{
    QString result;
    // Joins the lines without their indentation, so an object spread over several lines reads as
    // one. Sampling first bounds the work on a large clip.
    forEachLine(firstCharacters(text, jsonTitleSampleCharacters), [&](QStringView line) {
        result += trimmedSpacesAndTabs(line);
        // Goes on while the result has at most 199 characters. The last line added can overshoot,
        // hence the cut to 200 below.
        return characterCount(result) <= titleCharacters - 1;
    });
    return firstCharacters(result, titleCharacters).toString();
}
