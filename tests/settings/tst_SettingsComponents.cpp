#include "design/TealToggle.h"
#include "settings/LedgerSegmented.h"
#include "settings/RetentionTrack.h"
#include "settings/SettingRow.h"
#include "settings/SidebarItem.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace {

QList<ChoiceOption> appearanceOptions()
{
    return {{QStringLiteral("auto"), QStringLiteral("Auto")},
            {QStringLiteral("light"), QStringLiteral("Light")},
            {QStringLiteral("dark"), QStringLiteral("Dark")}};
}

QList<ChoiceOption> retentionStops()
{
    return {{QStringLiteral("day1"), QStringLiteral("1 day")},   {QStringLiteral("day7"), QStringLiteral("7 days")},
            {QStringLiteral("day30"), QStringLiteral("30 days")}, {QStringLiteral("year1"), QStringLiteral("1 year")},
            {QStringLiteral("forever"), QStringLiteral("Forever")}};
}

void scroll(QWidget *widget, int delta)
{
    const QPointF at = QRectF(widget->rect()).center();
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

} // namespace

class tst_SettingsComponents : public QObject
{
    Q_OBJECT

private slots:
    void segmentedSelectsByClickAndKeysButNeverByWheel()
    {
        LedgerSegmented control(appearanceOptions(), QStringLiteral("nothing matches"));
        control.show();
        QSignalSpy activated(&control, &LedgerSegmented::activated);
        QCOMPARE(control.accessibleDescription(), QString()); // no segment selected

        QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(2).center().toPoint());
        QCOMPARE(control.selection(), QVariant(QStringLiteral("dark")));
        QCOMPARE(activated.takeFirst().first(), QVariant(QStringLiteral("dark")));
        QCOMPARE(control.accessibleDescription(), QStringLiteral("Dark"));

        scroll(&control, 120);
        scroll(&control, -120);
        QCOMPARE(activated.size(), 0);
        QCOMPARE(control.selection(), QVariant(QStringLiteral("dark")));

        QTest::keyClick(&control, Qt::Key_Left);
        QCOMPARE(control.selection(), QVariant(QStringLiteral("light")));
        QTest::keyClick(&control, Qt::Key_Right);
        QTest::keyClick(&control, Qt::Key_Right); // past the last: stays
        QCOMPARE(control.selection(), QVariant(QStringLiteral("dark")));

