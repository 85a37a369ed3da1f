#include "display/MenuRowLayout.h"

#include <QTest>

#include <algorithm>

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

    // A row's text gives way to its icon, action prefix and countdown: side by side
    // they end before the time column, and the text takes what the others leave, down
    // to nothing.
    void textGivesWayToTheRowsOtherParts_data()
    {
        QTest::addColumn<double>("icon");
        QTest::addColumn<double>("prefix");
        QTest::addColumn<double>("countdown");
        QTest::newRow("text alone") << 0.0 << 0.0 << 0.0;
        QTest::newRow("icon") << MenuRowLayout::iconSize << 0.0 << 0.0;
        QTest::newRow("icon, prefix and countdown") << MenuRowLayout::iconSize << 60.0 << 40.0;
        QTest::newRow("parts wider than the row") << MenuRowLayout::iconSize << 200.0 << 100.0;
    }

    void textGivesWayToTheRowsOtherParts()
    {
        QFETCH(double, icon);
        QFETCH(double, prefix);
        QFETCH(double, countdown);
        using namespace MenuRowLayout;
        const double text = textWidth(icon, prefix, countdown);
        QVERIFY(text >= 0);
        QVERIFY(text <= textWidth(0, 0, 0));
        if (text > 0) {
            // As the row draws them: the icon's column, the prefix, the text, the countdown.
            const double drawnIcon = icon > 0 ? iconColumnWidth : 0;
            QVERIFY(drawnIcon + prefix + text + countdown <= timeTabLocation - timeColumnGap);
            // Widening a part takes its width from the text alone.
            QCOMPARE(textWidth(icon, prefix + 10, countdown), std::max(0.0, text - 10));
            QCOMPARE(textWidth(icon, prefix, countdown + 10), std::max(0.0, text - 10));
        } else {
            QCOMPARE(textWidth(icon, prefix + 10, countdown), 0.0);
        }
    }

    // The menu is wide enough for the text column and the widest time after it, and
    // grows with the time column only.
    void menuHoldsTheTimeColumn_data()
    {
        QTest::addColumn<double>("timeColumn");
        QTest::newRow("none") << 0.0;
        QTest::newRow("short time") << 40.0;
        QTest::newRow("long time") << 130.0;
    }

    void menuHoldsTheTimeColumn()
    {
        QFETCH(double, timeColumn);
        using namespace MenuRowLayout;
        const double menu = menuWidth(timeColumn);
        QVERIFY(timeTabLocation + timeColumn < menu);
        QCOMPARE(menuWidth(timeColumn + 25), menu + 25);
        QCOMPARE(menuWidth(-5), menuWidth(0));
    }
};

QTEST_GUILESS_MAIN(tst_MenuRowLayout)
#include "tst_MenuRowLayout.moc"
