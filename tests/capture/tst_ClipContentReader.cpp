/*
 * Tests how ClipContentReader picks content from a pasteboard, turns pictures into PNG and reduces
 * HTML or RTF to plain text. The pasteboard tests load a FakePasteboardAccess, hand it to
 * readPasteboardContent with the offered types and compare the result; the table-driven one also
 * compares the log of reads, which fixes the precedence as files, rich text, plain text, then
 * images. The picture tests feed normalizeImage with encoded test images, or with PNG and TIFF
 * bytes built to be odd or broken, and check the PNG by decoding it again. Tests share only
 * constants and stateless helpers, so they can run in any order.
 */
#include "capture/ClipContentReader.h"

#include "FakePasteboardAccess.h"
#include "TestImages.h"

#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QtEndian>

// Lets the optional travel through a QTest data column, which stores its values as QVariant.
Q_DECLARE_METATYPE(std::optional<PasteboardContent>)

using DataByType = QHash<QString, QByteArray>;

namespace {

// These names serve both as offered types and as keys of DataByType, and they reappear after
// "data:" in the expected read logs, so all three uses must stay the same.
const QString plainType = QStringLiteral("public.utf8-plain-text");
const QString rtfType = QStringLiteral("public.rtf");
const QString htmlType = QStringLiteral("public.html");
const QString pngType = QStringLiteral("public.png");
const QString tiffType = QStringLiteral("public.tiff");
const QString fileType = QStringLiteral("public.file-url");

// The channels follow x, y and their product, so swapped axes, shifted rows or mixed-up channels
// change the picture. Values wrap at 256: pixel (300, 2) is red 44, green 2, blue 600 % 256 = 88.
QImage testImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    }
    return image;
}

// A PNG that declares a size in its header and carries no usable pixel data.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // IHDR is 13 bytes: width, height, bit depth, colour type, then compression, filter and
    // interlace methods, which stay zero here. PNG stores its integers big-endian, whatever the
    // host.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    // The IDAT holds just the two bytes that open a zlib stream, so the chunks are well placed but
    // no row can be unpacked.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", "\x78\x9c")
        + pngChunk("IEND", {});
}

// A grey-scale PNG of 8 bits per pixel, its rows all of `filter` and zero, interlaced or
// not; `short` bytes are left off the end of its compressed rows.
QByteArray pngOfRows(quint32 width, quint32 height, bool interlaced, char filter = 0, int shortBy = 0)
{
    // Builds the raw rows first, then shortens, compresses and wraps them. Each row is one filter
    // byte and one byte per pixel, so 13 × 9 without interlacing gives 9 × 14 = 126 raw bytes.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 0; // grey
    ihdr[12] = interlaced ? 1 : 0;
    QByteArray raw;
    // A pass without columns must add nothing, not even filter bytes. In a 1 × 1 interlaced image
    // the second pass has one row but no columns, and a stray filter byte would spoil the data.
    const auto rows = [&](quint32 columns, quint32 count) {
        for (quint32 row = 0; row < count && columns > 0; ++row)
            raw += filter + QByteArray(columns, '\0');
    };
    if (!interlaced) {
        rows(width, height);
    } else {
        // The seven Adam7 passes of the PNG standard, each as first column, first row, column step
        // and row step. Their order is the order of the rows in the file.
        const int adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        // Rounds up, so a partly filled step still counts. For 13 × 9 the first pass has (13 + 7)
        // / 8 = 2 columns and (9 + 7) / 8 = 2 rows; all seven together have 19 rows and 117
        // pixels, which makes 136 raw bytes.
        for (const auto &[x0, y0, dx, dy] : adam7)
            rows(width > quint32(x0) ? (width - x0 + dx - 1) / dx : 0, height > quint32(y0) ? (height - y0 + dy - 1) / dy : 0);
    }
    // Cutting before compression leaves a complete zlib stream with a matching checksum, so the
    // shortage shows only when the unpacked bytes are counted against the declared size.
    raw.chop(shortBy);
    // qCompress puts a four-byte length before the zlib stream; PNG expects the bare stream.
    const QByteArray zlib = qCompress(raw).mid(4); // without Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}

// Expected content without a picture. The initialisers go by position: kind, text, rich bytes,
// then PNG, width and height, so reordering the fields of PasteboardContent would break this and
// the image row below.
PasteboardContent text(const QString &kind, const QString &body,
                       std::optional<QByteArray> rich = std::nullopt)
{
    return PasteboardContent{kind, body, rich, {}, {}, {}};
}

} // namespace

