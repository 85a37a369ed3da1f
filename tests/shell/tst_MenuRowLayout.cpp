/*
 * Checks the measures of a menu row with plain numbers: the size a thumbnail gets from an image's
 * pixels and the line height, and the widths of the text and of the whole menu.
 */
#include "shell/MenuRowLayout.h"

#include <QtTest>

class tst_MenuRowLayout : public QObject
{
    Q_OBJECT

private slots:
    void thumbnailSize_data()
    {
        QTest::addColumn<int>("pixelWidth");
        QTest::addColumn<int>("pixelHeight");
        QTest::addColumn<double>("lineHeight");
        QTest::addColumn<QSizeF>("expected");
        // The height comes out whole, here 17 from 17.3, and the width keeps the image's
        // proportions to a half: 17 × 1920 / 1080 is 30.2, expected as 30.
        QTest::newRow("landscape") << 1920 << 1080 << 17.3 << QSizeF(30, 17);
        QTest::newRow("half pixels kept") << 300 << 200 << 17.0 << QSizeF(25.5, 17);
        QTest::newRow("narrow: at least 2") << 100 << 1000 << 17.0 << QSizeF(2, 17);
        QTest::newRow("wide: at most 72") << 5000 << 100 << 17.0 << QSizeF(72, 17);
        QTest::newRow("no width: square") << 0 << 100 << 17.0 << QSizeF(17, 17);
        QTest::newRow("negative height: square") << 100 << -3 << 17.0 << QSizeF(17, 17);
        QTest::newRow("tiny line") << 100 << 100 << 0.4 << QSizeF(2, 1);
    }

    void thumbnailSize()
    {
        QFETCH(int, pixelWidth);
        QFETCH(int, pixelHeight);
        QFETCH(double, lineHeight);
        QFETCH(QSizeF, expected);
        QCOMPARE(MenuRowLayout::thumbnailSize(pixelWidth, pixelHeight, lineHeight), expected);
    }

    void widths()
    {
        QCOMPARE(MenuRowLayout::textWidth(16, 0, 0), 276.0);
        // The 300 asked for here is more than the 276 of the line above, so the width stops at
        // zero instead of going negative.
        QCOMPARE(MenuRowLayout::textWidth(16, 200, 100), 0.0);
        QCOMPARE(MenuRowLayout::menuWidth(0), 428.0);
        QCOMPARE(MenuRowLayout::menuWidth(-5), 428.0);
        QCOMPARE(MenuRowLayout::menuWidth(40), 468.0);
        QCOMPARE(MenuRowLayout::timeTabLocation, 316.0);
        QCOMPARE(MenuRowLayout::iconColumnWidth, 24.0);
    }
};

QTEST_GUILESS_MAIN(tst_MenuRowLayout)
#include "tst_MenuRowLayout.moc"
