#pragma once

#include <QString>

#include <optional>

class Row;

// One row of the table `snippet`: a named text kept apart from the history.
struct SnippetRecord {
    qint64 id = 0;
    QString title;
    QString body;
    std::optional<QString> groupName; // none when the snippet has no group
    double createdAt = 0;             // seconds since 1970

    // Reads the columns id, title, body, group_name and created_at by name; throws
    // DatabaseError when one is missing or a required one is NULL.
    static SnippetRecord fromRow(const Row &row);

    bool operator==(const SnippetRecord &) const = default;
};
