#pragma once

// A PNG of one flat colour (every byte of its rows zero: black, and clear where it has
// alpha) of any size, bit depth and colour type, interlaced or not, made quickly and in
// little memory: its rows are deflated one at a time. Needs zlib.

#include "TestImages.h"

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

#include <array>

inline QByteArray flatPng(quint32 width, quint32 height, int bitDepth, int colourType, bool interlaced)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = char(bitDepth);
    ihdr[9] = char(colourType);
    ihdr[12] = interlaced ? 1 : 0;
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const auto rowBytes = [&](quint32 pixels) { return 1 + (qint64(pixels) * channels * bitDepth + 7) / 8; };

    z_stream stream{};
    deflateInit2(&stream, 1, Z_DEFLATED, 15, 8, Z_RLE);
    QByteArray idat;
    std::array<unsigned char, 1 << 16> out{};
    const QByteArray zeros(rowBytes(width), '\0');
    // Deflates `length` zero bytes (with Z_FINISH, the end of the stream).
    const auto feed = [&](qint64 length, int flush) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(length);
        int result = Z_OK;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            result = deflate(&stream, flush);
            idat.append(reinterpret_cast<const char *>(out.data()), qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_in > 0 || stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    };
    const auto rows = [&](quint32 columns, quint32 count) {
        for (quint32 row = 0; row < count && columns > 0; ++row)
            feed(rowBytes(columns), Z_NO_FLUSH);
    };
    if (!interlaced) {
        rows(width, height);
    } else {
        constexpr int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto &[x0, y0, dx, dy] : adam7)
            rows(width > quint32(x0) ? (width - x0 + dx - 1) / dx : 0,
                 height > quint32(y0) ? (height - y0 + dy - 1) / dy : 0);
    }
    feed(0, Z_FINISH);
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat) + pngChunk("IEND", {});
}
