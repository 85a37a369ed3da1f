/*
 * Checks the panel's small widgets through what they report: sizes, fonts, colours, accessible
 * names and clicks. Most tests build a widget on the stack and query it directly, showing it only
 * where layout or mouse input matters. The colour test also changes the shared theme and puts it
 * back at the end.
 */
#include "design/AccessibilityHiding.h"
#include "design/KeyCap.h"
#include "design/PrimaryButton.h"
#include "design/RedactBar.h"
#include "design/CountdownRing.h"
#include "design/EmptyStateView.h"
#include "design/TagChip.h"
#include "design/TextButton.h"

#include "design/Theme.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

class tst_PanelDesignComponents : public QObject
{
    Q_OBJECT

private slots:
    void ringFraction_data()
    {
        QTest::addColumn<double>("remaining");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("fraction");
        QTest::newRow("half") << 30.0 << 60.0 << 0.5;
        // The divisor is at least 1, so 0.25 of 0.1 gives 0.25 / 1 = 0.25 rather than 2.5 cut to
        // 1.
        QTest::newRow("total below one divides by one") << 0.25 << 0.1 << 0.25;
        QTest::newRow("total below one, more left: full") << 3.0 << 0.5 << 1.0;
        QTest::newRow("more left than total: full") << 90.0 << 60.0 << 1.0;
        QTest::newRow("nothing left: track only") << 0.0 << 60.0 << 0.0;
        // Negative time is held at 0, as -5 / 60 would otherwise give a negative fraction.
        QTest::newRow("overdue: track only") << -5.0 << 60.0 << 0.0;
    }
    void ringFraction()
    {
        QFETCH(double, remaining);
        QFETCH(double, total);
        QFETCH(double, fraction);
        QCOMPARE(CountdownRing::fraction(remaining, total), fraction);
    }

    void ringAnnouncesWholeSecondsRoundedUp()
    {
        CountdownRing ring(72);
        // Rounding up means 2.1 is announced as 3, while exactly 2.0 stays 2. Overdue time reads
        // as 0, not as a negative number.
        ring.setTime(2.1, 30);
        QCOMPARE(ring.accessibleName(), QStringLiteral("Destruction countdown"));
        QCOMPARE(ring.accessibleDescription(), QStringLiteral("3 seconds"));
        ring.setTime(2.0, 30);
        QCOMPARE(ring.accessibleDescription(), QStringLiteral("2 seconds"));
        ring.setTime(-4, 30);
        QCOMPARE(ring.accessibleDescription(), QStringLiteral("0 seconds"));
    }

