#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The one representation the reader picked from a pasteboard change.
struct PasteboardContent
{
    QString kind; // "file", "rtf", "html", "text" or "image"
    // The joined file paths, the plain text, or "Image <width>×<height>" for an image.
    QString text;
    std::optional<QByteArray> richData; // only for "rtf" and "html"
    std::optional<QByteArray> imagePNG; // only for "image"
    std::optional<int> imageWidth;
    std::optional<int> imageHeight;

    bool operator==(const PasteboardContent &) const = default;
};
