#include "TestImages.h"

#include "records/ImageThumbnailer.h"

#include <QImageWriter>
#include <QPainter>
#include <QTest>

namespace {

// Left half red, right half blue, so orientation can be seen in the result.
QImage halves(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, (width + 1) / 2, height, Qt::red);
    return image;
}

// A JPEG whose EXIF orientation (6) says "turn 90 degrees clockwise to view".
QByteArray jpegRotatedClockwise(const QImage &image)
{
    QByteArray jpeg = encodeImage(image, "jpeg");
    const QByteArray exif = QByteArray::fromHex(
        "ffe10022" "457869660000"           // APP1, length 34, "Exif\0\0"
        "4d4d002a00000008"                  // big-endian TIFF header, IFD at 8
        "0001" "011200030000000100060000"   // one entry: Orientation = 6
        "00000000");                        // no next IFD
    jpeg.insert(2, exif);
    return jpeg;
}

bool canWrite(const char *format)
{
    return QImageWriter::supportedImageFormats().contains(format);
}

} // namespace

class tst_ImageThumbnailer : public QObject
{
    Q_OBJECT

private slots:
    void fittedSize_data();
    void fittedSize();
    void thumbnail_data();
    void thumbnail();
    void orientationTurnsThumbnailUpright();
    void unreadableBytesGiveNone_data();
    void unreadableBytesGiveNone();
};

void tst_ImageThumbnailer::fittedSize_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("expected");

    QTest::newRow("wide into panel box") << QSize(4000, 1000) << QSize(88, 88) << QSize(88, 22);
    QTest::newRow("small image is never enlarged") << QSize(50, 40) << QSize(88, 88) << QSize(50, 40);
    QTest::newRow("thin side stays at least 1") << QSize(1000, 1) << QSize(88, 88) << QSize(88, 1);
    QTest::newRow("tall into hover box") << QSize(1000, 3000) << QSize(1000, 800) << QSize(267, 800);
    QTest::newRow("menu box is limited by height") << QSize(1920, 1080) << QSize(4096, 30) << QSize(53, 30);
    QTest::newRow("half rounds away from zero") << QSize(10, 5) << QSize(3, 3) << QSize(3, 2);
    QTest::newRow("zero box width") << QSize(100, 100) << QSize(0, 88) << QSize(1, 1);
    QTest::newRow("negative box height") << QSize(100, 100) << QSize(88, -5) << QSize(1, 1);
    QTest::newRow("zero source") << QSize(0, 50) << QSize(88, 88) << QSize(1, 1);
    QTest::newRow("exact fit") << QSize(88, 88) << QSize(88, 88) << QSize(88, 88);
}

void tst_ImageThumbnailer::fittedSize()
{
    QFETCH(QSize, source);
    QFETCH(QSize, box);
    QFETCH(QSize, expected);
    QCOMPARE(ImageThumbnailer::fittedSize(source.width(), source.height(), box.width(), box.height()), expected);
}

void tst_ImageThumbnailer::thumbnail_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("expected");

    const struct {
        const char *format;
        QSize source, box, expected;
    } rows[] = {
        {"png", {4000, 1000}, {88, 88}, {88, 22}},
        {"jpeg", {4000, 1000}, {88, 88}, {88, 22}},
        {"tiff", {4000, 1000}, {88, 88}, {88, 22}},
        {"png", {50, 40}, {88, 88}, {50, 40}},
        {"png", {1000, 1}, {88, 88}, {88, 1}},
        {"jpeg", {3000, 2000}, {1000, 800}, {1000, 667}},
        {"webp", {300, 200}, {1000, 800}, {300, 200}},
        {"bmp", {120, 90}, {88, 88}, {88, 66}},
        {"png", {640, 480}, {4096, 32}, {43, 32}},
        {"png", {100, 100}, {0, 88}, {1, 1}},
    };
    for (const auto &row : rows) {
        const QString name = QStringLiteral("%1 %2x%3 into %4x%5")
                                 .arg(QLatin1String(row.format))
                                 .arg(row.source.width()).arg(row.source.height())
                                 .arg(row.box.width()).arg(row.box.height());
        QTest::newRow(qPrintable(name)) << QByteArray(row.format) << row.source << row.box << row.expected;
    }
}

void tst_ImageThumbnailer::thumbnail()
{
    QFETCH(QByteArray, format);
    QFETCH(QSize, source);
    QFETCH(QSize, box);
    QFETCH(QSize, expected);
    if (!canWrite(format.constData()))
        QSKIP("this Qt has no plugin for the format");

    const QByteArray bytes = encodeImage(halves(source.width(), source.height()), format.constData());
    QCOMPARE(ImageThumbnailer::pixelSize(bytes), std::optional<QSize>(source));

    const std::optional<ImageThumbnail> thumb = ImageThumbnailer::thumbnail(bytes, box.width(), box.height());
    QVERIFY(thumb);
    QCOMPARE(thumb->image.size(), expected);
    QCOMPARE(thumb->originalWidth, source.width());
    QCOMPARE(thumb->originalHeight, source.height());
}

void tst_ImageThumbnailer::orientationTurnsThumbnailUpright()
{
    const QByteArray bytes = jpegRotatedClockwise(halves(400, 100));
    // The stored size, before the orientation is applied.
    QCOMPARE(ImageThumbnailer::pixelSize(bytes), std::optional<QSize>(QSize(400, 100)));

    const std::optional<ImageThumbnail> thumb = ImageThumbnailer::thumbnail(bytes, 88, 88);
    QVERIFY(thumb);
    QCOMPARE(thumb->originalWidth, 400);
    QCOMPARE(thumb->originalHeight, 100);
    QCOMPARE(thumb->image.size(), QSize(22, 88));
    // Turned clockwise, the red left half is now on top.
    const QColor top = thumb->image.pixelColor(11, 10);
    const QColor bottom = thumb->image.pixelColor(11, 78);
    QVERIFY2(top.red() > 200 && top.blue() < 60, qPrintable(top.name()));
    QVERIFY2(bottom.blue() > 200 && bottom.red() < 60, qPrintable(bottom.name()));
}

void tst_ImageThumbnailer::unreadableBytesGiveNone_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray png = encodeImage(halves(64, 64), "png");
    QByteArray garbled = png;
    for (qsizetype i = 16; i < garbled.size(); ++i)
        garbled[i] = char(0xa5 ^ i);

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("this is not an image at all");
    QTest::newRow("random bytes") << QByteArray::fromHex("0badf00ddeadbeef0123456789abcdef00112233445566778899");
    QTest::newRow("png signature only") << png.left(8);
    QTest::newRow("png with its header scrambled") << garbled;
}

void tst_ImageThumbnailer::unreadableBytesGiveNone()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(ImageThumbnailer::pixelSize(bytes), std::nullopt);
    QVERIFY(!ImageThumbnailer::thumbnail(bytes, 88, 88));
}

QTEST_GUILESS_MAIN(tst_ImageThumbnailer)
#include "tst_ImageThumbnailer.moc"
