#include "statusmenu/MenuThumbnails.h"

#include "TestImages.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

// The tray menu's thumbnail cache over a real sealed image store.
class tst_MenuThumbnails : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    std::optional<EncryptedImageStore> m_store;
    static constexpr double lineHeight = 16;

    QString savedImage(QSize size, QColor color = Qt::red)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        return m_store->save(encodeImage(image, "PNG"));
    }

private slots:
    void init() { m_store.emplace(m_folder.path(), QByteArray(32, '\x21')); }

    void leastRecentlyUsedIsEvicted()
    {
        MenuThumbnails thumbnails(*m_store, lineHeight);
        const QImage image(4, 4, QImage::Format_ARGB32);
        for (int i = 0; i < MenuThumbnails::capacity; ++i)
            thumbnails.insertThumbnail(image, QString::number(i));
        QVERIFY(thumbnails.cachedImage(QStringLiteral("0"))); // a hit counts as a use
        thumbnails.insertThumbnail(image, QStringLiteral("new"));
        QCOMPARE(thumbnails.count(), MenuThumbnails::capacity);
        QVERIFY(thumbnails.cachedImage(QStringLiteral("0")));
        QVERIFY(!thumbnails.cachedImage(QStringLiteral("1")));

        // Replacing keeps the count and makes the path the newest.
        QImage other(8, 8, QImage::Format_ARGB32);
        thumbnails.insertThumbnail(other, QStringLiteral("2"));
        QCOMPARE(thumbnails.count(), MenuThumbnails::capacity);
        QCOMPARE(thumbnails.order().last(), QStringLiteral("2"));
        QCOMPARE(thumbnails.cachedImage(QStringLiteral("2"))->size(), QSize(8, 8));
    }

    void renderedSize_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("widest") << QSizeF(72, 16) << QSize(156, 32);
        QTest::newRow("half point") << QSizeF(31.5, 16) << QSize(75, 32);
    }

    void renderedSize()
    {
        QFETCH(QSizeF, points);
        QFETCH(QSize, pixels);
        QImage source(30, 20, QImage::Format_RGB32);
        source.fill(Qt::blue);
        QCOMPARE(MenuThumbnails::renderThumbnail(source, points).size(), pixels);
        QCOMPARE(MenuThumbnails::placeholderThumbnail(points).size(), pixels);
    }

    void wideImageCoversTheBox()
    {
        QImage source(400, 10, QImage::Format_RGB32);
        source.fill(Qt::green);
        const QImage rendered = MenuThumbnails::renderThumbnail(source, QSizeF(20, 16));
        // The centre of the box and its top and bottom middle are all image; the gap is empty.
        QCOMPARE(rendered.pixelColor(20, 16), QColor(Qt::green));
        QCOMPARE(rendered.pixelColor(20, 2).green(), 255);
        QCOMPARE(rendered.pixelColor(20, 29).green(), 255);
        QCOMPARE(rendered.pixelColor(45, 16).alpha(), 0);
    }

    void loadsInTheBackgroundOnce()
    {
        const QString path = savedImage(QSize(300, 200));
        MenuThumbnails thumbnails(*m_store, lineHeight);
        QList<QImage> first;
        int second = 0;
        thumbnails.loadThumbnail(path, [&](const QImage &image) { first.append(image); });
        thumbnails.loadThumbnail(path, [&](const QImage &) { ++second; });
        // Nothing comes back inside the call: the decode runs on a worker.
        QVERIFY(first.isEmpty());
        QVERIFY(thumbnails.isLoading(path));
        QTRY_COMPARE(first.size(), 1);
        QCOMPARE(second, 0);
        QVERIFY(!thumbnails.isLoading(path));
        // 300 × 200 one line of 16 high is 24 wide, plus the 6-point gap, at twice the size.
        QCOMPARE(first.first().size(), QSize(60, 32));
        QVERIFY(thumbnails.cachedImage(path));

        // Cached: no completion at all.
        thumbnails.loadThumbnail(path, [&](const QImage &) { ++second; });
        QVERIFY(!thumbnails.isLoading(path));
        QCoreApplication::processEvents();
        QCOMPARE(second, 0);
    }

    void everyDecodeLandsOnceAndOnlyWithAnImage()
    {
        const QStringList paths{savedImage(QSize(300, 200)), savedImage(QSize(200, 200), Qt::blue),
                                QStringLiteral("images/gone.bin")};
        MenuThumbnails thumbnails(*m_store, lineHeight);
        QSignalSpy landed(&thumbnails, &MenuThumbnails::landed);
        thumbnails.prefetch(paths);
        // A row's own load and a second prefetch start nothing while those are on their way.
        int rowLoads = 0;
        thumbnails.loadThumbnail(paths.at(0), [&](const QImage &) { ++rowLoads; });
        thumbnails.prefetch(paths);
        QTRY_COMPARE(thumbnails.count(), 2);
        QTRY_VERIFY(!thumbnails.isLoading(paths.at(2)));
        QCoreApplication::processEvents();
        QStringList seen;
        for (const QList<QVariant> &arguments : std::as_const(landed))
            seen.append(arguments.at(0).toString());
        seen.sort();
        QStringList expected{paths.at(0), paths.at(1)};
        expected.sort();
        // The broken path is neither cached nor announced; each image once.
        QCOMPARE(seen, expected);
        QVERIFY(!thumbnails.contains(paths.at(2)));
        QCOMPARE(rowLoads, 0);
    }

    void brokenFilesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not an image") << QByteArray("plainly not an image");
    }

    void brokenFilesGiveNothing()
    {
        QFETCH(QByteArray, bytes);
        const QString path = bytes.isEmpty() ? QStringLiteral("images/gone.bin") : m_store->save(bytes);
        MenuThumbnails thumbnails(*m_store, lineHeight);
        QVERIFY(!MenuThumbnails::makeThumbnail(*m_store, path, lineHeight));
        int calls = 0;
        thumbnails.loadThumbnail(path, [&](const QImage &) { ++calls; });
        QTRY_VERIFY(!thumbnails.isLoading(path));
        QCOMPARE(calls, 0);
        QCOMPARE(thumbnails.count(), 0);
    }

    void tamperedFileGivesNothing()
    {
        const QString path = savedImage(QSize(40, 40));
        QFile file(m_store->rootDirectory() + QLatin1Char('/') + path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(file.size() - 3);
        file.write("xyz");
        file.close();
        QVERIFY(!MenuThumbnails::makeThumbnail(*m_store, path, lineHeight));
    }

    void prefetchWarmsTheCache()
    {
        QStringList paths;
        for (int i = 0; i < 3; ++i)
            paths.append(savedImage(QSize(50 + i, 40)));
        MenuThumbnails thumbnails(*m_store, lineHeight);
        thumbnails.prefetch(paths + paths);
        QTRY_COMPARE(thumbnails.count(), 3);
    }
};

QTEST_MAIN(tst_MenuThumbnails)
#include "tst_MenuThumbnails.moc"
