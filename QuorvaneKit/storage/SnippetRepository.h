#pragma once

#include "records/SnippetRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class ClipDatabase;

// Named texts with an optional group, kept in the encrypted store apart from the
// history (never pruned or cleared with it). Group names are trimmed of white space
// and line breaks, and an empty one means no group; titles and bodies are stored as
// given. Every failure throws DatabaseError.
class SnippetRepository
{
public:
    explicit SnippetRepository(ClipDatabase &database) : m_database(&database) {}

    // The stored row as read back, so with the group as stored.
    SnippetRecord insert(const QString &title, const QString &body, const std::optional<QString> &groupName,
                         const QDateTime &createdAt) const;
    // Ungrouped first, then by group, then by title (both without regard to case), then id.
    QList<SnippetRecord> all() const;
    std::optional<SnippetRecord> fetch(qint64 id) const;
    // Leaves the creation time; false when no snippet has the id.
    bool update(qint64 id, const QString &title, const QString &body, const std::optional<QString> &groupName) const;
    // False when no snippet has the id.
    bool deleteSnippet(qint64 id) const;
    qint64 count() const;

private:
    ClipDatabase *m_database;
};
