#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Encodes a decoded pasteboard picture as PNG faster than the general image writer: each
// row gets the cheaper of the "sub" and "up" filters, and bands of rows are compressed on
// several threads into one zlib stream (each band ends on a sync flush), at zlib's fastest
// level. The result is an ordinary 8-bit RGB or RGBA PNG that any reader decodes to the
// same pixels and pixel density.
namespace PngEncoder {

// None for a picture this encoder does not write the same as the general writer would:
// more than 8 bits per channel, a colour space or text to carry. The caller then uses the
// general writer.
std::optional<QByteArray> encode(const QImage &image);

} // namespace PngEncoder
