#pragma once

#include <QByteArray>

// A pasteboard image as PNG bytes with its pixel size.
struct NormalizedImage
{
    QByteArray png;
    int width = 0;
    int height = 0;

    bool operator==(const NormalizedImage &) const = default;
};
