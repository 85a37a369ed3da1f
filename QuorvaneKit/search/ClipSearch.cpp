#include "search/ClipSearch.h"

#include "search/SplitOnWhitespace.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipRecordRow.h"
#include "storage/ClipSchema.h"
#include "storage/database/Connection.h"
#include "records/DatabaseError.h"
#include "storage/database/DatabaseValue.h"
#include "storage/database/Statement.h"
#include "text/Utf8Text.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <sqlite3.h>

namespace {

bool isCJK(char32_t c)
{
    return (c >= 0x3040 && c <= 0x312F) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2FA1F);
}

bool isAlphanumeric(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QString quoted(const QString &token)
{
    QString escaped = token;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString likePattern(const QString &token)
{
    QString escaped = token;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Joins conditions with AND. A long flat chain would exceed SQLite's expression depth
// (1000), so beyond a few dozen terms the chain is split into nested halves.
QString joinConditions(const QStringList &conditions)
{
    constexpr qsizetype flatLimit = 64;
    if (conditions.size() <= flatLimit)
        return conditions.join(QLatin1String(" AND "));
    const qsizetype half = conditions.size() / 2;
    return QLatin1Char('(') + joinConditions(conditions.first(half)) + QLatin1String(") AND (")
        + joinConditions(conditions.sliced(half)) + QLatin1Char(')');
}

// The full-text indexes are read once, in C++: a match of both indexes is the
// intersection of their row ids, and no match at all ends the search without reading
// the clip table. With few matches each is looked up by id and the page sorted; past
// this many, looking them all up would decrypt most of the table for one page of
// results, so the list-order index is walked instead and stops at the end of the page,
// testing each row against the sorted ids (no temporary index of the matches is built).
constexpr qsizetype lookupMatchLimit = 500;

// Row ids matching one full-text expression, ascending.
std::vector<qint64> matchingIds(Connection &connection, const QString &statement, const QString &expression)
{
    std::vector<qint64> ids;
    connection.forEachRow(statement, {expression}, [&](const Row &row) { ids.push_back(row.int64(0)); });
    return ids;
}

const QString ftsIds = QStringLiteral("SELECT rowid FROM clip_fts WHERE clip_fts MATCH ? ORDER BY rowid");
const QString trigramIds = QStringLiteral("SELECT rowid FROM clip_tri WHERE clip_tri MATCH ? ORDER BY rowid");

// quorvane_search_hit(ids, id): whether `id` is in the sorted ids bound as a pointer.
const char *const hitFunction = "quorvane_search_hit";
const char *const idsPointerType = "quorvane_search_ids";

void searchHit(sqlite3_context *context, int, sqlite3_value **values)
{
    const auto *ids = static_cast<const std::vector<qint64> *>(sqlite3_value_pointer(values[0], idsPointerType));
    sqlite3_result_int(context, ids && std::binary_search(ids->begin(), ids->end(), sqlite3_value_int64(values[1])));
}

// Registers the function on a connection that lacks it. Registering it again would
// expire every statement the connection has prepared, so it is looked for first.
void ensureHitFunction(Connection &connection)
{
    sqlite3 *db = connection.handle();
    sqlite3_stmt *probe = nullptr;
    const QByteArray sql = QByteArray("SELECT ") + hitFunction + "(NULL, 0)";
    const bool present = sqlite3_prepare_v2(db, sql.constData(), -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    if (present)
        return;
    const int result = sqlite3_create_function_v2(db, hitFunction, 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                                  &searchHit, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw DatabaseError{result, QString::fromUtf8(sqlite3_errmsg(db)), {}};
}

// A word of one or two characters is shorter than a trigram, so the trigram index
// cannot match it; the rows that may hold it are found through the index's vocabulary
// instead, and the word's LIKE condition then decides. An occurrence starts a trigram
// wherever at least two more characters follow it in the text; one that starts in the
// text's last two characters is found by the clip table's two tail indexes.
void ensureVocabulary(Connection &connection)
{
    if (connection.fetchInt64(QStringLiteral("SELECT 1 FROM temp.sqlite_schema WHERE name = 'clip_tri_vocab'")))
        return;
    // Readers refuse every write; this one goes to the connection's own temporary
    // schema, and the file is never written.
    connection.execute(QStringLiteral("PRAGMA query_only = OFF"));
    try {
        connection.execute(
            QStringLiteral("CREATE VIRTUAL TABLE temp.clip_tri_vocab USING fts5vocab(main, clip_tri, instance)"));
    } catch (...) {
        connection.execute(QStringLiteral("PRAGMA query_only = ON"));
        throw;
    }
    connection.execute(QStringLiteral("PRAGMA query_only = ON"));
}

const QString shortWordIds = QStringLiteral(
    "SELECT doc FROM temp.clip_tri_vocab WHERE term >= ?1 AND term <= ?2\n"
    "UNION ALL SELECT id FROM clip WHERE substr(text, -1) IN (?3, ?4) AND sensitive = 0\n"
    "UNION ALL SELECT id FROM clip WHERE substr(text, -2, 1) IN (?3, ?4) AND sensitive = 0");

// The word a LIKE pattern was made of: "%", the word with backslash, % and _ escaped, "%".
std::u32string wordOf(const QString &pattern)
{
    std::u32string word;
    bool escaped = false;
    for (const char32_t c : pattern.sliced(1, pattern.size() - 2).toUcs4()) {
        if (!escaped && c == U'\\') {
            escaped = true;
            continue;
        }
        escaped = false;
        word += c;
    }
    return word;
}

char32_t asciiLower(char32_t c)
{
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

char32_t asciiUpper(char32_t c)
{
    return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
}

QString fromScalars(const std::u32string &scalars)
{
    return QString::fromUcs4(scalars.data(), qsizetype(scalars.size()));
}

// Row ids, ascending and distinct, of every unguarded clip that may match the pattern:
// a superset of the rows its LIKE condition accepts.
std::vector<qint64> shortWordCandidates(Connection &connection, const QString &pattern)
{
    // The start every trigram of an occurrence begins with. The trigram tokenizer folds
    // case; LIKE folds ASCII only, so ASCII is lowered as the tokenizer does, and CJK has
    // no case. A word with other letters is looked up by its first run of CJK instead.
    const std::u32string word = wordOf(pattern);
    std::u32string start;
    if (std::all_of(word.begin(), word.end(), [](char32_t c) { return c < 0x80 || isCJK(c); })) {
        std::transform(word.begin(), word.end(), std::back_inserter(start), &asciiLower);
    } else {
        auto c = std::find_if(word.begin(), word.end(), &isCJK);
        for (; c != word.end() && isCJK(*c); ++c)
            start += *c;
    }
    // A trigram that begins with `start` is `start` and at most two characters more,
    // none of them above U+10FFFF.
    const QString last = fromScalars(start + U"\U0010FFFF\U0010FFFF");
    // In the tail indexes the text's own case is stored.
    const std::u32string first(1, start.front());
    const std::u32string firstUpper(1, asciiUpper(start.front()));
    std::vector<qint64> ids;
    connection.forEachRow(shortWordIds, {fromScalars(start), last, fromScalars(first), fromScalars(firstUpper)},
                          [&](const Row &row) { ids.push_back(row.int64(0)); });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

QString jsonArray(const std::vector<qint64> &ids)
{
    QString json = QStringLiteral("[");
    for (const qint64 id : ids) {
        if (json.size() > 1)
            json += QLatin1Char(',');
        json += QString::number(id);
    }
    return json + QLatin1Char(']');
}

// Statements with more LIKE terms than this are prepared for the one search and not
// kept in the connection's statement cache, which hostile queries would otherwise fill.
constexpr qsizetype cachedLikeLimit = 8;

} // namespace

ClipSearch::ParsedQuery ClipSearch::parse(const QString &query)
{
    // The full-text engine stops reading a quoted string at U+0000 and then reports an
    // unterminated string, so U+0000 separates words like white space does.
    // A lone surrogate is no character at all; it becomes U+FFFD (as it would on its way
    // to SQLite anyway), so that what is classified here is what the engine sees.
    QString text = withoutLoneSurrogates(query);
    text.replace(QChar(0), QLatin1Char(' '));

    QStringList ftsTerms;
    QStringList trigramTerms;
    ParsedQuery parsed;
    // A repeated word adds nothing to an AND of words.
    QSet<QString> seen;
    for (const QString &token : splitOnWhitespace(text)) {
        if (seen.contains(token))
            continue;
        seen.insert(token);

        bool alphanumeric = false;
        bool cjk = false;
        qsizetype scalars = 0;
        for (const char32_t c : token.toUcs4()) {
            alphanumeric = alphanumeric || isAlphanumeric(c);
            cjk = cjk || isCJK(c);
            ++scalars;
        }
        if (!alphanumeric)
            continue;
        if (!cjk)
            ftsTerms.append(quoted(token) + QLatin1Char('*'));
        else if (scalars < 3)
            parsed.likePatterns.append(likePattern(token));
        else
            trigramTerms.append(quoted(token));
    }
    if (!ftsTerms.isEmpty())
        parsed.ftsExpression = ftsTerms.join(QLatin1Char(' '));
    if (!trigramTerms.isEmpty())
        parsed.trigramExpression = trigramTerms.join(QLatin1Char(' '));
    return parsed;
}

QList<ClipRecord> ClipSearch::search(const QString &query, qint64 limit, qint64 offset) const
{
    const ParsedQuery parsed = parse(query);
    if (parsed.isEmpty())
        return {};

    return m_database->pool().read([&](Connection &connection) {
        QList<ClipRecord> records;
        std::optional<std::vector<qint64>> indexed;
        const auto narrow = [&](std::vector<qint64> ids) {
            if (indexed) {
                std::vector<qint64> both;
                std::set_intersection(indexed->begin(), indexed->end(), ids.begin(), ids.end(),
                                      std::back_inserter(both));
                ids = std::move(both);
            }
            indexed = std::move(ids);
        };
        for (const auto &[statement, expression] :
             {std::pair(&ftsIds, &parsed.ftsExpression), std::pair(&trigramIds, &parsed.trigramExpression)}) {
            if (*expression)
                narrow(matchingIds(connection, *statement, **expression));
        }
        // Short words narrow the rows only while there are many; their LIKE conditions
        // below still decide every row, so a few candidates more cost nothing.
        bool vocabularyReady = false;
        for (const QString &pattern : parsed.likePatterns) {
            if (indexed && qsizetype(indexed->size()) <= lookupMatchLimit)
                break;
            if (!std::exchange(vocabularyReady, true))
                ensureVocabulary(connection);
            narrow(shortWordCandidates(connection, pattern));
        }
        if (indexed && indexed->empty())
            return records;

        QStringList conditions;
        QList<DatabaseValue> arguments;
        const bool walkListOrder = indexed && qsizetype(indexed->size()) > lookupMatchLimit;
        if (walkListOrder) {
            ensureHitFunction(connection);
            conditions.append(QStringLiteral("%1(?, clip.id)").arg(QLatin1String(hitFunction)));
            arguments.append(DatabaseValue()); // the ids: bound as a pointer below, first
        } else if (indexed) {
            conditions.append(QStringLiteral("clip.id IN (SELECT value FROM json_each(?))"));
            arguments.append(jsonArray(*indexed));
        }
        conditions.append(QStringLiteral("clip.sensitive = 0"));
        conditions.append(QLatin1String(ClipSchema::notCleared));
        for (const QString &pattern : parsed.likePatterns) {
            conditions.append(QStringLiteral("clip.text LIKE ? ESCAPE '\\'"));
            arguments.append(pattern);
        }
        arguments.append(limit);
        arguments.append(offset);

        // Only a clip holding tens of thousands of distinct short CJK words could match
        // a query with more of them than SQLite can bind; such a query finds nothing.
        if (arguments.size() > sqlite3_limit(connection.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1))
            return records;

        const QString sql = QStringLiteral("SELECT clip.* FROM clip\nWHERE ") + joinConditions(conditions)
            + QStringLiteral("\nORDER BY clip.pinned DESC, clip.last_used_at DESC, clip.id DESC\nLIMIT ? OFFSET ?");
        if (!walkListOrder && parsed.likePatterns.size() <= cachedLikeLimit) {
            connection.forEachRow(sql, arguments, [&](const Row &row) { records.append(ClipRecordRow::read(row)); });
        } else {
            Statement statement(connection, sql);
            statement.setArguments(arguments);
            if (walkListOrder) {
                const int bound = sqlite3_bind_pointer(statement.handle(), 1, &*indexed, idsPointerType, nullptr);
                if (bound != SQLITE_OK)
                    throw DatabaseError{bound, QString::fromUtf8(sqlite3_errmsg(connection.handle())), sql};
            }
            while (statement.step())
                records.append(ClipRecordRow::read(statement.row()));
        }
        return records;
    });
}