    // The label stands whole inside the ring: at full size while it fits, smaller from
    // an hour on.
    void ringLabelFitsInside_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("fullSize");
        QTest::newRow("seconds") << "0:30" << true;
        QTest::newRow("minutes") << "59:59" << true;
        QTest::newRow("an hour") << "1:00:00" << false;
        QTest::newRow("a day") << "24:00:00" << false;
    }
    void ringLabelFitsInside()
    {
        QFETCH(QString, label);
        QFETCH(bool, fullSize);
        CountdownRing ring(72);
        ring.setLineWidth(5);
        const QFont font = ring.labelFont(label);
        // The stroke takes 5 px on either side, leaving 72 - 10 = 62 px across for the text.
        QVERIFY(QFontMetricsF(font).horizontalAdvance(label) <= 72 - 2 * 5);
        // Compares two booleans, so a short label that was shrunk fails just as a long one left at
        // full size does.
        QCOMPARE(font.pixelSize() == CountdownRing::labelPixelSize, fullSize);
    }

    void emptyStateButtonNeedsTitleAndAction()
    {
        EmptyStateView view(Symbol::tray, Theme::accent, "No clips yet", QStringLiteral("Copy something"));
        QVERIFY(!view.actionButton());
        // A title with an empty action must not give a button that does nothing.
        view.setAction(QStringLiteral("Open settings"), {});
        QVERIFY(!view.actionButton());
        int calls = 0;
        // Each call replaces both parts: the title given just before is not kept and joined with
        // this action.
        view.setAction(std::nullopt, [&] { ++calls; });
        QVERIFY(!view.actionButton());
        view.setAction(QStringLiteral("Open settings"), [&] { ++calls; });
        QVERIFY(view.actionButton());
        QCOMPARE(view.actionButton()->text(), QStringLiteral("Open settings"));
        // The view gets a size and is shown first, so that the button has been laid out when the
        // click is sent to it.
        view.resize(400, 300);
        view.show();
        QTest::mouseClick(view.actionButton(), Qt::LeftButton);
        QCOMPARE(calls, 1);
    }

    // The message is at most 320 wide and has the height of all its wrapped lines,
    // however wide the space around it.
    void emptyStateMessageShowsEveryLine_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("spaceWidth");
        QTest::addColumn<int>("lines");
        const QString twoLines = QStringLiteral("Copy something and it will show up here. Secrets are guarded automatically.");
        const QString threeLines = twoLines + QStringLiteral(" Pinned clips stay on top of the list until unpinned.");
        QTest::newRow("one line") << QStringLiteral("Sensitive items are not searched.") << 620 << 1;
        QTest::newRow("two lines in a wide space") << twoLines << 620 << 2;
        QTest::newRow("two lines in a narrow space") << twoLines << 380 << 2;
        QTest::newRow("three lines") << threeLines << 900 << 3;
    }
    void emptyStateMessageShowsEveryLine()
    {
        QFETCH(QString, message);
        QFETCH(int, spaceWidth);
        QFETCH(int, lines);
        EmptyStateView view(Symbol::tray, Theme::accent, "Nothing here yet", message);
        view.resize(spaceWidth, 400);
        view.show();
        // Waits for the window to appear, for at most 60 seconds; the label's size is only
        // meaningful once the layout has run.
        QVERIFY(QTest::qWaitForWindowExposed(&view, 60000));
        QLabel *label = nullptr;
        // The label is found by its text, since the view may hold others, such as one for the
        // title.
        for (QLabel *candidate : view.findChildren<QLabel *>())
            if (candidate->text() == message)
                label = candidate;
        QVERIFY(label);
        QVERIFY(label->width() <= 320);
        const int lineHeight = label->fontMetrics().lineSpacing();
        // Rounding absorbs the small difference between the text's height and whole line spacings:
        // with a spacing of 17, a height of 33 gives 1.94 and counts as 2 lines.
        QCOMPARE(qRound(double(label->heightForWidth(label->width())) / lineHeight), lines);
        // The line count above comes from the height the label would need; this checks that the
        // layout really gave it that much, so that no line is cut off.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QStringLiteral("%1 high for %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
        // geometry() is relative to the label's parent, so this comparison relies on the label
        // being a direct child of the view.
        QVERIFY(view.rect().contains(label->geometry()));
    }

    void buttonsAreNamedForAssistiveTechnology()
    {
        TextButton pin("Pin", Theme::inkSecondary);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&pin);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Pin"));
        pin.setText("Unpin");
        // The interface was fetched before the text changed, so the name has to be read from the
        // button at each query rather than stored.
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Unpin"));
        QCOMPARE(iface->role(), QAccessible::Button);
        QSignalSpy clicked(&pin, &QAbstractButton::clicked);
        pin.resize(pin.sizeHint());
        pin.show();
        // A click in the very corner must count: the whole area of the button reacts, not just its
        // letters. The resize above makes that area the button's own size hint.
        QTest::mouseClick(&pin, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicked.size(), 1);
    }

    void decorationIsHiddenFromAccessibility()
    {
        RedactBar bar(130, 22, 4);
        KeyCap cap("Ctrl");
        TagChip chip("UTF-8");
        // The bar takes its size from the constructor, without a layout or being shown.
        QCOMPARE(bar.size(), QSize(130, 22));
        // The list's type is spelled out because &bar and &cap are pointers to different classes,
        // from which no common element type is deduced.
        for (QWidget *hidden : std::initializer_list<QWidget *>{&bar, &cap}) {
            QVERIFY(AccessibilityHiding::isHidden(hidden));
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(hidden);
            // Hidden widgets still have an interface; it reports itself invisible and has no name.
            // The chip carries information, so it stays readable.
            QVERIFY(iface);
            QVERIFY(iface->state().invisible);
            QVERIFY(iface->text(QAccessible::Name).isEmpty());
        }
        QVERIFY(!AccessibilityHiding::isHidden(&chip));
        QCOMPARE(QAccessible::queryAccessibleInterface(&chip)->text(QAccessible::Name), QStringLiteral("UTF-8"));
    }

    void chipStaysOnOneLine()
    {
        TagChip chip("object · 12 keys", TagChip::Tone::neutral);
        const QFontMetricsF metrics(TagChip::textFont());
        QVERIFY(chip.sizeHint().width() >= metrics.horizontalAdvance("object · 12 keys") + 14);
        // One line's height, rounded up, plus 6 px; text wrapped onto a second line would exceed
        // this.
        QCOMPARE(chip.sizeHint().height(), qCeil(metrics.height()) + 6);
    }

    void toneColours()
    {
        Theme::shared().setForcedAppearance(Appearance::dark);
        QCOMPARE(TagChip::textColor(TagChip::Tone::teal), Theme::accent.resolve(Appearance::dark));
        // rgb() leaves out the alpha, which the next line checks: 255 * 0.14 = 35.7, rounded to
        // 36. The danger fill is thus the danger colour made translucent, while amber has a tint
        // of its own.
        QCOMPARE(TagChip::fillColor(TagChip::Tone::danger).rgb(), Theme::danger.resolve(Appearance::dark).rgb());
        QCOMPARE(TagChip::fillColor(TagChip::Tone::danger).alpha(), qRound(255 * 0.14));
        Theme::shared().setForcedAppearance(Appearance::light);
        QCOMPARE(TagChip::fillColor(TagChip::Tone::amber), Theme::amberTint.resolve(Appearance::light));
        // The theme object outlives this test, so the forced appearance has to be lifted again.
        Theme::shared().setForcedAppearance(std::nullopt);
    }
};

// Widgets need a QApplication, which this macro creates before running the slots.
QTEST_MAIN(tst_PanelDesignComponents)
#include "tst_PanelDesignComponents.moc"
