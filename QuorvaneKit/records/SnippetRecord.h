#pragma once

#include <QString>

#include <optional>

// One row of the table `snippet`: a named text kept apart from the history.
struct SnippetRecord {
    qint64 id = 0;
    QString title;
    QString body;
    std::optional<QString> groupName; // none when the snippet has no group
    double createdAt = 0;             // seconds since 1970

    bool operator==(const SnippetRecord &) const = default;
};
