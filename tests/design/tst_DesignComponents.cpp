#include "design/AccessibilityHiding.h"
#include "design/DesignStyle.h"
#include "design/KeyCap.h"
#include "design/OutlineButton.h"
#include "design/PrimaryButton.h"
#include "design/TealToggle.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(KeyCapStyle)
Q_DECLARE_METATYPE(ButtonStyle)
Q_DECLARE_METATYPE(OutlineButtonStyle)

namespace {

// Lays a button with a key hint out alone in a row (which takes it) narrower than it
// asks for, beside one without the hint (`plain`): its title fits inside the padding,
// the hint adds width; squeezed, a squeezable button gives up the hint first and never
// its title, another keeps its size.
void checkSqueezing(QWidget &row, QPushButton *hinted, const QSize &plain, int padding, bool squeezable)
{
    auto *layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(hinted);
    const QSize full = hinted->sizeHint();
    QCOMPARE(full.height(), plain.height());
    QVERIFY(plain.width() >= QFontMetricsF(hinted->font()).horizontalAdvance(hinted->text()) + 2 * padding);
    QVERIFY(full.width() > plain.width());
    for (const int room : {full.width(), (full.width() + plain.width()) / 2, plain.width() - 10}) {
        // The row as a window made that narrow: its layout keeps it at least as wide
        // as the button's minimum.
        row.resize(room, full.height());
        layout->invalidate();
        layout->activate();
        const int given = hinted->width();
        QVERIFY2(given >= plain.width(), qPrintable(QStringLiteral("in %1 px").arg(room)));
        QCOMPARE(given, squeezable ? std::max(room, plain.width()) : full.width());
    }
}

} // namespace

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
        QTest::newRow("panel") << ButtonStyle::panel() << 30 << 12;
        QTest::newRow("settings and walkthrough") << ButtonStyle::window() << 28 << 14;
    }
    void primaryButtonKeyHint()
    {
        QFETCH(ButtonStyle, style);
        QFETCH(int, height);
        QFETCH(int, padding);
        PrimaryButton plain("Paste", style);
        QWidget row;
        auto *hinted = new PrimaryButton("Paste", style, &row);
        hinted->setKeys("Ctrl ↵");
        QCOMPARE(plain.sizeHint().height(), height);
        QCOMPARE(hinted->sizeHintWith({}), plain.sizeHint());
        checkSqueezing(row, hinted, plain.sizeHint(), padding, style.squeezable);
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

    // The panel's outlined button writes its hint as text and gives it up first when
    // squeezed, is reached with Tab and dims while pressed; the windows' draws the hint
    // as a key cap and keeps its size. Either is named after its title alone.
    void outlineButtonStyles_data()
    {
        QTest::addColumn<OutlineButtonStyle>("style");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("padding");
        QTest::addColumn<Qt::FocusPolicy>("focus");
        QTest::addColumn<qreal>("pressedOpacity");
        QTest::newRow("panel") << OutlineButtonStyle::panel() << 30 << 12 << Qt::TabFocus << 0.7;
        QTest::newRow("panel, destructive")
            << OutlineButtonStyle::panel().tinted(Theme::danger, 0.55) << 30 << 12 << Qt::TabFocus << 0.7;
        QTest::newRow("settings and walkthrough") << OutlineButtonStyle::window() << 28 << 12 << Qt::StrongFocus << 1.0;
    }
    void outlineButtonStyles()
    {
        QFETCH(OutlineButtonStyle, style);
        QFETCH(int, height);
        QFETCH(int, padding);
        QFETCH(Qt::FocusPolicy, focus);
        QFETCH(qreal, pressedOpacity);
        OutlineButton plain(QStringLiteral("Actions"), style);
        QWidget row;
        auto *hinted = new OutlineButton(QStringLiteral("Actions"), style, &row);
        hinted->setKeys(QStringLiteral("Ctrl K"));
        QCOMPARE(plain.sizeHint().height(), height);
        QCOMPARE(hinted->sizeHintWith({}), plain.sizeHint());
        checkSqueezing(row, hinted, plain.sizeHint(), padding, style.squeezable);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(hinted->sizePolicy().horizontalPolicy(), style.squeezable ? QSizePolicy::Preferred : QSizePolicy::Fixed);
        QCOMPARE(hinted->focusPolicy(), focus);

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(hinted);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Actions"));

        QCOMPARE(hinted->drawnOpacity(), 1.0);
        hinted->setDown(true);
        QCOMPARE(hinted->drawnOpacity(), pressedOpacity);
        hinted->setDown(false);
        hinted->setEnabled(false);
        QCOMPARE(hinted->drawnOpacity(), 0.5);
    }

    void toggleFlipsByClickAndSpaceAndSaysOnOrOff()
    {
        TealToggle toggle(QStringLiteral("off"));
        toggle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toggle, 60000));
        QSignalSpy toggled(&toggle, &QAbstractButton::toggled);
        QCOMPARE(toggle.accessibleDescription(), QStringLiteral("off"));

        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(10, toggle.height() / 2));
        QCOMPARE(toggle.isChecked(), true);
        QCOMPARE(toggle.accessibleDescription(), QStringLiteral("on"));
        QTRY_COMPARE_WITH_TIMEOUT(toggle.knobPosition(), 1.0, 60000);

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
