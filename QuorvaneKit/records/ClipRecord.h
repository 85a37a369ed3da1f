#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class Connection;
class Row;

// One row of the table `clip`. Each field maps to the column of the same name in
// snake case; the `rail` column is deliberately not a field (only the insert and the
// rail backfill write it, only the category counts read it).
struct ClipRecord {
    std::optional<qint64> id;          // absent until the row is inserted
    double createdAt = 0;              // seconds since 1970
    double lastUsedAt = 0;             // seconds since 1970
    std::optional<QString> sourceBundle;
    QString kind;
    std::optional<QString> tags;
    std::optional<QString> text;
    std::optional<QByteArray> richBlob;
    std::optional<QString> imagePath;
    QString contentHash;
    bool pinned = false;
    bool sensitive = false;
    std::optional<double> expiresAt;   // seconds since 1970
    std::optional<QString> pinyin;
    std::optional<QString> initials;
    std::optional<QString> maskedPreview;
    std::optional<QString> guardRule;

    // The seventeen columns a record is read from and written to, in field order.
    static const QStringList &columnNames();

    // Reads the seventeen columns by name; other columns (such as `rail`) are ignored,
    // and a missing optional column reads as absent. A required column that is missing
    // or NULL throws DatabaseError.
    static ClipRecord fromRow(const Row &row);

    // A plain INSERT of every field and the row's `rail` (NULL when absent); an absent id
    // lets the database choose it, and `id` holds the new row id afterwards. A content
    // hash already stored throws DatabaseError (constraint).
    void insert(Connection &connection, const std::optional<QString> &rail = std::nullopt);

    // Writes every field but `id` to the row with this id, naming every column so that
    // the full-text triggers re-index the row. Throws DatabaseError, with
    // SQLITE_NOTFOUND when no row has the id.
    void update(Connection &connection) const;

    // Guarded clips carry no rail and stay out of the search indexes.
    bool isGuarded() const { return sensitive || maskedPreview.has_value(); }

    bool operator==(const ClipRecord &) const = default;
};
