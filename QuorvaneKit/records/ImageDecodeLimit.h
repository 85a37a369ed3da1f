#pragma once

#include <QByteArray>
#include <QSize>
#include <QtGlobal>

// The most that decoding one image may allocate: one value for capture, which keeps no
// image the program could not show, and for every reader that shows one, so that what is
// kept is shown.
namespace ImageDecodeLimit {

inline constexpr int megabytes = 256;
inline constexpr qint64 bytes = qint64(megabytes) * 1024 * 1024;

// What the pixels of an image of `size` take once decoded: 8 bytes a pixel for a PNG of
// 16 bits a channel (its header says), else 4. Never less than the reader allocates.
qint64 decodedBytes(const QByteArray &image, QSize size);

// Whether an image of `size` decodes within the limit.
bool allows(const QByteArray &image, QSize size);

// Raises the image readers' allocation limit (which is process-wide) to this one. Every
// decode of an image to show, and capture's, calls it first; idempotent, thread-safe.
void applyToReaders();

} // namespace ImageDecodeLimit
