#pragma once

#include "classification/ContentInspection.h"
#include "classification/ContentKind.h"
#include "display/ClipDisplayKind.h"
#include "display/RailType.h"
#include "records/ClipRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The display form of one stored clip, shared by the panel, the status menu and the
// hover preview: how it is shown, its one-line title, its preview text and counts, and
// for a protected clip the masked title with the visible text around the masked run.
// An immutable value; building one is pure and may run on any thread.
struct ClipItem
{
    // Characters are grapheme clusters throughout.
    static constexpr qsizetype previewCharacterLimit = 100'000;

    qint64 id = 0;
    ClipDisplayKind kind = ClipDisplayKind::text;
    bool isMasked = false;
    QString title;
    std::optional<QString> previewText;
    bool isTruncated = false;
    std::optional<QString> sourceBundle;
    QDateTime createdAt;
    QDateTime lastUsedAt;
    bool pinned = false;
    std::optional<QDateTime> expiresAt;
    std::optional<QString> ruleID;
    qint64 charCount = 0;
    qint64 lineCount = 0;
    std::optional<QString> imageDimensions;
    bool isMonospaced = false;
    std::optional<ContentKind> contentKind;
    std::optional<ContentInspection> inspection;
    qint64 byteCount = 0;
    std::optional<RailType> railType; // none for a masked clip
    std::optional<QString> maskedPrefix;
    std::optional<QString> maskedSuffix;

    bool operator==(const ClipItem &) const = default;

    // None for a record without an id. With `inspect`, a clip that is not masked and
    // shows as text, link or code carries `inspection`, or else its text classified at
    // `now`; otherwise no inspection is kept, whatever was passed.
    static std::optional<ClipItem> make(const ClipRecord &record, std::optional<ContentInspection> inspection,
                                        bool inspect, const QDateTime &now);

    // By the record's kind, else its tags, else its first 2,000 characters.
    static ClipDisplayKind displayKind(const QString &recordKind, const std::optional<QString> &tags,
                                       const QString &text);
    static bool looksLikeURL(QStringView text);
    static bool looksLikeCode(QStringView text);
    // "800×600" from the first "800 x 600" or "800×600" in the text.
    static std::optional<QString> parseImageDimensions(const std::optional<QString> &text);
    static QString makeTitle(ClipDisplayKind kind, const QString &text,
                             const std::optional<QString> &imageDimensions);
    // Pretty-printed JSON as one compact line of at most 200 characters.
    static QString jsonTitle(const QString &text);

    static const QStringList &codeTagWords();
    static const QStringList &codeLineMarkers();
};
