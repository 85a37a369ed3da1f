#include "search/ClipSearch.h"

#include "search/SplitOnWhitespace.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipStore.h"
#include "storage/database/Connection.h"
#include "storage/database/DatabaseValue.h"
#include "storage/database/Statement.h"
#include "text/Utf8Text.h"

#include <QSet>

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

// SQLite cannot know how many rows a full-text match yields, and by default it looks
// every match up by id and sorts them all: with thousands of matches that decrypts most
// of the table for one page of results. Past this many matches, walking the list-order
// index and stopping at the end of the page is far cheaper; a leading "+" on the
// condition (no change to its value) steers the planner that way.
constexpr qint64 lookupMatchLimit = 500;

const QString ftsCount = QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM clip_fts WHERE clip_fts MATCH ? LIMIT ?)");
const QString trigramCount =
    QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM clip_tri WHERE clip_tri MATCH ? LIMIT ?)");

bool hasManyMatches(Connection &connection, const QString &countStatement, const QString &expression)
{
    return connection.fetchInt64(countStatement, {expression, lookupMatchLimit + 1}).value_or(0) > lookupMatchLimit;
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
        QStringList conditions{QStringLiteral("clip.sensitive = 0")};
        QList<DatabaseValue> arguments;
        if (parsed.ftsExpression) {
            conditions.append(
                (hasManyMatches(connection, ftsCount, *parsed.ftsExpression) ? QStringLiteral("+") : QString())
                + QStringLiteral("clip.id IN (SELECT rowid FROM clip_fts WHERE clip_fts MATCH ?)"));
            arguments.append(*parsed.ftsExpression);
        }
        if (parsed.trigramExpression) {
            conditions.append(
                (hasManyMatches(connection, trigramCount, *parsed.trigramExpression) ? QStringLiteral("+")
                                                                                      : QString())
                + QStringLiteral("clip.id IN (SELECT rowid FROM clip_tri WHERE clip_tri MATCH ?)"));
            arguments.append(*parsed.trigramExpression);
        }
        for (const QString &pattern : parsed.likePatterns) {
            conditions.append(QStringLiteral("clip.text LIKE ? ESCAPE '\\'"));
            arguments.append(pattern);
        }
        arguments.append(limit);
        arguments.append(offset);

        QList<ClipRecord> records;
        // Only a clip holding tens of thousands of distinct short CJK words could match
        // a query with more of them than SQLite can bind; such a query finds nothing.
        if (arguments.size() > sqlite3_limit(connection.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1))
            return records;

        const QString sql = QStringLiteral("SELECT clip.* FROM clip\nWHERE ") + joinConditions(conditions)
            + QStringLiteral("\nORDER BY clip.pinned DESC, clip.last_used_at DESC, clip.id DESC\nLIMIT ? OFFSET ?");
        if (parsed.likePatterns.size() <= cachedLikeLimit) {
            connection.forEachRow(sql, arguments, [&](const Row &row) { records.append(ClipRecord::fromRow(row)); });
        } else {
            Statement statement(connection, sql);
            statement.setArguments(arguments);
            while (statement.step())
                records.append(ClipRecord::fromRow(statement.row()));
        }
        return records;
    });
}

QFuture<QList<ClipRecord>> ClipSearch::searchAsync(ClipStore &store, const QString &query, qint64 limit,
                                                   qint64 offset)
{
    return store.read("search", [database = &store.database(), query, limit, offset] {
        return ClipSearch(*database).search(query, limit, offset);
    });
}
