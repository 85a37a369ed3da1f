#pragma once

#include "records/ImageThumbnail.h"

#include <QByteArray>
#include <QSize>

#include <optional>

// Decodes only as much of an image as a target box needs. Pure functions; safe on any
// thread.
namespace ImageThumbnailer {

// The size that fits (width, height) into the box without enlarging; 1 by 1 when any
// value is below 1, never a side below 1.
QSize fittedSize(int width, int height, int maxWidth, int maxHeight);

// The stored pixel size of the first image in the bytes, or none when they are not a
// readable image.
std::optional<QSize> pixelSize(const QByteArray &imageBytes);

// The first image decoded at the fitted size and turned upright by its orientation tag,
// or none when the bytes are not a readable image.
std::optional<ImageThumbnail> thumbnail(const QByteArray &imageBytes, int maxWidth, int maxHeight);

} // namespace ImageThumbnailer
