#include "capture/ClipContentReader.h"

#include "capture/CaptureLogging.h"
#include "capture/HTMLTextReader.h"
#include "capture/PasteboardAccess.h"
#include "capture/PasteboardType.h"
#include "capture/PngDataCheck.h"
#include "capture/PngEncoder.h"
#include "capture/RTFTextReader.h"
#include "records/ImageDecodeLimit.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>
#include <QStringDecoder>


namespace {

std::optional<PasteboardContent> readFiles(PasteboardAccess &access)
{
    QStringList paths;
    for (const QUrl &url : access.fileURLs()) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths.append(path);
    }
    if (paths.isEmpty())
        return std::nullopt;
    return PasteboardContent{QStringLiteral("file"), paths.join(u'\n'), {}, {}, {}, {}};
}

std::optional<PasteboardContent> readImage(const QSet<QString> &types, PasteboardAccess &access)
{
    std::optional<QByteArray> bytes;
    if (types.contains(PasteboardType::png))
        bytes = access.data(PasteboardType::png);
    // TIFF is only asked for when no PNG bytes came, even if those fail later.
    if (!bytes && types.contains(PasteboardType::tiff))
        bytes = access.data(PasteboardType::tiff);
    if (!bytes)
        return std::nullopt;
    if (bytes->size() > ClipContentReader::imageDataLimit) {
        qCDebug(quorvaneCaptureLog, "image skipped: %lld bytes is over the limit",
                static_cast<long long>(bytes->size()));
        return std::nullopt;
    }
    std::optional<NormalizedImage> image = ClipContentReader::normalizeImage(*bytes);
    if (!image)
        return std::nullopt;
    const QString text = QStringLiteral("Image %1\u00D7%2").arg(image->width).arg(image->height);
    return PasteboardContent{QStringLiteral("image"), text, {}, image->png, image->width,
                             image->height};
}

} // namespace

std::optional<PasteboardContent> ClipContentReader::readPasteboardContent(const QStringList &types,
                                                                          PasteboardAccess &access)
{
    const QSet<QString> set(types.cbegin(), types.cend());

    if (set.contains(PasteboardType::fileURL)) {
        if (std::optional<PasteboardContent> files = readFiles(access))
            return files;
    }

    std::optional<QString> richType;
    QString richLabel;
    if (set.contains(PasteboardType::rtf)) {
        richType = QString(PasteboardType::rtf);
        richLabel = QStringLiteral("rtf");
    } else if (set.contains(PasteboardType::html)) {
        richType = QString(PasteboardType::html);
        richLabel = QStringLiteral("html");
    }

    if (richType) {
        const std::optional<QByteArray> rich = access.data(*richType);
        QString text = access.string().value_or(QString());
        if (text.isEmpty() && rich) {
            text = richTextToPlain(*rich, richLabel == u"rtf");
            if (text.isEmpty() && !rich->isEmpty())
                qCDebug(quorvaneCaptureLog, "%s data of %lld bytes holds no readable text",
                        qPrintable(richLabel), static_cast<long long>(rich->size()));
        }
        if (!text.isEmpty()) {
            if (!rich)
                return PasteboardContent{QStringLiteral("text"), text, {}, {}, {}, {}};
            if (rich->size() <= richDataLimit)
                return PasteboardContent{richLabel, text, *rich, {}, {}, {}};
            return PasteboardContent{QStringLiteral("text"), text, {}, {}, {}, {}};
        }
        // The rich representation gave no text; only an image can still serve.
    } else {
        const QString text = access.string().value_or(QString());
        if (!text.isEmpty())
            return PasteboardContent{QStringLiteral("text"), text, {}, {}, {}, {}};
    }

    return readImage(set, access);
}

QString ClipContentReader::richTextToPlain(const QByteArray &data, bool isRTF)
{
    if (isRTF)
        return RTFTextReader::plainText(data).value_or(QString());

    // UTF-8 unless the bytes say otherwise (a byte-order mark or a charset in a meta tag):
    // some browsers put UTF-16 HTML on the clipboard.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(data);
    const QString html = decoder.isValid() ? decoder.decode(data) : QString::fromUtf8(data);
    if (html.isEmpty())
        return {};
    // Not Qt's rich-text import: it takes quadratic time over unclosed tags (a copy of
    // 96 KB of them would hold capture for half a minute).
    return HTMLTextReader::plainText(html);
}

std::optional<NormalizedImage> ClipContentReader::normalizeImage(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    if (!reader.canRead() || reader.imageCount() == 0) {
        qCDebug(quorvaneCaptureLog, "image of %lld bytes is no readable image",
                static_cast<long long>(data.size()));
        return std::nullopt;
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1) {
        qCDebug(quorvaneCaptureLog, "image without a usable pixel size");
        return std::nullopt;
    }
    // An image the program could never decode is not kept, whatever its format.
    ImageDecodeLimit::applyToReaders();
    if (!ImageDecodeLimit::allows(data, size)) {
        qCDebug(quorvaneCaptureLog, "image of %dx%d pixels is too large to decode", size.width(), size.height());
        return std::nullopt;
    }
    if (reader.format() == "png") {
        // Kept as it came, so it must decode whole: one cut short would be stored under the
        // size its header claims and fail at every look. Its rows inflated take no more
        // than its pixels decoded and a filter byte a row: the bound leaves room to spare.
        if (!PngDataCheck::isWhole(data, 2 * ImageDecodeLimit::bytes + size.height())) {
            qCDebug(quorvaneCaptureLog, "PNG of %dx%d pixels does not decode whole", size.width(), size.height());
            return std::nullopt;
        }
        return NormalizedImage{data, size.width(), size.height()};
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(quorvaneCaptureLog, "image could not be decoded: %s",
                qPrintable(reader.errorString()));
        return std::nullopt;
    }

    std::optional<QByteArray> encoded = PngEncoder::encode(image);
    if (!encoded) {
        encoded.emplace();
        QBuffer output(&*encoded);
        output.open(QIODevice::WriteOnly);
        QImageWriter writer(&output, "png");
        // Qt's quality 80 is zlib's fastest level: a photo of 4 megapixels is encoded four
        // times faster for a file a few percent larger.
        writer.setQuality(80);
        if (!writer.write(image)) {
            qCDebug(quorvaneCaptureLog, "image could not be encoded as PNG: %s",
                    qPrintable(writer.errorString()));
            return std::nullopt;
        }
    }
    const QByteArray png = std::move(*encoded);
    if (png.size() > imageDataLimit) {
        qCDebug(quorvaneCaptureLog, "image skipped: its PNG form of %lld bytes is over the limit",
                static_cast<long long>(png.size()));
        return std::nullopt;
    }
    // Its PNG form may take more bits a channel than the image it came from.
    if (!ImageDecodeLimit::allows(png, size)) {
        qCDebug(quorvaneCaptureLog, "image of %dx%d pixels is too large to decode", size.width(), size.height());
        return std::nullopt;
    }
    return NormalizedImage{png, size.width(), size.height()};
}
