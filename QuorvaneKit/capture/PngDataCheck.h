#pragma once

#include <QByteArray>

// Whether a PNG's image data is all there and well formed, found without decoding it into
// pixels: the chunks up to the last row are whole with their checksums, the compressed
// rows inflate without error to the length the header's size and format give, and each
// row starts with a known filter. A file cut short, or damaged in its rows, fails.
namespace PngDataCheck {

// `maxRowBytes` bounds the inflated rows (the work done); larger images fail.
bool isWhole(const QByteArray &png, qint64 maxRowBytes);

} // namespace PngDataCheck
