/*
 * Turns an image into PNG bytes, compressing up to four bands of rows at once. encode() converts
 * the picture to 8-bit RGB or RGBA, splits its rows, and runs deflateBand on every band, the first
 * on the calling thread and the others on helpers. Each run writes only its own Band, which
 * encode() reads after the joins. The deflated pieces are then appended in row order behind one
 * zlib header, their checksums combined, and the stream cut into IDAT chunks. A failed band gives
 * no result instead of a partial picture.
 */
#include "capture/PngEncoder.h"

#include <QColorSpace>
#include <QThread>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Limits how finely rows are split: 200 rows allow 200 / 64 = 3 bands, 100 rows only one.
constexpr int minimumBandRows = 64;
constexpr int maximumBands = 4;
constexpr qsizetype idatChunkBytes = 1 << 20;

void appendBigEndian(QByteArray &out, quint32 value)
{
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char *>(&big), 4);
}

void appendChunk(QByteArray &out, const char type[4], const char *data, qsizetype size)
{
    appendBigEndian(out, quint32(size));
    // Marks the type field, where the checksum begins; the length before it is not covered.
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    const uLong crc = crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(out.constData() + start),
                              z_size_t(size + 4));
    appendBigEndian(out, quint32(crc));
}

// Writes row `y` with the filter whose output has the smaller sum of magnitudes (the usual
// heuristic), the filter type byte first.
void filterRow(const QImage &image, int y, int bytesPerPixel, unsigned char *out)
{
    // Leaves out the padding QImage adds to reach a multiple of four bytes: five RGB pixels are 15
    // bytes in a 16-byte line.
    const qsizetype length = qsizetype(image.width()) * bytesPerPixel;
    const uchar *row = image.constScanLine(y);
    // The row above may belong to another band. It is read from the source image, which no thread
    // changes, so bands need not wait for each other.
    const uchar *above = y > 0 ? image.constScanLine(y - 1) : nullptr;
    quint64 subCost = 0;
    quint64 upCost = 0;
    for (qsizetype i = 0; i < length; ++i) {
        const auto sub = quint8(row[i] - (i >= bytesPerPixel ? row[i - bytesPerPixel] : 0));
        const auto up = quint8(row[i] - (above ? above[i] : 0));
        // Counts the wrapped difference as signed: 250 stands for -6 and costs 6, while 3 costs 3.
        subCost += std::min<unsigned>(sub, 256u - sub);
        upCost += std::min<unsigned>(up, 256u - up);
    }
    if (upCost < subCost) {
        out[0] = 2;
        for (qsizetype i = 0; i < length; ++i)
            out[1 + i] = quint8(row[i] - (above ? above[i] : 0));
    } else {
        out[0] = 1;
        for (qsizetype i = 0; i < length; ++i)
            out[1 + i] = quint8(row[i] - (i >= bytesPerPixel ? row[i - bytesPerPixel] : 0));
    }
}

struct Band
{
    int firstRow = 0;
    int endRow = 0;
    bool last = false;
    QByteArray deflated;
    uLong adler = 0;
    uLong length = 0; // filtered bytes, for combining the checksums
    bool failed = false;
};

// Raw deflate of the band's filtered rows; a band other than the last ends on a sync
// flush, so the bands joined in order form one deflate stream.
void deflateBand(const QImage &image, int bytesPerPixel, Band &band)
{
    z_stream stream{};
    // Negative window bits leave out zlib's header and checksum, which may occur only once in the
    // joined stream; encode() writes them.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        band.failed = true;
        return;
    }
    const qsizetype rowBytes = 1 + qsizetype(image.width()) * bytesPerPixel;
    std::vector<unsigned char> filtered(static_cast<size_t>(rowBytes));
    band.adler = adler32(0L, Z_NULL, 0);
    // Must hold the band's whole output, since the loop supplies no second buffer; the 64 extra
    // bytes leave room for the flush.
    band.deflated.resize(qsizetype(deflateBound(&stream, uLong(rowBytes) * uLong(band.endRow - band.firstRow))) + 64);
    stream.next_out = reinterpret_cast<Bytef *>(band.deflated.data());
    stream.avail_out = uInt(band.deflated.size());
    for (int y = band.firstRow; y < band.endRow; ++y) {
        filterRow(image, y, bytesPerPixel, filtered.data());
        band.adler = adler32_z(band.adler, filtered.data(), z_size_t(rowBytes));
        band.length += uLong(rowBytes);
        stream.next_in = filtered.data();
        stream.avail_in = uInt(rowBytes);
        const bool lastRow = y + 1 == band.endRow;
        // Z_FINISH closes the stream, so a reader would stop after any band that used it.
        // Z_SYNC_FLUSH ends on a byte boundary, where the next band can be appended.
        const int flush = !lastRow ? Z_NO_FLUSH : (band.last ? Z_FINISH : Z_SYNC_FLUSH);
        const int rc = deflate(&stream, flush);
        // Input left over means that the output buffer is full.
        if (rc == Z_STREAM_ERROR || stream.avail_in != 0 || (flush == Z_FINISH && rc != Z_STREAM_END)) {
            band.failed = true;
            break;
        }
    }
    band.deflated.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
}

