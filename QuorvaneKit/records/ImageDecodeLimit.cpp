#include "records/ImageDecodeLimit.h"

#include <QImageReader>
#include <QtEndian>

#include <mutex>

namespace {

// A PNG's bit depth from its header (the IHDR chunk, always first), or 0 for anything
// else.
int pngBitDepth(const QByteArray &image)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    constexpr qsizetype depthAt = 8 + 4 + 4 + 4 + 4; // signature, length, type, width, height
    if (!image.startsWith(signature) || image.size() <= depthAt || image.mid(12, 4) != "IHDR")
        return 0;
    return quint8(image.at(depthAt));
}

} // namespace

namespace ImageDecodeLimit {

qint64 decodedBytes(const QByteArray &image, QSize size)
{
    // 16 bits a channel decode to 64 bits a pixel; everything else to at most 32.
    const qint64 perPixel = pngBitDepth(image) == 16 ? 8 : 4;
    return qint64(qMax(size.width(), 0)) * qint64(qMax(size.height(), 0)) * perPixel;
}

bool allows(const QByteArray &image, QSize size)
{
    return decodedBytes(image, size) <= bytes;
}

void applyToReaders()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(megabytes); });
}

} // namespace ImageDecodeLimit
