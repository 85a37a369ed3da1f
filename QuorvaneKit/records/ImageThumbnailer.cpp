#include "records/ImageThumbnailer.h"

#include "records/ImageDecodeLimit.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace {

std::optional<QSize> storedSize(QImageReader &reader)
{
    // Whatever capture kept decodes.
    ImageDecodeLimit::applyToReaders();
    if (!reader.canRead())
        return std::nullopt;
    QSize size = reader.size();
    if (!size.isValid()) {
        // The format's header does not tell; only decoding the image does.
        reader.setAutoTransform(false);
        size = reader.read().size();
    }
    if (size.width() < 1 || size.height() < 1)
        return std::nullopt;
    return size;
}

} // namespace

namespace ImageThumbnailer {

QSize fittedSize(int width, int height, int maxWidth, int maxHeight)
{
    if (width < 1 || height < 1 || maxWidth < 1 || maxHeight < 1)
        return {1, 1};
    const double scale = std::min({double(maxWidth) / width, double(maxHeight) / height, 1.0});
    const auto side = [scale](int value) { return std::max(1, int(std::round(value * scale))); };
    return {side(width), side(height)};
}

std::optional<QSize> pixelSize(const QByteArray &imageBytes)
{
    QBuffer buffer;
    buffer.setData(imageBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return storedSize(reader);
}

std::optional<ImageThumbnail> thumbnail(const QByteArray &imageBytes, int maxWidth, int maxHeight)
{
    QBuffer buffer;
    buffer.setData(imageBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const std::optional<QSize> original = storedSize(reader);
    if (!original)
        return std::nullopt;

    // Reading the size may have consumed the device; start again for the pixels.
    buffer.seek(0);
    QImageReader decoder(&buffer);
    decoder.setAutoTransform(true);
    // The scaled size is in stored orientation; the reader turns the result upright
    // afterwards, and formats such as JPEG decode directly at the reduced size.
    decoder.setScaledSize(fittedSize(original->width(), original->height(), maxWidth, maxHeight));
    QImage image = decoder.read();
    if (image.isNull())
        return std::nullopt;
    return ImageThumbnail{std::move(image), original->width(), original->height()};
}

} // namespace ImageThumbnailer
