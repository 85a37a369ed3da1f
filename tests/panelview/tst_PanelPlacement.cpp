#include "panel/PanelPlacement.h"

#include <QTest>

using Screen = PanelPlacement::Screen;

Q_DECLARE_METATYPE(PanelPositionChoice)

namespace {

// A 1920×1080 primary screen with a 32-pixel top bar, and a 1280×1024 screen to its
// right with a 40-pixel bar at its bottom.
const QList<Screen> twoScreens{
    {QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)},
    {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 984)},
};

} // namespace

class tst_PanelPlacement : public QObject
{
    Q_OBJECT

private slots:
    void place_data()
    {
        QTest::addColumn<QList<Screen>>("screens");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QSize>("current");
        QTest::addColumn<PanelPositionChoice>("choice");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("maximum");

        const QSize max1(1536, 838);
        QTest::newRow("follow: centred on the pointer, top 24 above it")
            << twoScreens << QPoint(960, 500) << QSize(760, 500) << PanelPositionChoice::followCursor
            << QRect(580, 476, 760, 500) << max1;
        QTest::newRow("follow on the second screen")
            << twoScreens << QPoint(2500, 300) << QSize(760, 500) << PanelPositionChoice::followCursor
            << QRect(2120, 276, 760, 500) << QSize(1024, 787);
        QTest::newRow("follow near the bottom is pushed up")
            << twoScreens << QPoint(960, 1070) << QSize(760, 500) << PanelPositionChoice::followCursor
            << QRect(580, 1080 - 500 - 8, 760, 500) << max1;
        QTest::newRow("follow near the left edge keeps 8 pixels")
            << twoScreens << QPoint(10, 500) << QSize(760, 500) << PanelPositionChoice::followCursor
            << QRect(8, 476, 760, 500) << max1;
        QTest::newRow("follow under the top bar stays below it")
            << twoScreens << QPoint(960, 10) << QSize(760, 500) << PanelPositionChoice::followCursor
            << QRect(580, 40, 760, 500) << max1;
        QTest::newRow("screen centre uses the working area")
            << twoScreens << QPoint(100, 100) << QSize(760, 500) << PanelPositionChoice::screenCenter
            << QRect(580, 32 + (1048 - 500) / 2, 760, 500) << max1;
        QTest::newRow("under the menu bar: 8 below the working area's top")
            << twoScreens << QPoint(100, 100) << QSize(760, 500) << PanelPositionChoice::underMenuBar
            << QRect(580, 40, 760, 500) << max1;
        QTest::newRow("a size below the minimum grows to it")
            << twoScreens << QPoint(960, 500) << QSize(300, 200) << PanelPositionChoice::screenCenter
            << QRect(650, 32 + 324, 620, 400) << max1;
        QTest::newRow("a size above 80 % shrinks to it")
            << twoScreens << QPoint(2500, 300) << QSize(1900, 1000) << PanelPositionChoice::screenCenter
            << QRect(1920 + 128, 98, 1024, 787) << QSize(1024, 787);
        QTest::newRow("a pointer on no screen takes the primary one")
            << twoScreens << QPoint(-500, -500) << QSize(760, 500) << PanelPositionChoice::underMenuBar
            << QRect(580, 40, 760, 500) << max1;
        QTest::newRow("no screen at all: 1440×900 at the origin")
            << QList<Screen>() << QPoint(0, 0) << QSize(760, 500) << PanelPositionChoice::screenCenter
            << QRect(340, 200, 760, 500) << QSize(1152, 720);
        const QList<Screen> tiny{{QRect(0, 0, 640, 480), QRect(0, 0, 640, 480)}};
        QTest::newRow("a screen whose 80 % is below the minimum gets the 80 %")
            << tiny << QPoint(320, 240) << QSize(760, 500) << PanelPositionChoice::followCursor
            << QRect(64, 88, 512, 384) << QSize(512, 384);
    }

    void place()
    {
        QFETCH(QList<Screen>, screens);
        QFETCH(QPoint, pointer);
        QFETCH(QSize, current);
        QFETCH(PanelPositionChoice, choice);
        QFETCH(QRect, frame);
        QFETCH(QSize, maximum);

        const PanelPlacement placement = PanelPlacement::place(screens, pointer, current, choice);
        QCOMPARE(placement.frame, frame);
        QCOMPARE(placement.maximumSize, maximum);
    }
};

QTEST_GUILESS_MAIN(tst_PanelPlacement)
#include "tst_PanelPlacement.moc"
