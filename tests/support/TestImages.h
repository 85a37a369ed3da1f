#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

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
