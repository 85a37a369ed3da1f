#include "statusmenu/MenuThumbnails.h"

#include "store/ClipStore.h"
#include "storage/EncryptedImageStore.h"

#include "EventWaits.h"
#include "TemporaryClipStore.h"
#include "TestImages.h"

#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

// The tray menu's thumbnail cache over a real store and its sealed image files.
class tst_MenuThumbnails : public QObject
{
    Q_OBJECT

    std::optional<TemporaryClipStore> m_files;
    std::optional<ClipStore> m_store;
    static constexpr double lineHeight = 16;

    EncryptedImageStore images() { return m_files->database().imageStore(); }

    QString savedImage(QSize size, QColor color = Qt::red)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        return images().save(encodeImage(image, "PNG"));
    }

private slots:
    void init()
    {
        m_files.emplace();
        m_store.emplace(m_files->database());
    }
    void cleanup()
    {
        m_store.reset();
        m_files.reset();
    }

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

    // A file that is gone, that no longer decrypts or that holds no image gives no
    // thumbnail, no completion and no cache entry, and stops loading.
    void brokenFilesGiveNothing_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("not an image") << QStringLiteral("not an image");
        QTest::newRow("tampered") << QStringLiteral("tampered");
    }

    void brokenFilesGiveNothing()
    {
        QFETCH(QString, damage);
        QString path = QStringLiteral("images/gone.bin");
        if (damage == QLatin1String("not an image")) {
            path = images().save("plainly not an image");
            QVERIFY(!MenuThumbnails::makeThumbnail("plainly not an image", lineHeight));
        } else if (damage == QLatin1String("tampered")) {
            path = savedImage(QSize(40, 40));
            QFile file(images().rootDirectory() + QLatin1Char('/') + path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(file.size() - 3);
            file.write("xyz");
            file.close();
        }
        MenuThumbnails thumbnails(*m_store, lineHeight);
        int calls = 0;
        thumbnails.loadThumbnail(path, [&](const QImage &) { ++calls; });
        QTRY_VERIFY(!thumbnails.isLoading(path));
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
        QCOMPARE(thumbnails.count(), 0);
    }

    // Benchmarks and galleries wait for what is on its way; the loads come back through
    // the store's answers and the decoder's, both on this thread.
    void waitingForLoadsLandsEveryOne()
    {
        const QStringList paths{savedImage(QSize(120, 80)), savedImage(QSize(80, 120), Qt::blue),
                                QStringLiteral("images/gone.bin")};
        MenuThumbnails thumbnails(*m_store, lineHeight);
        thumbnails.prefetch(paths);
        thumbnails.waitForLoads();
        QCOMPARE(thumbnails.count(), 2);
        for (const QString &path : paths)
            QVERIFY(!thumbnails.isLoading(path));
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
