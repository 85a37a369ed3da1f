#include "design/AccessibilityHiding.h"
#include "design/DesignStyle.h"
#include "design/KeyCap.h"
#include "design/OutlineButton.h"
#include "design/PanelOutlineButton.h"
#include "design/PrimaryButton.h"
#include "design/TealToggle.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

Q_DECLARE_METATYPE(KeyCapStyle)
Q_DECLARE_METATYPE(ButtonStyle)

class tst_DesignComponents : public QObject
{
    Q_OBJECT

private slots:
    // The panel's hint cap is a decoration at least 18 x 16; a settings key stands
    // alone, is named after its key and is at least 20 square.
    void keyCapStyles_data()
    {
        QTest::addColumn<KeyCapStyle>("style");
        QTest::addColumn<QSize>("least");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("panel hint") << KeyCapStyle::hint() << QSize(18, 16) << true;
        QTest::newRow("settings key") << KeyCapStyle::key(11) << QSize(20, 20) << false;
    }
    void keyCapStyles()
    {
        QFETCH(KeyCapStyle, style);
        QFETCH(QSize, least);
        QFETCH(bool, hidden);
        KeyCap cap(QStringLiteral("V"), style);
        QCOMPARE(cap.sizeHint().expandedTo(least), cap.sizeHint());
        KeyCap wide(QStringLiteral("Shift"), style);
        QVERIFY(wide.sizeHint().width() > QFontMetrics(style.font).horizontalAdvance("Shift") + 9);
        QCOMPARE(AccessibilityHiding::isHidden(&cap), hidden);
        QCOMPARE(QAccessible::queryAccessibleInterface(&cap)->text(QAccessible::Name),
                 hidden ? QString() : QStringLiteral("V"));
        cap.setText(QStringLiteral("W"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&cap)->text(QAccessible::Name),
                 hidden ? QString() : QStringLiteral("W"));
    }

    // The key hint follows the title; the panel's button, squeezed, gives it up first.
    void primaryButtonKeyHint_data()
    {
        QTest::addColumn<ButtonStyle>("style");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("gap");
        QTest::newRow("panel") << ButtonStyle::panel() << 30 << 12 << 7;
        QTest::newRow("settings and walkthrough") << ButtonStyle::window() << 28 << 14 << 8;
    }
    void primaryButtonKeyHint()
    {
        QFETCH(ButtonStyle, style);
        QFETCH(int, height);
        QFETCH(int, padding);
        QFETCH(int, gap);
        PrimaryButton plain("Paste", style);
        PrimaryButton hinted("Paste", style);
        hinted.setKeys("Ctrl ↵");
        QCOMPARE(plain.sizeHint().height(), height);
        const QFontMetricsF keys(DesignStyle::font(10, QFont::Normal, true));
        const int hintWidth = qCeil(QFontMetricsF(DesignStyle::font(13, QFont::DemiBold)).horizontalAdvance("Paste")
                                    + gap + keys.horizontalAdvance("Ctrl ↵"));
        QCOMPARE(hinted.sizeHint().width(), hintWidth + 2 * padding);
        QCOMPARE(hinted.sizeHintWith({}), plain.sizeHint());
        QCOMPARE(hinted.minimumSizeHint(), style.squeezable ? plain.sizeHint() : hinted.sizeHint());
    }

    void disabledPrimaryButtonIsDimmed()
    {
        PrimaryButton button("Next", ButtonStyle::window());
        QCOMPARE(button.drawnOpacity(), 1.0);
        button.setEnabled(false);
        QCOMPARE(button.drawnOpacity(), 0.4);
        QCOMPARE(button.cursor().shape(), Qt::ArrowCursor);
        button.setDisabledOpacity(0.45);
        QCOMPARE(button.drawnOpacity(), 0.45);
        button.setEnabled(true);
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    }

    void outlineButtonHeights()
    {
        PanelOutlineButton outline("Actions", "Ctrl K");
        QCOMPARE(outline.sizeHint().height(), 30);
        QVERIFY(outline.sizeHint().width() > PanelOutlineButton("Actions").sizeHint().width());
        OutlineButton button(QStringLiteral("Clear all…"), Theme::danger, Theme::danger, 0.6);
        QCOMPARE(button.sizeHint().height(), 28);
    }

    void toggleFlipsByClickAndSpaceAndSaysOnOrOff()
    {
        TealToggle toggle(QStringLiteral("off"));
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle));
        QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
        QCOMPARE(toggle.accessibleDescription(), QStringLiteral("off"));

        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(10, toggle.height() / 2));
        QCOMPARE(toggle.isChecked(), true);
        QCOMPARE(toggle.accessibleDescription(), QStringLiteral("on"));
        QTRY_COMPARE_WITH_TIMEOUT(toggle.knobPosition(), 1.0, 1000);

        QTest::keyClick(&toggle, Qt::Key_Space);
        QCOMPARE(toggle.isChecked(), false);
        QCOMPARE(toggled.size(), 2);

        // A state set by the model jumps there.
        toggle.setChecked(true);
        QCOMPARE(toggle.knobPosition(), 1.0);
    }
};

QTEST_MAIN(tst_DesignComponents)
#include "tst_DesignComponents.moc"
