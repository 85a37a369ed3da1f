#pragma once

#include <QImage>

// A decoded thumbnail and the pixel size of the image it was made from, as stored
// (before the orientation tag is applied).
struct ImageThumbnail
{
    QImage image;
    int originalWidth = 1;
    int originalHeight = 1;

    bool operator==(const ImageThumbnail &) const = default;
};