        control.setSelection(QStringLiteral("auto")); // the bound value changed elsewhere
        QCOMPARE(activated.size(), 3);
        QCOMPARE(control.accessibleDescription(), QStringLiteral("Auto"));
    }

    void segmentWidthIsExactOrTheLabelPlusPadding()
    {
        LedgerSegmented fixed(appearanceOptions(), QStringLiteral("auto"), 12, 64);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(fixed.segmentRect(i).width(), 64.0);
        QCOMPARE(fixed.sizeHint(), QSize(2 + 3 * 64 + 2, 26));

        LedgerSegmented natural(appearanceOptions(), QStringLiteral("auto"));
        QVERIFY(natural.segmentRect(0).width() >= QFontMetrics(natural.font()).horizontalAdvance("Auto") + 22 - 4);
        QCOMPARE(natural.segmentRect(1).left(), natural.segmentRect(0).right());
    }

    void trackSelectsTheFirstStopWhenNothingMatches()
    {
        RetentionTrack track(retentionStops(), QStringLiteral("week"));
        track.resize(500, 44);
        QCOMPARE(track.selectedIndex(), 0);
        QCOMPARE(QAccessible::queryAccessibleInterface(&track)->text(QAccessible::Value), QStringLiteral("1 day"));
        QTest::keyClick(&track, Qt::Key_Right);
        QCOMPARE(track.selection(), QVariant(QStringLiteral("day7")));
    }

    void trackGeometryAndClicks()
    {
        RetentionTrack track(retentionStops(), QStringLiteral("forever"));
        track.resize(500, 44);
        track.show();
        QCOMPARE(track.height(), 44);
        QCOMPARE(track.stopCentre(0), 50.0);
        QCOMPARE(track.stopCentre(4), 450.0);
        QSignalSpy activated(&track, &RetentionTrack::activated);

        QTest::mouseClick(&track, Qt::LeftButton, {}, QPoint(260, 40)); // on the "30 days" label
        QCOMPARE(track.selection(), QVariant(QStringLiteral("day30")));
        QCOMPARE(activated.size(), 1);
    }

    void trackIgnoresTheWheelAndStopsAtItsEnds()
    {
        RetentionTrack track(retentionStops(), QStringLiteral("forever"));
        track.resize(500, 44);
        QSignalSpy activated(&track, &RetentionTrack::activated);
        scroll(&track, -120);
        scroll(&track, 120);
        QTest::keyClick(&track, Qt::Key_Right);
        QCOMPARE(activated.size(), 0);
        QCOMPARE(track.selection(), QVariant(QStringLiteral("forever")));

        track.setSelection(QStringLiteral("day1"));
        QTest::keyClick(&track, Qt::Key_Left);
        QCOMPARE(activated.size(), 0);
    }

    void trackIsAdjustableThroughAccessibility_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("action"); // "increase", "decrease" or "set 3"
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("activated");
        QTest::newRow("increase") << "day7" << "increase" << "day30" << true;
        QTest::newRow("decrease") << "day7" << "decrease" << "day1" << true;
        QTest::newRow("increase past the last") << "forever" << "increase" << "forever" << false;
        QTest::newRow("decrease past the first") << "day1" << "decrease" << "day1" << false;
        QTest::newRow("no stop selected: increase") << "week" << "increase" << "day7" << true;
        QTest::newRow("value set") << "day1" << "set 3" << "year1" << true;
        QTest::newRow("value out of range") << "day1" << "set 7" << "day1" << false;
    }

    void trackIsAdjustableThroughAccessibility()
    {
        QFETCH(QString, selection);
        QFETCH(QString, action);
        QFETCH(QString, expected);
        QFETCH(bool, activated);
        RetentionTrack track(retentionStops(), selection);
        track.setAccessibleName(QStringLiteral("History retention"));
        QSignalSpy spy(&track, &RetentionTrack::activated);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&track);
        QVERIFY(element);
        // One adjustable element: a slider without parts of its own.
        QCOMPARE(element->role(), QAccessible::Slider);
        QCOMPARE(element->childCount(), 0);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("History retention"));
        QAccessibleActionInterface *actions = element->actionInterface();
        QAccessibleValueInterface *value = element->valueInterface();
        QVERIFY(actions && value);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::increaseAction()));
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::decreaseAction()));
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 4);

        if (action == QStringLiteral("increase"))
            actions->doAction(QAccessibleActionInterface::increaseAction());
        else if (action == QStringLiteral("decrease"))
            actions->doAction(QAccessibleActionInterface::decreaseAction());
        else
            value->setCurrentValue(action.section(u' ', 1).toInt());
        QCOMPARE(track.selection(), QVariant(expected));
        QCOMPARE(spy.size(), activated ? 1 : 0);
        const qsizetype index = track.selectedIndex();
        QCOMPARE(value->currentValue().toInt(), int(index));
        QCOMPARE(element->text(QAccessible::Value), retentionStops().at(index).label);
        // Over AT-SPI the value is a number only: the words are in the description.
        QCOMPARE(element->text(QAccessible::Description), retentionStops().at(index).label);
    }

    void aRowNamesOnlyAControlWithoutWordsOfItsOwn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("figure") << "label" << "2 clips";
        QTest::newRow("button") << "button" << "Replay onboarding";
        QTest::newRow("switch") << "switch" << "Row title";
        QTest::newRow("group") << "group" << "Row title";
    }

    void aRowNamesOnlyAControlWithoutWordsOfItsOwn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QWidget *control = nullptr;
        if (kind == u"label")
            control = new QLabel(QStringLiteral("2 clips"));
        else if (kind == u"button")
            control = new QPushButton(QStringLiteral("Replay onboarding"));
        else if (kind == u"switch")
            control = new TealToggle;
        else
            control = new QWidget;
        SettingRow row(QStringLiteral("Row title"), QString(), control);
        QCOMPARE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name), name);
    }

    void trackWithOneStopCentresIt()
    {
        RetentionTrack track({{1, QStringLiteral("Only")}}, 1);
        track.resize(300, 44);
        QCOMPARE(track.stopCentre(0), 150.0);
        QCOMPARE(track.selectedIndex(), 0);
    }

    void sidebarItemStaysSelectedWhenClickedAgain()
    {
        SidebarItem item(Symbol::gearshape, QStringLiteral("General"));
        item.setSelected(true);
        QSignalSpy clicked(&item, &QAbstractButton::clicked);
        QTest::mouseClick(&item, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QVERIFY(item.isSelected());
        QCOMPARE(item.height(), 32);
    }

    void sidebarHoverFollowsThePointerAcrossClosing_data()
    {
        QTest::addColumn<bool>("pointerOverOnReopen");
        QTest::newRow("reopened with the pointer elsewhere") << false;
        QTest::newRow("reopened under the pointer") << true;
    }

    void sidebarHoverFollowsThePointerAcrossClosing()
    {
        QFETCH(bool, pointerOverOnReopen);
        QWidget window;
        auto *item = new SidebarItem(Symbol::gearshape, QStringLiteral("General"), &window);
        item->setGeometry(10, 10, 180, 32);
        window.resize(200, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 60000));
        const QPoint onItem = item->mapToGlobal(item->rect().center());
        QEnterEvent enter(QPointF(item->rect().center()), QPointF(item->rect().center()), QPointF(onItem));
        QApplication::sendEvent(item, &enter);
        QVERIFY(item->isHovering());

        // The window closes under the pointer: no leave event comes.
        window.hide();
        QVERIFY(!item->isHovering());
        QCursor::setPos(pointerOverOnReopen ? onItem : window.mapToGlobal(QPoint(190, 190)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 60000));
        QCOMPARE(item->isHovering(), pointerOverOnReopen);
    }

    void rowWithoutDescriptionShowsOnlyItsTitle()
    {
        SettingRow plain(QStringLiteral("Version"), QString(), new QLabel(QStringLiteral("x")));
        SettingRow described(QStringLiteral("Stored clips"), QStringLiteral("Encrypted with SQLCipher (AES-256)."),
                             new QLabel(QStringLiteral("x")));
        QCOMPARE(plain.findChildren<QLabel *>().size(), 2);     // title and control
        QCOMPARE(described.findChildren<QLabel *>().size(), 3); // plus the description
        // The value is heard, not the row's title again.
        QCOMPARE(QAccessible::queryAccessibleInterface(plain.control())->text(QAccessible::Name), QStringLiteral("x"));
    }
};

QTEST_MAIN(tst_SettingsComponents)
#include "tst_SettingsComponents.moc"
