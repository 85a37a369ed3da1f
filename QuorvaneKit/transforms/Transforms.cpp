/*
 * Holds the table of text transforms and answers which ones suit a kind of content, which match a
 * typed query, and which has a given id. The table is built once per zone choice, and
 * applicable(), search() and transform() all read it through all(). Search scores each query word
 * against the titles, keywords and ids, and uses the order from applicable() to settle ties.
 */
#include "transforms/Transforms.h"

#include "transforms/Base64Transforms.h"
#include "transforms/JSONTransforms.h"
#include "transforms/JWTTransforms.h"
#include "text/JSONEscape.h"
#include "text/TextFunctions.h"
#include "transforms/TextTransforms.h"
#include "transforms/TimestampTransforms.h"
#include "transforms/URLTransforms.h"

#include <algorithm>

namespace {

// Must equal the id of the plain text row in the table, since applicable() finds that row by it to
// place it last.
const QString plainTextId = QStringLiteral("text.plain");

QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *word : list)
        out.append(QString::fromLatin1(word));
    return out;
}

// Each row gives the id, title, kinds, generic flag, search keywords and function. Row order
// matters, as applicable() keeps it within its groups. Ids and keywords must be lower case,
// because the scoring compares them as they are with a lower-cased query. A row with no kinds and
// a false flag, such as json.unescape, is not offered by applicable() and is reached through
// search() or transform().
QList<ClipTransform> buildTable(TimestampZone zone)
{
    const QStringList none;
    const QStringList json{QStringLiteral("json")};
    const QStringList jwt{QStringLiteral("jwt")};
    const QStringList timestamp{QStringLiteral("timestamp")};
    const QStringList base64{QStringLiteral("base64")};
    const QStringList url{QStringLiteral("url")};
    const QStringList plain{QStringLiteral("plainText")};
    const QStringList plainAndCode{QStringLiteral("plainText"), QStringLiteral("code")};
    const QStringList jsonAndCode{QStringLiteral("json"), QStringLiteral("code")};
    // The style is captured by value, so the returned function stays valid after buildTable() has
    // ended.
    auto caseOf = [](CaseStyle style) { return [style](const QString &text) { return convertCase(text, style); }; };

    return {
        {"json.pretty", "Format JSON", json, false, words({"pretty", "beautify", "format", "indent", "json"}), jsonPretty},
        {"json.minify", "Minify JSON", json, false, words({"compact", "minify", "compress", "json"}), jsonMinify},
        {"jwt.decode", "Decode JWT", jwt, false, words({"jwt", "token", "decode", "header", "payload"}), jwtDecode},
        {"jwt.header", "JWT header only", jwt, false, words({"jwt", "header", "alg"}), jwtHeader},
        {"jwt.payload", "JWT payload only", jwt, false, words({"jwt", "payload", "claims", "exp"}), jwtPayload},
        {"time.iso", "Timestamp to ISO 8601", timestamp, false, words({"time", "date", "iso", "utc", "unix", "epoch"}),
         [zone](const QString &text) { return timestampToISO(text, zone); }},
        {"time.local", "Timestamp to local time", timestamp, false,
         words({"time", "date", "local", "readable", "unix", "epoch"}),
         [zone](const QString &text) { return timestampToLocal(text, zone); }},
        {"time.unix", "ISO 8601 to Unix seconds", timestamp, false, words({"time", "unix", "epoch", "seconds", "iso"}),
         [zone](const QString &text) { return timestampToUnixSeconds(text, zone); }},
        {"time.unixms", "ISO 8601 to Unix milliseconds", timestamp, false,
         words({"time", "unix", "epoch", "milliseconds", "ms", "iso"}),
         [zone](const QString &text) { return timestampToUnixMilliseconds(text, zone); }},
        {"base64.decode", "Base64 decode", base64, false, words({"base64", "b64", "decode", "base64url"}), base64Decode},
        {"url.query-json", "URL query to JSON", url, false,
         words({"query", "params", "parameters", "json", "url", "split"}), queryToJSON},
        {"url.decode", "URL decode", url, false, words({"url", "percent", "decode", "unescape"}), urlDecode},
        {"url.encode", "URL encode", url, true, words({"url", "percent", "encode", "escape"}), urlEncode},
        {"json.escape", "Escape as JSON string", jsonAndCode, true, words({"json", "escape", "string", "quote"}), jsonEscape},
        {"json.unescape", "Unescape JSON string", none, false, words({"json", "unescape", "string", "unquote"}), jsonUnescape},
        {"base64.encode", "Base64 encode", none, true, words({"base64", "b64", "encode"}), base64Encode},
        {"base64url.encode", "Base64URL encode", none, true, words({"base64url", "base64", "url-safe", "encode"}),
         base64UrlEncode},
        {"text.plain", "Plain text", plain, true, words({"plain", "text", "strip", "formatting", "raw"}), plainText},
        {"case.camel", "camelCase", plain, true, words({"case", "camel", "camelcase", "identifier"}), caseOf(CaseStyle::camel)},
        {"case.pascal", "PascalCase", plain, true, words({"case", "pascal", "pascalcase", "identifier"}),
         caseOf(CaseStyle::pascal)},
        {"case.snake", "snake_case", plain, true, words({"case", "snake", "snake_case", "identifier"}), caseOf(CaseStyle::snake)},
        {"case.kebab", "kebab-case", plain, true, words({"case", "kebab", "kebab-case", "dash", "identifier"}),
         caseOf(CaseStyle::kebab)},
        {"case.upper-snake", "UPPER_SNAKE_CASE", plain, true, words({"case", "upper", "constant", "screaming", "snake"}),
         caseOf(CaseStyle::upperSnake)},
        {"text.trim", "Trim whitespace", plainAndCode, true, words({"trim", "whitespace", "strip", "spaces"}), trimText},
        {"lines.sort", "Sort lines", plainAndCode, true, words({"sort", "lines", "order", "alphabetical"}), sortLines},
        {"lines.unique", "Remove duplicate lines", plainAndCode, true, words({"unique", "dedupe", "duplicate", "lines"}),
         uniqueLines},
        {"lines.blank", "Remove blank lines", plainAndCode, true, words({"blank", "empty", "lines", "remove"}),
         removeBlankLines},
    };
}

