#pragma once

#include "capture/NormalizedImage.h"
#include "capture/PasteboardContent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class PasteboardAccess;

// Turns one pasteboard change into the single representation that is stored: files,
// then rich text, then plain text, then an image. Runs on the capture thread.
namespace ClipContentReader {

// RTF or HTML bytes up to this size (inclusive) are kept beside the text.
inline constexpr qsizetype richDataLimit = 5'242'880;
// Image bytes as offered, and the PNG made from them, may be at most this long.
inline constexpr qsizetype imageDataLimit = 20'971'520;

// The content of the change with these types, or none when nothing usable can be read.
// Never throws; every failure falls through to the next representation or to none.
std::optional<PasteboardContent> readPasteboardContent(const QStringList &types,
                                                       PasteboardAccess &access);

// The plain text of RTF (`isRTF`) or HTML bytes; empty when they cannot be imported.
QString richTextToPlain(const QByteArray &data, bool isRTF);

// PNG bytes with the pixel size, or none when the bytes are no readable image, the
// result would be over imageDataLimit, or its pixels would not decode within
// ImageDecodeLimit (it could never be shown). PNG input comes back unchanged, once it is
// found to decode whole.
std::optional<NormalizedImage> normalizeImage(const QByteArray &data);

} // namespace ClipContentReader
