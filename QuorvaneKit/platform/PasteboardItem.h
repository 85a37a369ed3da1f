#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Everything one paste puts on the pasteboard, decided before the pasteboard is
// touched. Types are the core's identifiers (PasteboardType, PasteboardMarker).
struct PasteboardItem
{
    std::optional<QString> string;
    QMap<QString, QByteArray> data; // type identifier -> bytes (image, rich text)
    QList<QUrl> fileURLs;
    QStringList markers;            // written with empty data, or the platform's own form

    // Markers alone are no content.
    bool hasContent() const { return string.has_value() || !data.isEmpty() || !fileURLs.isEmpty(); }

    bool operator==(const PasteboardItem &) const = default;
};
