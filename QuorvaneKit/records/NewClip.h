#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// A request to store one clip; the repository turns it into a `clip` row.
struct NewClip {
    QString kind;
    std::optional<QString> text;
    std::optional<QByteArray> richBlob;
    std::optional<QString> imagePath;    // already written by the image store
    std::optional<QString> sourceBundle;
    std::optional<QString> tags;
    bool sensitive = false;
    std::optional<QDateTime> expiresAt;
    std::optional<QString> maskedPreview;
    std::optional<QString> guardRuleID;
    std::optional<QString> contentHashOverride;

    // The de-duplication key: the override when given, otherwise the lower-case hex
    // SHA-256 of kind, text, rich data and image path, each pair split by one zero
    // byte. Source, tags and guard fields are left out on purpose, so the same
    // content copied twice is one clip.
    QString contentHash() const;

    bool operator==(const NewClip &) const = default;
};
