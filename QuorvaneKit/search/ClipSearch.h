#pragma once

#include "records/ClipRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ClipDatabase;

// The panel's search: every word of the query must match. Latin-script words match as
// word prefixes in a clip's text, pinyin or initials (full-text index); words holding
// Chinese, Japanese or Korean of three or more code points match as substrings through
// the trigram index, shorter ones through LIKE over the rows the trigram vocabulary and
// the text-tail indexes point to. Sensitive clips are never returned.
// A value over the shared store; it holds no state and may run on any thread. The
// windows search through ClipStore::search, a read of the store.
class ClipSearch
{
public:
    struct ParsedQuery {
        std::optional<QString> ftsExpression;     // quoted prefix terms, space separated
        std::optional<QString> trigramExpression; // quoted terms, space separated
        QStringList likePatterns;                 // "%...%" with \ % _ escaped by a backslash

        bool isEmpty() const { return !ftsExpression && !trigramExpression && likePatterns.isEmpty(); }
        bool operator==(const ParsedQuery &) const = default;
    };

    explicit ClipSearch(ClipDatabase &database) : m_database(&database) {}

    // Up to `limit` matching clips after skipping `offset`, pinned first, then most
    // recently used, then newest id. A query without any usable word returns nothing
    // without touching the database. No query text can make the search fail; only the
    // database itself can (DatabaseError).
    QList<ClipRecord> search(const QString &query, qint64 limit, qint64 offset) const;

    // Never fails. Every word reaches the full-text engine as a quoted string, so none
    // acts as an operator (NEAR, AND, *, ^, :, -, parentheses).
    static ParsedQuery parse(const QString &query);

private:
    ClipDatabase *m_database;
};