// Letters and numbers as the word splitting of the case transforms sees them.
bool isWordCharacter(QStringView ch)
{
    const QStringList words = splitWords(ch.toString());
    return !words.isEmpty();
}

// Cuts only at characters that are neither letters nor numbers: "upper_snake_case" gives upper,
// snake and case, and "iso 8601 to unix seconds" keeps 8601 as a word.
QStringList titleWords(const QString &title)
{
    QStringList out;
    QString current;
    for (const QString &ch : graphemeClusters(title)) {
        if (isWordCharacter(ch)) {
            current += ch;
        } else if (!current.isEmpty()) {
            out.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

// Gives composed and decomposed spellings of the same letter one form, so that the comparisons in
// the search treat them alike.
QString canonical(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

namespace Transforms {

// The rows capture the zone choice and not a resolved time zone, so the lasting local table still
// follows a change of the system zone. The returned reference stays valid, and search() keeps
// pointers into the table on that ground.
const QList<ClipTransform> &all(TimestampZone zone)
{
    // Function-local statics: built once, thread-safe, never rebuilt.
    if (zone == TimestampZone::utc) {
        static const QList<ClipTransform> utcTable = buildTable(TimestampZone::utc);
        return utcTable;
    }
    static const QList<ClipTransform> localTable = buildTable(TimestampZone::local);
    return localTable;
}

// Three passes set the order: rows for this kind, then generic rows for other kinds, then plain
// text. For "url" the three url rows come first, followed by json.escape, base64.encode and the
// other generic ones. The tests of the passes exclude each other, so no row appears twice.
QList<ClipTransform> applicable(const QString &kind, TimestampZone zone)
{
    const QList<ClipTransform> &table = all(zone);
    QList<ClipTransform> result;
    for (const ClipTransform &t : table) {
        if (t.hasKind(kind) && t.id() != plainTextId)
            result.append(t);
    }
    for (const ClipTransform &t : table) {
        if (!t.hasKind(kind) && t.isGeneric() && t.id() != plainTextId)
            result.append(t);
    }
    for (const ClipTransform &t : table) {
        if (t.id() == plainTextId)
            result.append(t);
    }
    return result;
}

// Every word of the query must score on a row, or the row is left out. The whole table is
// searched, so a transform for another kind can be found by name, though it ranks lower. For "json
// min" and kind "json", json.minify gets 80 + 100 + 50 = 230, stands at position 1 and ranks at
// 230 * 100 - 1 = 22999.
QList<ClipTransform> search(const QString &query, const QString &kind, TimestampZone zone)
{
    QStringList queryWords;
    QString current;
    for (const QChar c : canonical(query.toLower())) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                queryWords.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        queryWords.append(current);
    // A query that is empty or all spaces shows the normal offer.
    if (queryWords.isEmpty())
        return applicable(kind, zone);

    const QList<ClipTransform> offered = applicable(kind, zone);
    struct Ranked
    {
        qsizetype rank;
        const ClipTransform *transform;
    };
    std::vector<Ranked> ranked;
    for (const ClipTransform &t : all(zone)) {
        qsizetype sum = 0;
        bool matched = true;
        for (const QString &word : std::as_const(queryWords)) {
            const int score = transformWordScore(word, t);
            if (score == 0) {
                matched = false;
                break;
            }
            sum += score;
        }
        if (!matched)
            continue;
        if (t.hasKind(kind))
            sum += 50;
        else if (t.isGeneric())
            sum += 5;
        // Rows that are not offered take the position after the last offered one, so they fall
        // behind offered rows with the same sum.
        qsizetype position = offered.size();
        for (qsizetype i = 0; i < offered.size(); ++i) {
            if (offered.at(i).id() == t.id()) {
                position = i;
                break;
            }
        }
        // The factor 100 is larger than any position in the table, so the position only decides
        // between equal sums. It has to grow if the table nears that many rows.
        ranked.push_back({sum * 100 - position, &t});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) { return a.rank > b.rank; });
    QList<ClipTransform> result;
    result.reserve(qsizetype(ranked.size()));
    for (const Ranked &r : ranked)
        result.append(*r.transform);
    return result;
}

std::optional<ClipTransform> transform(const QString &id, TimestampZone zone)
{
    for (const ClipTransform &t : all(zone)) {
        if (t.id() == id)
            return t;
    }
    return std::nullopt;
}

} // namespace Transforms

// Tests run from the strongest match to the weakest and the first hit decides. For "Format JSON",
// "form" gives 100, "json" 80, "pretty" 75, "beau" 70, "orma" 50, "tify" 40 and "fjs" 20. The word
// must be lower case and not empty, because an empty one is a prefix of every title and would
// score 100; search() takes care of both.
int transformWordScore(const QString &rawWord, const ClipTransform &transform)
{
    const QString word = canonical(rawWord);
    const QString title = canonical(transform.title().toLower());
    if (title.startsWith(word))
        return 100;
    const QStringList titleParts = titleWords(title);
    if (std::any_of(titleParts.begin(), titleParts.end(), [&](const QString &w) { return w.startsWith(word); }))
        return 80;
    const QStringList &keywords = transform.keywords();
    if (keywords.contains(word))
        return 75;
    if (std::any_of(keywords.begin(), keywords.end(), [&](const QString &k) { return k.startsWith(word); }))
        return 70;
    if (title.contains(word))
        return 50;
    if (transform.id().contains(word))
        return 50;
    if (std::any_of(keywords.begin(), keywords.end(), [&](const QString &k) { return k.contains(word); }))
        return 40;
    // A single character found in the title has already matched above, so only longer words go on
    // to the loose test.
    if (graphemeClusters(word).size() < 2)
        return 0;
    if (isSubsequence(word, title))
        return 20;
    return 0;
}

// Takes the earliest match for each character, which is enough to decide whether all of them occur
// in order. "fjn" fits "format json" at positions 0, 7 and 10. An empty word fits any text.
bool isSubsequence(const QString &word, const QString &text)
{
    const QStringList wordChars = graphemeClusters(word);
    const QStringList textChars = graphemeClusters(text);
    qsizetype t = 0;
    for (const QString &ch : wordChars) {
        while (t < textChars.size() && textChars.at(t) != ch)
            ++t;
        if (t == textChars.size())
            return false;
        // Steps past the matched character, so a doubled letter in the word needs two in the text.
        ++t;
    }
    return true;
}
