#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One row of the table `clip`. Each field maps to the column of the same name in
// snake case (read and written by the store's ClipRecordRow); the `rail` column is
// deliberately not a field (only the insert and the rail backfill write it, only the
// category counts read it).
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

    // Guarded clips carry no rail and stay out of the search indexes.
    bool isGuarded() const { return sensitive || maskedPreview.has_value(); }

    bool operator==(const ClipRecord &) const = default;
};
