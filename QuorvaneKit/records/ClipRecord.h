#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One row of the table `clip`. Each field maps to the column of the same name in
// snake case (read and written by the store's ClipRecordRow); the `rail` column is
// deliberately not a field (only the insert and the rail backfill write it, only the
// category counts read it).
struct ClipRecord {
    // A listed record (the newest clips as the store lists them) holds a text longer than
    // this many characters (Unicode code points) only as its head of this many: all that
    // a row, a menu row, a hover card and the preview's first 100,000 characters show,
    // and one more than the 1 MiB of UTF-8 the classifier parses whole, so that a head is
    // classified as its whole text. Whatever needs the whole text reads the record by id.
    static constexpr qint64 listedTextLimit = 1024 * 1024 + 1;

    // The size of a whole text of which `text` holds only the head.
    struct WholeTextSize {
        qint64 characters = 0;   // Unicode code points
        qint64 utf8Bytes = 0;
        qint64 lineFeeds = 0;
        qint64 carriageReturnLineFeeds = 0;   // CR LF pairs, each one character
        bool endsWithLineFeed = false;

        bool operator==(const WholeTextSize &) const = default;
    };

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
    // Set when `text` is cut to its head (never by a read by id, never stored).
    std::optional<WholeTextSize> wholeText;
    // Set while the text waits for the search indexes, which a large copy gets after it
    // is listed (in a listed record and in the one an insert answers; never stored).
    // The listed records are read again once it is indexed.
    bool awaitingIndex = false;

    bool textIsPartial() const { return wholeText.has_value(); }

    // Guarded clips carry no rail and stay out of the search indexes.
    bool isGuarded() const { return sensitive || maskedPreview.has_value(); }

    bool operator==(const ClipRecord &) const = default;
};