// QTest runs a slot once for each row that the slot of the same name ending in _data adds, and the
// QFETCH names and types must match the columns.
class tst_ClipContentReader : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the offered types, what the fake returns for text, data and URLs, the
    // expected content and the exact sequence of reads. A nullopt for plain means no text at all,
    // while QString() is text that is present but empty.
    void readPasteboardContent_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<std::optional<QString>>("plain");
        QTest::addColumn<DataByType>("data");
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<std::optional<PasteboardContent>>("expected");
        QTest::addColumn<QStringList>("expectedReads");

        const QByteArray html = "<p>Hello <b>world</b></p>";
        const QByteArray rtf = "{\\rtf1 Hello \\b world}";
        // The space in the first name shows that paths come out decoded, not with %20 as in a URL.
        const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/home/ann/My Notes.txt")),
                                QUrl::fromLocalFile(QStringLiteral("/tmp/b"))};
        const QByteArray tiff = encodeImage(testImage(8, 4), "tiff");

        // The pasteboard's own text is just the shown name. The log ends at fileURLs, so that text
        // must not even be read.
        QTest::newRow("files: full paths, one per line, not the shown names")
            << QStringList{fileType, plainType} << std::optional<QString>(QStringLiteral("My Notes.txt"))
            << DataByType{} << files
            << std::optional(text(QStringLiteral("file"), QStringLiteral("/home/ann/My Notes.txt\n/tmp/b")))
            << QStringList{QStringLiteral("fileURLs")};
        // The offered URL is a web address, not a local file, so the fileURLs read yields nothing
        // usable and the reader goes on to the string.
        QTest::newRow("file type without file URLs falls through to text")
            << QStringList{fileType, plainType} << std::optional<QString>(QStringLiteral("https://example.org"))
            << DataByType{} << QList<QUrl>{QUrl(QStringLiteral("https://example.org"))}
            << std::optional(text(QStringLiteral("text"), QStringLiteral("https://example.org")))
            << QStringList{QStringLiteral("fileURLs"), QStringLiteral("string")};
        QTest::newRow("HTML with text keeps the text and the HTML")
            << QStringList{htmlType, plainType} << std::optional<QString>(QStringLiteral("Hello world"))
            << DataByType{{htmlType, html}} << QList<QUrl>{}
            << std::optional(text(QStringLiteral("html"), QStringLiteral("Hello world"), html))
            << QStringList{QStringLiteral("data:public.html"), QStringLiteral("string")};
        // HTML is listed first and has bytes, yet only the RTF is read: the reader's own ranking
        // counts, not the order of the types.
        QTest::newRow("RTF wins over HTML")
            << QStringList{htmlType, rtfType, plainType} << std::optional<QString>(QStringLiteral("Hello world"))
            << DataByType{{htmlType, html}, {rtfType, rtf}} << QList<QUrl>{}
            << std::optional(text(QStringLiteral("rtf"), QStringLiteral("Hello world"), rtf))
            << QStringList{QStringLiteral("data:public.rtf"), QStringLiteral("string")};
        // The offered text differs from what the RTF itself says, so a conversion used by mistake
        // would show up as "Hello world".
        QTest::newRow("pasteboard text preferred to a conversion")
            << QStringList{rtfType, plainType} << std::optional<QString>(QStringLiteral("as offered"))
            << DataByType{{rtfType, rtf}} << QList<QUrl>{}
            << std::optional(text(QStringLiteral("rtf"), QStringLiteral("as offered"), rtf))
            << QStringList{QStringLiteral("data:public.rtf"), QStringLiteral("string")};
        // The string is asked for although no plain text type is offered; only when it gives
        // nothing are the rich bytes converted.
        QTest::newRow("RTF without text is converted")
            << QStringList{rtfType} << std::optional<QString>()
            << DataByType{{rtfType, rtf}} << QList<QUrl>{}
            << std::optional(text(QStringLiteral("rtf"), QStringLiteral("Hello world"), rtf))
            << QStringList{QStringLiteral("data:public.rtf"), QStringLiteral("string")};
        // Empty text counts as missing, so the HTML is converted just as if there were no string.
        QTest::newRow("HTML with empty text is converted")
            << QStringList{htmlType, plainType} << std::optional<QString>(QString())
            << DataByType{{htmlType, html}} << QList<QUrl>{}
            << std::optional(text(QStringLiteral("html"), QStringLiteral("Hello world"), html))
            << QStringList{QStringLiteral("data:public.html"), QStringLiteral("string")};
        // The type is offered but has no bytes. The kind must then be "text", since there is no
        // rich data to go with it.
        QTest::newRow("rich type without rich bytes gives text")
            << QStringList{htmlType, plainType} << std::optional<QString>(QStringLiteral("just text"))
            << DataByType{} << QList<QUrl>{}
            << std::optional(text(QStringLiteral("text"), QStringLiteral("just text")))
            << QStringList{QStringLiteral("data:public.html"), QStringLiteral("string")};
        // The three bytes of "<p>" and limit - 3 letters make exactly richDataLimit bytes, the
        // largest size still kept. The next row adds a single byte and loses the rich data but not
        // the text.
        const QByteArray atLimit = QByteArray("<p>") + QByteArray(ClipContentReader::richDataLimit - 3, 'x');
        QTest::newRow("rich bytes at the limit are kept")
            << QStringList{htmlType, plainType} << std::optional<QString>(QStringLiteral("x"))
            << DataByType{{htmlType, atLimit}} << QList<QUrl>{}
            << std::optional(text(QStringLiteral("html"), QStringLiteral("x"), atLimit))
            << QStringList{QStringLiteral("data:public.html"), QStringLiteral("string")};
        QTest::newRow("rich bytes one over the limit give text only")
            << QStringList{htmlType, plainType} << std::optional<QString>(QStringLiteral("x"))
            << DataByType{{htmlType, atLimit + 'x'}} << QList<QUrl>{}
            << std::optional(text(QStringLiteral("text"), QStringLiteral("x")))
            << QStringList{QStringLiteral("data:public.html"), QStringLiteral("string")};
        // The bytes are not RTF and there is no string, so conversion gives nothing and the whole
        // result is empty rather than a rich entry with empty text.
        QTest::newRow("rich text claiming RTF without any: nothing")
            << QStringList{rtfType} << std::optional<QString>()
            << DataByType{{rtfType, "<p>not rtf</p>"}} << QList<QUrl>{}
            << std::optional<PasteboardContent>()
            << QStringList{QStringLiteral("data:public.rtf"), QStringLiteral("string")};
        QTest::newRow("unreadable RTF with a TIFF gives the image, plain text not retried")
            << QStringList{rtfType, tiffType, plainType} << std::optional<QString>()
            << DataByType{{rtfType, "garbage"}, {tiffType, tiff}} << QList<QUrl>{}
            << std::optional(PasteboardContent{QStringLiteral("image"), QStringLiteral("Image 8\u00D74"), {},
                                               ClipContentReader::normalizeImage(tiff)->png, 8, 4})
            << QStringList{QStringLiteral("data:public.rtf"), QStringLiteral("string"),
                           QStringLiteral("data:public.tiff")};
        QTest::newRow("plain text is used exactly as read")
            << QStringList{plainType} << std::optional<QString>(QStringLiteral("  padded\n "))
            << DataByType{} << QList<QUrl>{}
            << std::optional(text(QStringLiteral("text"), QStringLiteral("  padded\n ")))
            << QStringList{QStringLiteral("string")};
        // The TIFF here is valid, so an empty result shows that a broken PNG is final: the reader
        // does not fall back to the next image type.
        QTest::newRow("PNG bytes that fail: TIFF never asked")
            << QStringList{pngType, tiffType} << std::optional<QString>()
            << DataByType{{pngType, "\x89PNG broken"}, {tiffType, tiff}} << QList<QUrl>{}
            << std::optional<PasteboardContent>()
            << QStringList{QStringLiteral("string"), QStringLiteral("data:public.png")};
        // The bytes start with a complete TIFF and exceed the limit by the size of that TIFF, so
        // it is the length that rules them out.
        QTest::newRow("image bytes over the limit: nothing")
            << QStringList{tiffType} << std::optional<QString>()
            << DataByType{{tiffType, tiff + QByteArray(ClipContentReader::imageDataLimit, '\0')}}
            << QList<QUrl>{} << std::optional<PasteboardContent>()
            << QStringList{QStringLiteral("string"), QStringLiteral("data:public.tiff")};
        // Even with no known type offered, the string is tried once before the reader gives up.
        QTest::newRow("no readable type")
            << QStringList{QStringLiteral("com.example.private")} << std::optional<QString>()
            << DataByType{} << QList<QUrl>{} << std::optional<PasteboardContent>()
            << QStringList{QStringLiteral("string")};
    }

    void readPasteboardContent()
    {
        QFETCH(QStringList, types);
        QFETCH(std::optional<QString>, plain);
        QFETCH(DataByType, data);
        QFETCH(QList<QUrl>, urls);
        QFETCH(std::optional<PasteboardContent>, expected);
        QFETCH(QStringList, expectedReads);

        FakePasteboardAccess access;
        access.copy(types, plain, data, urls);
        const std::optional<PasteboardContent> content =
            ClipContentReader::readPasteboardContent(types, access);
        // QCOMPARE leaves the function when it fails, so expected is known to hold a value
        // wherever content does below.
        QCOMPARE(content.has_value(), expected.has_value());
        if (content) {
            QCOMPARE(content->kind, expected->kind);
            QCOMPARE(content->text, expected->text);
            QCOMPARE(content->richData, expected->richData);
            QCOMPARE(content->imageWidth, expected->imageWidth);
            QCOMPARE(content->imageHeight, expected->imageHeight);
            // The fields above are compared one by one to give readable failures; this also covers
            // the PNG bytes, which have no line of their own.
            QVERIFY(*content == *expected);
        }
        // Each change is read once, and only as far as the precedence reaches.
        QCOMPARE(access.contentReads(), expectedReads);
    }

    void hugeTextIsKeptWhole()
    {
        FakePasteboardAccess access;
        // 50 × 1024 × 1024 = 52,428,800 characters, twice as many bytes in UTF-16. Unlike rich
        // data and images, plain text has no limit that cuts or drops it at this size.
        const QString big(50 * 1024 * 1024, u'a');
        access.copyText(big);
        const std::optional<PasteboardContent> content =
            ClipContentReader::readPasteboardContent(access.currentTypes, access);
        QVERIFY(content);
        QCOMPARE(content->kind, QStringLiteral("text"));
        QCOMPARE(content->text.size(), big.size());
    }

    void tiffBecomesPNG()
    {
        const QImage source = testImage(1440, 900);
        const std::optional<NormalizedImage> image = ClipContentReader::normalizeImage(encodeImage(source, "tiff"));
        QVERIFY(image);
        QCOMPARE(image->width, 1440);
        QCOMPARE(image->height, 900);
        QVERIFY(image->png.startsWith("\x89PNG"));
        QImage decoded;
        QVERIFY(decoded.loadFromData(image->png, "png"));
        // QImage treats images of different formats as unequal, so the decoded PNG is first
        // brought to the format of the source.
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), source);

        // The same picture through the whole reader must give the very same PNG bytes as the
        // direct call, which requires the encoding to be repeatable.
        FakePasteboardAccess access;
        access.copy({tiffType}, std::nullopt, {{tiffType, encodeImage(source, "tiff")}});
        const std::optional<PasteboardContent> content =
            ClipContentReader::readPasteboardContent(access.currentTypes, access);
        QVERIFY(content);
        QCOMPARE(content->kind, QStringLiteral("image"));
        QCOMPARE(content->text, QStringLiteral("Image 1440\u00D7900"));
        QCOMPARE(content->imagePNG, std::optional(image->png));
    }

    // A re-encoded picture decodes to the pixels and density the decoded original has,
    // whatever its format, shape or alpha.
    void reencodedPicturesKeepEveryPixel_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<QByteArray>("format");

        // Alpha runs from 0 at (0, 0) to 255 at (36, 3). A detour through premultiplied colour
        // would lose precision where alpha is low.
        QImage translucent(300, 200, QImage::Format_ARGB32);
        for (int y = 0; y < translucent.height(); ++y) {
            for (int x = 0; x < translucent.width(); ++x)
                translucent.setPixel(x, y, qRgba(x % 256, (x + y) % 256, y % 256, (x * 7 + y) % 256));
        }
        QImage gray(130, 70, QImage::Format_Grayscale8);
        for (int y = 0; y < gray.height(); ++y) {
            for (int x = 0; x < gray.width(); ++x)
                gray.scanLine(y)[x] = uchar((x * y) % 256);
        }
        // The 16-bit values are chosen not to survive a trip through 8 bits. Red at x = 1 is 1022,
        // while widened 8-bit values are multiples of 257, such as 771 and 1028. The largest, 63 ×
        // 1021 + 1 = 64324, still fits.
        QImage deep(64, 48, QImage::Format_RGBA64);
        for (int y = 0; y < deep.height(); ++y) {
            for (int x = 0; x < deep.width(); ++x)
                deep.setPixelColor(x, y, QColor::fromRgba64(quint16(x * 1021 + 1), quint16(y * 1297 + 3),
                                                            quint16((x ^ y) * 257 + 5), 65535));
        }
        // The two densities differ, about 300 and 150 dpi, so swapping them or copying one to both
        // is caught.
        QImage dense = testImage(90, 40);
        dense.setDotsPerMeterX(11811); // 300 dpi
        dense.setDotsPerMeterY(5906);
        QImage flat(640, 480, QImage::Format_RGB32);
        flat.fill(qRgb(240, 240, 240));

        QTest::newRow("photo-like RGB, many bands") << testImage(1440, 900) << QByteArray("tiff");
        QTest::newRow("alpha") << translucent << QByteArray("tiff");
        QTest::newRow("grayscale") << gray << QByteArray("tiff");
        QTest::newRow("indexed") << testImage(50, 30).convertToFormat(QImage::Format_Indexed8) << QByteArray("bmp");
        QTest::newRow("16 bits per channel") << deep << QByteArray("tiff");
        QTest::newRow("one pixel") << testImage(1, 1) << QByteArray("tiff");
        QTest::newRow("one column") << testImage(1, 700) << QByteArray("tiff");
        QTest::newRow("one row") << testImage(3000, 1) << QByteArray("tiff");
        QTest::newRow("pixel density") << dense << QByteArray("tiff");
        QTest::newRow("one colour") << flat << QByteArray("bmp");
    }

    void reencodedPicturesKeepEveryPixel()
    {
        QFETCH(QImage, source);
        QFETCH(QByteArray, format);
        const QByteArray bytes = encodeImage(source, format.constData());
        // The reference is the decoded input, not source, so whatever the first encoding changes
        // is not blamed on normalizeImage.
        QImage original;
        QVERIFY(original.loadFromData(bytes, format.constData()));

        const std::optional<NormalizedImage> image = ClipContentReader::normalizeImage(bytes);
        QVERIFY(image);
        QCOMPARE(image->width, original.width());
        QCOMPARE(image->height, original.height());
        QImage decoded;
        QVERIFY(decoded.loadFromData(image->png, "png"));
        // Both sides need one format to be comparable. Images deeper than 32 bits use RGBA64, as
        // ARGB32 would round 16-bit channels and hide a loss.
        const QImage::Format common = original.depth() > 32 ? QImage::Format_RGBA64 : QImage::Format_ARGB32;
        QCOMPARE(decoded.convertToFormat(common), original.convertToFormat(common));
        // Checked apart from the pixels because both common formats have alpha, so the conversion
        // hides whether the PNG had any.
        QCOMPARE(decoded.hasAlphaChannel(), original.hasAlphaChannel());
        QCOMPARE(decoded.dotsPerMeterX(), original.dotsPerMeterX());
        QCOMPARE(decoded.dotsPerMeterY(), original.dotsPerMeterY());
    }

    void pngPassesThroughByteForByte()
    {
        const QByteArray png = encodeImage(testImage(33, 17), "png");
        const std::optional<NormalizedImage> image = ClipContentReader::normalizeImage(png);
        QVERIFY(image);
        QCOMPARE(image->png, png);
        QCOMPARE(image->width, 33);
        QCOMPARE(image->height, 17);
    }

    void otherFormatsBecomePNG()
    {
        const std::optional<NormalizedImage> image =
            ClipContentReader::normalizeImage(encodeImage(testImage(20, 10), "bmp"));
        QVERIFY(image);
        QVERIFY(image->png.startsWith("\x89PNG"));
        QCOMPARE(image->width, 20);
    }

    void badImages_data()
    {
        QTest::addColumn<QByteArray>("bytes");

        // The rows below cut this valid TIFF at half its length and after 8 bytes, the length of a
        // TIFF file header.
        const QByteArray tiff = encodeImage(testImage(64, 64), "tiff");
        QTest::newRow("not an image") << QByteArray("definitely not pixels");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("TIFF missing its pixel data") << tiffDeclaring(100, 100, 0);
        QTest::newRow("TIFF cut short") << tiff.left(tiff.size() / 2);
        QTest::newRow("TIFF header only") << tiff.left(8);
        QTest::newRow("PNG declaring a zero width") << pngHeaderOnly(0, 10);
    }

    void badImages()
    {
        QFETCH(QByteArray, bytes);
        // Must come before the call. QTest fails the row if no matching message arrives, so each
        // bad input, even an empty one, has to log a debug line containing "image".
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("image")));
        QCOMPARE(ClipContentReader::normalizeImage(bytes), std::optional<NormalizedImage>());
    }

    void tooManyPixelsAreRefusedBeforeDecoding()
    {
        // The result alone would look like any failed decode; the exact message shows that the
        // declared 200 million pixels were the reason.
        QTest::ignoreMessage(QtDebugMsg, "image of 20000x10000 pixels is too large to decode");
        QCOMPARE(ClipContentReader::normalizeImage(tiffDeclaring(20000, 10000, 64)),
                 std::optional<NormalizedImage>());
    }

    // A PNG is kept as it came only when it decodes whole, as this program's decoder
    // finds; one cut short or damaged in its rows is no image.
    void pngIsKeptOnlyWhole_data()
    {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<bool>("kept");

        // The factors keep the channels in range without wrapping: 36 × 7 = 252 and 22 × 11 = 242.
        QImage rgba(37, 23, QImage::Format_ARGB32);
        for (int y = 0; y < rgba.height(); ++y)
            for (int x = 0; x < rgba.width(); ++x)
                rgba.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) % 256, 200));
        const QByteArray whole = encodeImage(rgba, "png");
        QTest::newRow("RGBA") << whole << true;
        QTest::newRow("palette") << encodeImage(rgba.convertToFormat(QImage::Format_Indexed8), "png") << true;
        QTest::newRow("one bit") << encodeImage(rgba.convertToFormat(QImage::Format_Mono), "png") << true;
        QTest::newRow("16-bit grey") << encodeImage(rgba.convertToFormat(QImage::Format_Grayscale16), "png") << true;
        QTest::newRow("16-bit RGBA") << encodeImage(rgba.convertToFormat(QImage::Format_RGBA64), "png") << true;
        // At 13 × 9 each of the seven passes holds pixels; at 1 × 1 only the first does, which
        // tests the skipping of empty passes.
        QTest::newRow("interlaced") << pngOfRows(13, 9, true) << true;
        QTest::newRow("interlaced, one pixel") << pngOfRows(1, 1, true) << true;
        QTest::newRow("cut in its rows") << whole.left(whole.size() / 2) << false;
        // 33 bytes are the 8-byte signature and the 25-byte IHDR chunk: 4 of length, 4 of type, 13
        // of data and 4 of checksum.
        QTest::newRow("cut after its header") << whole.left(33) << false;
        // The last pass has four rows of 14 bytes, so dropping 4 of the 136 raw bytes leaves only
        // the final row incomplete.
        QTest::newRow("interlaced, cut in its last pass") << pngOfRows(13, 9, true, 0, 4) << false;
        QTest::newRow("rows of fewer bytes") << pngOfRows(13, 9, false, 0, 1) << false;
        // PNG defines row filters 0 to 4, so 7 is invalid although the number of bytes is right.
        QTest::newRow("unknown row filter") << pngOfRows(13, 9, false, 7) << false;
        QByteArray damaged = whole;
        // Flips one bit in the middle and keeps the length, so counting bytes cannot reveal the
        // damage.
        damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 0x10);
        QTest::newRow("damaged rows") << damaged << false;
        // Claims 100000 × 100000 pixels, with a few rows' worth of data.
        QTest::newRow("huge, cut short") << pngHeaderOnly(100000, 100000) << false;
        QTest::newRow("header only") << pngHeaderOnly(8, 8) << false;
    }

    // Results are also compared with Qt's decoder, except for rejected files of at most 100 bytes.
    // A pngHeaderOnly file has 8 + 25 + 14 + 12 = 59 bytes whatever size it declares, so the
    // 100000 × 100000 one never reaches that decoder.
    void pngIsKeptOnlyWhole()
    {
        QFETCH(QByteArray, png);
        QFETCH(bool, kept);
        const std::optional<NormalizedImage> image = ClipContentReader::normalizeImage(png);
        QCOMPARE(bool(image), kept);
        if (image)
            QCOMPARE(image->png, png);
        // Beside this program's decoder; a huge one it would not even try.
        if (png.size() > 100 || kept)
            QCOMPARE(!QImage::fromData(png, "png").isNull(), kept);
    }

    void richTextToPlain_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isRTF");
        QTest::addColumn<QString>("expected");

        QTest::newRow("HTML markup") << QByteArray("<p>Hello <b>world</b></p>") << false << QStringLiteral("Hello world");
        // Paragraph ends and <br> each become one newline, with none left over at the end.
        QTest::newRow("HTML paragraphs and breaks")
            << QByteArray("<p>a</p><p>b<br>c</p>") << false << QStringLiteral("a\nb\nc");
        QTest::newRow("HTML entities")
            << QByteArray("&lt;tag&gt; &amp; caf&eacute;") << false << QStringLiteral("<tag> & caf\u00E9");
        // No charset is declared, so the bytes must be taken as UTF-8; read as Latin-1, each of
        // the two special characters would turn into several.
        QTest::newRow("HTML in UTF-8 without a declaration")
            << QStringLiteral("<b>\u00FCber \u20AC</b>").toUtf8() << false << QStringLiteral("\u00FCber \u20AC");
        // FF FE marks little-endian UTF-16, which matches the units from utf16() on a
        // little-endian host. The size is doubled because QString counts 16-bit units, not bytes.
        QByteArray utf16("\xff\xfe", 2);
        const QString html16 = QStringLiteral("<p>wide \u00E9</p>");
        utf16.append(reinterpret_cast<const char *>(html16.utf16()), html16.size() * 2);
        QTest::newRow("HTML in UTF-16 with a byte-order mark") << utf16 << false << QStringLiteral("wide \u00E9");
        // A picture has no text of its own and must not leave a placeholder character behind.
        QTest::newRow("HTML holding only a picture")
            << QByteArray("<img src=\"https://example.org/a.png\">") << false << QString();
        QTest::newRow("empty HTML") << QByteArray() << false << QString();
        QTest::newRow("RTF") << QByteArray("{\\rtf1 caf\\'e9}") << true << QStringLiteral("caf\u00E9");
        // With isRTF set, HTML is not recognised as a second guess but gives empty text, the
        // outcome that the pasteboard row with false RTF relies on.
        QTest::newRow("HTML offered as RTF") << QByteArray("<p>x</p>") << true << QString();
    }

    void richTextToPlain()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isRTF);
        QFETCH(QString, expected);
        // QString compares null and empty as equal, so this does not tell which of the two is
        // returned.
        QCOMPARE(ClipContentReader::richTextToPlain(bytes, isRTF), expected);
    }
};

// Supplies main() with the application object. The .moc file is included below because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(tst_ClipContentReader)
#include "tst_ClipContentReader.moc"
