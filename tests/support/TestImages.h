#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QtEndian>

// The image in a file format ("png", "jpeg", "tiff", ...); stops the test program when
// this Qt cannot write that format, since every later check would be meaningless.
inline QByteArray encodeImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        qFatal("cannot encode a test image as %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

// The CRC-32 a PNG chunk carries.
inline quint32 pngCrc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// One PNG chunk: length, type, data and checksum.
inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(pngCrc32(type + data), crc.data());
    return chunk + crc;
}

// A grey-scale, uncompressed TIFF whose header declares the size, followed by
// `pixelBytes` of data, which may be fewer than the size needs.
inline QByteArray tiffDeclaring(quint32 width, quint32 height, qsizetype pixelBytes)
{
    struct Entry { quint16 tag, type; quint32 count, value; };
    const quint32 dataOffset = 8 + 2 + 9 * 12 + 4;
    const QList<Entry> entries{
        {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
        {273, 4, 1, dataOffset}, {277, 3, 1, 1}, {278, 4, 1, height}, {279, 4, 1, width * height},
    };
    QByteArray bytes("II*\0\x08\0\0\0", 8);
    auto put16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); bytes.append(b, 2); };
    auto put32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); bytes.append(b, 4); };
    put16(quint16(entries.size()));
    for (const Entry &e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        if (e.type == 3) {
            put16(quint16(e.value));
            put16(0);
        } else {
            put32(e.value);
        }
    }
    put32(0);
    bytes.append(QByteArray(pixelBytes, '\x7f'));
    return bytes;
}