bool sameAsGeneralWriter(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return false; // more than 8 bits per channel
    default:
        break;
    }
    // encode() writes no chunk for any of these, so they would be lost.
    return image.colorSpace().isValid() == false && image.textKeys().isEmpty() && image.offset().isNull();
}

} // namespace

std::optional<QByteArray> PngEncoder::encode(const QImage &image)
{
    if (image.isNull() || !sameAsGeneralWriter(image))
        return std::nullopt;
    const bool alpha = image.hasAlphaChannel();
    // Both formats store their bytes in PNG's order, with alpha not premultiplied, so the rows can
    // be filtered as they are.
    const QImage rows = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (rows.isNull())
        return std::nullopt;
    const int bytesPerPixel = alpha ? 4 : 3;
    const int width = rows.width();
    const int height = rows.height();

    const int bands = std::clamp(std::min(QThread::idealThreadCount(), height / minimumBandRows), 1, maximumBands);
    std::vector<Band> parts(static_cast<size_t>(bands));
    for (int i = 0; i < bands; ++i) {
        // The 64-bit product avoids overflow. Neighbours share a boundary, so no row is lost or
        // doubled: 200 rows in 3 bands give 0 to 66, 66 to 133 and 133 to 200, each end excluded.
        parts[size_t(i)].firstRow = int(qint64(height) * i / bands);
        parts[size_t(i)].endRow = int(qint64(height) * (i + 1) / bands);
        parts[size_t(i)].last = i + 1 == bands;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(bands - 1));
    for (int i = 1; i < bands; ++i) {
        helpers.emplace_back([&rows, bytesPerPixel, &band = parts[size_t(i)]] {
            // An exception leaving a thread's function would end the program.
            try {
                deflateBand(rows, bytesPerPixel, band);
            } catch (...) {
                band.failed = true;
            }
        });
    }
    // Nothing may be thrown past the joins either: destroying a std::thread that is still joinable
    // ends the program.
    try {
        deflateBand(rows, bytesPerPixel, parts[0]);
    } catch (...) {
        parts[0].failed = true;
    }
    for (std::thread &helper : helpers)
        helper.join();

    QByteArray zlib;
    qsizetype total = 2 + 4;
    for (const Band &band : parts) {
        if (band.failed)
            return std::nullopt;
        total += band.deflated.size();
    }
    zlib.reserve(total);
    zlib.append(char(0x78)); // deflate, 32 KiB window
    zlib.append(char(0x01)); // fastest level, no dictionary; 0x7801 is a multiple of 31
    uLong adler = parts[0].adler;
    for (size_t i = 0; i < parts.size(); ++i) {
        zlib.append(parts[i].deflated);
        // Combining needs the second part's length before compression, and the parts in row order.
        if (i > 0)
            adler = adler32_combine(adler, parts[i].adler, z_off_t(parts[i].length));
    }
    appendBigEndian(zlib, quint32(adler));

    QByteArray png;
    // The 128 bytes cover the signature, IHDR, pHYs, the frame of the last IDAT, and IEND: 8 + 25
    // + 21 + 12 + 12 = 78.
    png.reserve(zlib.size() + zlib.size() / idatChunkBytes * 12 + 128);
    png.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append(char(8));                // bits per channel
    header.append(char(alpha ? 6 : 2));    // RGBA or RGB
    header.append(char(0));                // deflate
    header.append(char(0));                // adaptive filtering
    header.append(char(0));                // not interlaced
    appendChunk(png, "IHDR", header.constData(), header.size());
    if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
        QByteArray density;
        appendBigEndian(density, quint32(std::max(image.dotsPerMeterX(), 0)));
        appendBigEndian(density, quint32(std::max(image.dotsPerMeterY(), 0)));
        density.append(char(1)); // per metre
        appendChunk(png, "pHYs", density.constData(), density.size());
    }
    for (qsizetype at = 0; at < zlib.size(); at += idatChunkBytes)
        appendChunk(png, "IDAT", zlib.constData() + at, std::min(idatChunkBytes, zlib.size() - at));
    appendChunk(png, "IEND", nullptr, 0);
    return png;
}
