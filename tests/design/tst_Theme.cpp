/*
 * Checks how a Theme settles on dark or light and what follows from it: resolved colours, the
 * appearanceChanged signal and repaints. A forced appearance outranks the desktop's preference,
 * which in turn outranks the application palette. The palette belongs to the whole process, so the
 * tests share it and init() puts a light one back first. Tests of a changing appearance build
 * their own Theme; the last one works on Theme::shared() and must clear the forced value again.
 */
#include "design/Theme.h"

#include "EventWaits.h"

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

// Counts paint events, so a test can take a baseline and then wait for a further repaint.
class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// Changes the Window role alone and keeps the rest of the current palette. The effect is
// application-wide and outlives the calling test.
void setPaletteWindow(const QColor &window)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, window);
    QGuiApplication::setPalette(palette);
}

const QColor darkWindow(0x20, 0x20, 0x22);
const QColor lightWindow(0xEF, 0xEF, 0xEF);

} // namespace

class tst_Theme : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs init() before each test function and each data row, so a dark palette set by one
    // case can't decide the next.
    void init() { setPaletteWindow(lightWindow); }

    void colorsResolvePerAppearance_data()
    {
        QTest::addColumn<ThemeColor>("color");
        QTest::addColumn<QColor>("dark");
        QTest::addColumn<QColor>("light");
        QTest::newRow("ink") << Theme::ink << QColor(0xEC, 0xEC, 0xEE) << QColor(0x1C, 0x1C, 0x1E);
        // Alpha is rounded to eight bits: 0.06 * 255 = 15.3 gives 15 on dark, 0.04 * 255 = 10.2
        // gives 10 on light.
        QTest::newRow("fill") << Theme::fill << QColor(255, 255, 255, qRound(0.06 * 255))
                              << QColor(0, 0, 0, qRound(0.04 * 255));
        QTest::newRow("accentTint") << Theme::accentTint << QColor(0x3C, 0xCF, 0xC2, qRound(0.14 * 255))
                                    << QColor(0x0A, 0x7C, 0x77, qRound(0.08 * 255));
        QTest::newRow("segmented fill") << Theme::segmentedFillProvider << QColor(14, 15, 17)
                                        << QColor(255, 255, 255);
    }

    void colorsResolvePerAppearance()
    {
        QFETCH(ThemeColor, color);
        QFETCH(QColor, dark);
        QFETCH(QColor, light);
        QCOMPARE(color.resolve(Appearance::dark).rgba(), dark.rgba());
        QCOMPARE(color.resolve(Appearance::light).rgba(), light.rgba());
        // rgba() converts from whichever spec a colour has, so the two comparisons above can't see
        // it. QColor's == does compare the spec, as when Theme::ink is compared directly further
        // down.
        QCOMPARE(color.resolve(Appearance::dark).spec(), QColor::Rgb);
    }

    // The desktop's preference wins over the palette; none leaves it to the palette.
    void desktopAppearance_data()
    {
        QTest::addColumn<std::optional<Appearance>>("desktop");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<Appearance>("expected");
        QTest::newRow("prefers dark, light palette") << std::optional(Appearance::dark) << lightWindow << Appearance::dark;
        QTest::newRow("prefers light, dark palette") << std::optional(Appearance::light) << darkWindow << Appearance::light;
        QTest::newRow("no preference, dark palette") << std::optional<Appearance>() << darkWindow << Appearance::dark;
    }

    void desktopAppearance()
    {
        QFETCH(std::optional<Appearance>, desktop);
        QFETCH(QColor, window);
        QFETCH(Appearance, expected);
        setPaletteWindow(window);
        Theme theme;
        theme.setDesktopAppearance(desktop);
        QCOMPARE(theme.appearance(), expected);
    }

    void desktopChangeRepaintsWhileRunning()
    {
        Theme theme;
        theme.setDesktopAppearance(Appearance::light);
        PaintCounter widget;
        widget.resize(40, 40);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget, 60000));
        QTRY_VERIFY(widget.paints > 0);
        // Taken after the first paint, so that one can't pass for the repaint awaited below.
        const int paintsBefore = widget.paints;
        QSignalSpy changed(&theme, &Theme::appearanceChanged);

        theme.setDesktopAppearance(Appearance::dark);
        // Read without running the event loop: the signal must be out when the setter returns. The
        // repaint arrives as an event and therefore needs QTRY_VERIFY.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<Appearance>(), Appearance::dark);
        QCOMPARE(Theme::ink.resolve(theme.appearance()), QColor(0xEC, 0xEC, 0xEE));
        QTRY_VERIFY(widget.paints > paintsBefore);
    }

    void withoutDesktopPreferenceThePaletteDecides()
    {
        Theme theme;
        QCOMPARE(theme.appearance(), Appearance::light);
        QSignalSpy changed(&theme, &Theme::appearanceChanged);
        setPaletteWindow(darkWindow);
        QCOMPARE(theme.appearance(), Appearance::dark);
        QCOMPARE(changed.count(), 1);
        setPaletteWindow(darkWindow.lighter(110));
        QCOMPARE(changed.count(), 1); // still dark: no notice
    }

    void forcedAppearanceWinsUntilCleared()
    {
        Theme theme;
        theme.setDesktopAppearance(Appearance::dark);
        QCOMPARE(theme.appearance(), Appearance::dark);
        QSignalSpy changed(&theme, &Theme::appearanceChanged);

        theme.setForcedAppearance(Appearance::light);
        QCOMPARE(theme.appearance(), Appearance::light);
        theme.setDesktopAppearance(Appearance::dark);
        setPaletteWindow(darkWindow);
        QCOMPARE(theme.appearance(), Appearance::light);

        theme.setForcedAppearance(std::nullopt);
        QCOMPARE(theme.appearance(), Appearance::dark);
        // One change to light when forced and one back to dark when cleared. The desktop and
        // palette changes in between are hidden by the forced value and send nothing.
        QCOMPARE(changed.count(), 2);
    }

    void sharedColorsFollowTheSharedTheme()
    {
        Theme::shared().setForcedAppearance(Appearance::dark);
        QCOMPARE(Theme::danger(), QColor(0xF2, 0x70, 0x6B));
        Theme::shared().setForcedAppearance(Appearance::light);
        QCOMPARE(Theme::danger(), QColor(0xC9, 0x3C, 0x3C));
        Theme::shared().setForcedAppearance(std::nullopt);
    }
};

// PaintCounter is a widget and needs the QApplication that QTEST_MAIN sets up.
QTEST_MAIN(tst_Theme)
#include "tst_Theme.moc"
