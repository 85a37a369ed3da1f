#include "EventWaits.h"
#include "SettingsFixture.h"

#include "settings/SettingsRootView.h"
#include "settings/SettingsWindowController.h"
#include "settings/SidebarItem.h"

#include "settings/AppChip.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class tst_SettingsWindowController : public QObject
{
    Q_OBJECT

    static SettingsRootView *rootOf(const SettingsWindowController &controller)
    {
        return controller.window()->findChild<SettingsRootView *>();
    }

    static int availableHeight()
    {
        return QGuiApplication::primaryScreen()->availableGeometry().height();
    }

    // Every element of the window a screen reader reaches, walking down from `root`.
    static QList<QAccessibleInterface *> accessibleTree(QAccessibleInterface *root)
    {
        QList<QAccessibleInterface *> nodes{root};
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            for (int child = 0; child < nodes[i]->childCount(); ++child) {
                if (QAccessibleInterface *node = nodes[i]->child(child))
                    nodes.append(node);
            }
        }
        return nodes;
    }

    // The element named `name` with `role` in the window, as a screen reader finds it.
    static QAccessibleInterface *accessibleNamed(QWidget *window, const QString &name, QAccessible::Role role)
    {
        for (QAccessibleInterface *node : accessibleTree(QAccessible::queryAccessibleInterface(window))) {
            if (node->role() == role && node->text(QAccessible::Name) == name)
                return node;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QSettings(QStringLiteral("Quorvane"), QStringLiteral("Quorvane")).clear();
    }

    void heightPerPageOnScreensOfEverySize_data()
    {
        QTest::addColumn<SettingsPage>("page");
        QTest::addColumn<std::optional<int>>("available");
        QTest::addColumn<int>("height");
        QTest::newRow("privacy, 900 free") << SettingsPage::privacy << std::optional<int>(900) << 880;
        QTest::newRow("history, 900 free") << SettingsPage::history << std::optional<int>(900) << 760;
        QTest::newRow("general, 900 free") << SettingsPage::general << std::optional<int>(900) << 640;
        QTest::newRow("privacy, 700 free") << SettingsPage::privacy << std::optional<int>(700) << 680;
        QTest::newRow("history, 700 free") << SettingsPage::history << std::optional<int>(700) << 680;
        QTest::newRow("general, 700 free") << SettingsPage::general << std::optional<int>(700) << 640;
        QTest::newRow("about, 580 free") << SettingsPage::about << std::optional<int>(580) << 600;
        QTest::newRow("privacy, no screen") << SettingsPage::privacy << std::optional<int>() << 1000;
        QTest::newRow("shortcuts, no screen") << SettingsPage::shortcuts << std::optional<int>() << 640;
    }
    void heightPerPageOnScreensOfEverySize()
    {
        QFETCH(SettingsPage, page);
        QFETCH(std::optional<int>, available);
        QFETCH(int, height);
        QCOMPARE(SettingsWindowController::windowHeight(page, available), height);
    }

    void oneWindowReusedOnThePageItShowedLast()
    {
        SettingsFixture f;
        SettingsWindowController controller(f.context());
        QCOMPARE(controller.window(), nullptr);
        controller.navigation().setPage(SettingsPage::history); // recorded before the window exists
        controller.show();
        QWidget *window = controller.window();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window, 60000));
        QCOMPARE(window->windowTitle(), QStringLiteral("Quorvane Settings"));
        QCOMPARE(window->width(), 820);
        QCOMPARE(window->height(), SettingsWindowController::windowHeight(SettingsPage::history, availableHeight()));
        QVERIFY(rootOf(controller)->sidebarItem(SettingsPage::history)->isSelected());

        window->close();
        QVERIFY(!window->isVisible());
        controller.show();
        QCOMPARE(controller.window(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(controller.navigation().page(), SettingsPage::history);
    }

    // The window is built at idle after the controller is made; a show at any point of
    // that build shows that one window, on the page asked for.
    void theWindowBuiltAheadIsTheOneShown_data()
    {
        QTest::addColumn<int>("turns");
        QTest::newRow("shown before the build starts") << 0;
        QTest::newRow("shown halfway through the build") << 1;
        QTest::newRow("shown once the build is done") << -1;
    }

    void theWindowBuiltAheadIsTheOneShown()
    {
        QFETCH(int, turns);
        SettingsFixture f;
        SettingsWindowController controller(f.context());
        QDeadlineTimer deadline(std::chrono::seconds(60));
        if (turns < 0) {
            while (!controller.isBuilt() && !deadline.hasExpired())
                QCoreApplication::processEvents();
            QVERIFY(controller.isBuilt());
        } else {
            for (int i = 0; i < turns; ++i)
                QCoreApplication::processEvents();
            QCOMPARE(controller.isBuilt(), false);
        }
        QWidget *ahead = controller.window();
        QCOMPARE(ahead != nullptr, turns != 0);
        if (ahead) {
            QVERIFY(!ahead->isVisible());
            QCOMPARE(ahead->testAttribute(Qt::WA_WState_Created), turns < 0);
        }

        controller.show(SettingsPage::history);
        QWidget *window = controller.window();
        QVERIFY(window);
        if (ahead)
            QCOMPARE(window, ahead);
        QVERIFY(controller.isBuilt());
        QVERIFY(QTest::qWaitForWindowExposed(window, 60000));
        QCOMPARE(window->height(), SettingsWindowController::windowHeight(SettingsPage::history, availableHeight()));
        QVERIFY(rootOf(controller)->sidebarItem(SettingsPage::history)->isSelected());
        // What the display shows is the window's own picture, not the buffer filled ahead.
        const auto onScreen = [&] {
            return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        const auto drawn = [&] { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(), drawn(), 60000);
        // A build step still queued finds the window shown and leaves it be.
        QCoreApplication::processEvents();
        QCOMPARE(controller.window(), window);
        QVERIFY(window->isVisible());

        window->close();
        QVERIFY(!window->isVisible());
        controller.show(SettingsPage::general);
        QCOMPARE(controller.window(), window);
        QVERIFY(QTest::qWaitForWindowExposed(window, 60000));
        QCOMPARE(window->height(), SettingsWindowController::windowHeight(SettingsPage::general, availableHeight()));
    }

    void sidebarSwitchesPagesFreshAndResetsTheHeight()
    {
        SettingsFixture f;
        SettingsWindowController controller(f.context());
        controller.show();
        QWidget *window = controller.window();
        SettingsRootView *root = rootOf(controller);
        QCOMPARE(root->sidebarItem(SettingsPage::general)->isSelected(), true);

        QTest::mouseClick(root->sidebarItem(SettingsPage::shortcuts), Qt::LeftButton);
        QCOMPARE(controller.navigation().page(), SettingsPage::shortcuts);
        QVERIFY(root->sidebarItem(SettingsPage::shortcuts)->isSelected());
        QVERIFY(!root->sidebarItem(SettingsPage::general)->isSelected());
        QPointer<QWidget> shortcuts = root->currentPageView();

        // The user drags the window taller; choosing the page shown again keeps the
        // page view but gives the page height back.
        window->resize(820, 900);
        QTest::mouseClick(root->sidebarItem(SettingsPage::shortcuts), Qt::LeftButton);
        QCOMPARE(root->currentPageView(), shortcuts.data());
        QVERIFY(root->sidebarItem(SettingsPage::shortcuts)->isSelected());
        QCOMPARE(window->height(), SettingsWindowController::windowHeight(SettingsPage::shortcuts, availableHeight()));

        // Leaving a page discards it; coming back builds it anew.
        const int top = window->geometry().top();
        QTest::mouseClick(root->sidebarItem(SettingsPage::history), Qt::LeftButton);
        QVERIFY(shortcuts.isNull());
        QCOMPARE(window->height(), SettingsWindowController::windowHeight(SettingsPage::history, availableHeight()));
        QCOMPARE(window->geometry().top(), top);
        QTest::mouseClick(root->sidebarItem(SettingsPage::shortcuts), Qt::LeftButton);
        QVERIFY(root->currentPageView());
    }

    void sidebarListsTheSevenPagesInOrder()
    {
        SettingsFixture f;
        SettingsWindowController controller(f.context());
        controller.show();
        QList<SidebarItem *> items = controller.window()->findChildren<SidebarItem *>();
        std::sort(items.begin(), items.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
        QStringList titles;
        for (auto *item : items)
            titles << item->text();
        QCOMPARE(titles, (QStringList{"General", "History", "Privacy & Guard", "Developer", "Shortcuts",
                                      "Permissions", "About"}));
    }

    void everyPageSpeaksOfLinuxThings_data()
    {
        QTest::addColumn<SettingsPage>("page");
        for (const SettingsPage page : SettingsPages::all())
            QTest::newRow(qPrintable(SettingsPages::rawValue(page))) << page;
    }

    void everyPageSpeaksOfLinuxThings()
    {
        QFETCH(SettingsPage, page);
        SettingsFixture f;
        SettingsWindowController controller(f.context());
        controller.navigation().setPage(page);
        controller.show();
        QWidget *view = rootOf(controller)->currentPageView();
        QVERIFY(view);

        // Everything a user reads or hears: labels, buttons, tooltips and the accessible
        // names and descriptions of painted controls. Application names (a macOS
        // password manager among the default exclusions) are names, not words.
        QStringList texts;
        for (QWidget *widget : view->findChildren<QWidget *>()) {
            if (qobject_cast<AppChip *>(widget) || qobject_cast<AppChip *>(widget->parentWidget()))
                continue;
            if (auto *label = qobject_cast<QLabel *>(widget))
                texts << label->text();
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                texts << button->text();
            texts << widget->toolTip() << widget->accessibleName() << widget->accessibleDescription();
            if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget))
                texts << accessible->text(QAccessible::Name) << accessible->text(QAccessible::Description);
        }
        static const QRegularExpression macWords(QStringLiteral(
            "[\\x{2318}\\x{2325}\\x{2303}\\x{21E7}]|\\b(Command|Option|Cmd|Pasteboard|pasteboard|Finder|Dock|"
            "Keychain|macOS|Mac|Touch ID|Spotlight|System Settings|System Preferences)\\b|[Mm]enu bar"));
        for (const QString &text : std::as_const(texts))
            QVERIFY2(!macWords.match(text).hasMatch(), qPrintable(text));
    }

    // Every stop of Tab round the window, on every page, is a control a screen reader can
    // name: no container takes the focus.
    void everyTabStopIsANamedControl_data() { everyPageSpeaksOfLinuxThings_data(); }

    void everyTabStopIsANamedControl()
    {
        QFETCH(SettingsPage, page);
        SettingsFixture f;
        SettingsWindowController controller(f.context());
        controller.navigation().setPage(page);
        controller.show();
        QWidget *window = controller.window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window, 60000));
        QWidget *first = rootOf(controller)->findChild<SidebarItem *>();
        QVERIFY(first);
        first->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), first);
        QWidget *stop = first;
        int stops = 0;
        do {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(stop);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), stop->metaObject()->className());
            QTest::keyClick(stop, Qt::Key_Tab);
            stop = QApplication::focusWidget();
            QVERIFY(stop);
        } while (stop != first && ++stops < 200);
        QCOMPARE(stop, first);
    }

    void ctrlCommaOpensTheWindowAndOtherCombinationsPassThrough_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("capsLock");
        QTest::addColumn<bool>("opens");
        QTest::newRow("ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << false << true;
        QTest::newRow("ctrl+shift") << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << false << false;
        QTest::newRow("ctrl+alt") << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier) << false << false;
        QTest::newRow("ctrl+super") << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::MetaModifier) << false << false;
        QTest::newRow("alone") << Qt::KeyboardModifiers() << false << false;
        QTest::newRow("ctrl with Caps Lock on") << Qt::KeyboardModifiers(Qt::ControlModifier) << true << false;
    }
    void ctrlCommaOpensTheWindowAndOtherCombinationsPassThrough()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, capsLock);
        QFETCH(bool, opens);
        SettingsFixture f;
        SettingsWindowController controller(f.context());
        QLineEdit other;
        int shortcutFired = 0;
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), &other);
        connect(shortcut, &QShortcut::activated, this, [&] { ++shortcutFired; });
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other, 60000));

        if (capsLock) {
            // Caps Lock is no Qt modifier: the X key state carries it (LockMask).
            const quint32 lockMask = 1u << 1;
            QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Comma, modifiers, 0, 0, lockMask, QStringLiteral(","));
            QApplication::sendEvent(&other, &override);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, modifiers, 0, 0, lockMask, QStringLiteral(","));
            QApplication::sendEvent(&other, &press);
        } else {
            QTest::keyClick(&other, Qt::Key_Comma, modifiers);
        }
        QCOMPARE(controller.window() != nullptr && controller.window()->isVisible(), opens);
        if (opens) {
            // Consumed: neither the field nor a shortcut of the program saw it.
            QCOMPARE(other.text(), QString());
            QCOMPARE(shortcutFired, 0);
        }
    }

    void ctrlCommaBringsBackTheHeightOfThePageShown()
    {
        SettingsFixture f;
        SettingsWindowController controller(f.context());
        controller.show(SettingsPage::history);
        QWidget *window = controller.window();
        window->resize(820, 1100);
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(window->height(), SettingsWindowController::windowHeight(SettingsPage::history, availableHeight()));
        QCOMPARE(controller.navigation().page(), SettingsPage::history);
    }

    void theFrameIsRememberedWhenTheWindowCloses()
    {
        QSettings defaults(QStringLiteral("Quorvane"), QStringLiteral("Quorvane"));
        defaults.remove(QStringLiteral("windowFrames"));
        defaults.sync();
        QPoint moved;
        {
            SettingsFixture f;
            SettingsWindowController controller(f.context());
            controller.show();
            controller.window()->move(controller.window()->pos() + QPoint(37, 23));
            moved = controller.window()->pos();
            controller.window()->close();
        }
        defaults.sync();
        QVERIFY(defaults.contains(QStringLiteral("windowFrames/QuorvaneSettings")));
        SettingsFixture f;
        SettingsWindowController again(f.context());
        again.show();
        QCOMPARE(again.window()->pos(), moved);
    }

    void openedClosedAndDestroyedInEveryOrder_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("frameKept");
        QTest::newRow("never shown") << QStringList{} << false;
        QTest::newRow("open") << QStringList{"show"} << true;
        QTest::newRow("open, moved") << QStringList{"show", "move"} << true;
        QTest::newRow("open, moved to another page") << QStringList{"show", "move", "history"} << true;
        QTest::newRow("closed") << QStringList{"show", "move", "close"} << true;
        QTest::newRow("closed and opened again") << QStringList{"show", "close", "show", "move"} << true;
        QTest::newRow("hidden twice") << QStringList{"show", "move", "close", "close"} << true;
    }
    // Quitting destroys the controller in whatever state the window is in; an open window
    // hides as it goes, and nothing it reaches then may be gone already.
    void openedClosedAndDestroyedInEveryOrder()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, frameKept);
        QSettings defaults(QStringLiteral("Quorvane"), QStringLiteral("Quorvane"));
        defaults.remove(QStringLiteral("windowFrames"));
        defaults.sync();
        QPoint last;
        {
            SettingsFixture f;
            SettingsWindowController controller(f.context());
            for (const QString &step : std::as_const(steps)) {
                if (step == u"show")
                    controller.show();
                else if (step == u"close")
                    controller.window()->close();
                else if (step == u"history")
                    controller.show(SettingsPage::history);
                else
                    controller.window()->move(controller.window()->pos() + QPoint(29, 17));
            }
            if (controller.window())
                last = controller.window()->pos();
        }
        defaults.sync();
        QCOMPARE(defaults.contains(QStringLiteral("windowFrames/QuorvaneSettings")), frameKept);
        if (!frameKept)
            return;
        SettingsFixture f;
        SettingsWindowController again(f.context());
        again.show();
        QCOMPARE(again.window()->pos(), last);
    }

    void accessibilityActionsDoWhatAClickDoes_data()
    {
        QTest::addColumn<SettingsPage>("page");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("action");
        const QString press = QAccessibleActionInterface::pressAction();
        const QString toggle = QAccessibleActionInterface::toggleAction();
        QTest::newRow("sidebar entry") << SettingsPage::general << "History" << QAccessible::PageTab << press;
        QTest::newRow("position card, toggled")
            << SettingsPage::general << "Screen center" << QAccessible::RadioButton << toggle;
        QTest::newRow("position card, pressed")
            << SettingsPage::general << "Top of screen" << QAccessible::RadioButton << press;
        QTest::newRow("launch at login, toggled")
            << SettingsPage::general << "Launch at login" << QAccessible::CheckBox << toggle;
        QTest::newRow("launch at login, pressed")
            << SettingsPage::general << "Launch at login" << QAccessible::CheckBox << press;
        QTest::newRow("merge duplicates, toggled")
            << SettingsPage::history << "Merge duplicates" << QAccessible::CheckBox << toggle;
        QTest::newRow("merge duplicates, pressed")
            << SettingsPage::history << "Merge duplicates" << QAccessible::CheckBox << press;
    }

    void accessibilityActionsDoWhatAClickDoes()
    {
        QFETCH(SettingsPage, page);
        QFETCH(QString, name);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, action);
        SettingsFixture f;
        SettingsWindowController controller(f.context());
        controller.navigation().setPage(page);
        controller.show();
        QAccessibleInterface *element = accessibleNamed(controller.window(), name, role);
        QVERIFY(element);
        QVERIFY(element->actionInterface()->actionNames().contains(action));
        element->actionInterface()->doAction(action);

        if (name == u"History") {
            QTRY_COMPARE(controller.navigation().page(), SettingsPage::history);
            QVERIFY(rootOf(controller)->sidebarItem(SettingsPage::history)->isSelected());
            QVERIFY(!rootOf(controller)->sidebarItem(SettingsPage::general)->isSelected());
            QVERIFY(accessibleNamed(controller.window(), QStringLiteral("History"), role)->state().selected);
        } else if (name == u"Screen center" || name == u"Top of screen") {
            const PanelPositionChoice chosen =
                name == u"Screen center" ? PanelPositionChoice::screenCenter : PanelPositionChoice::underMenuBar;
            QTRY_COMPARE(f.store->panelPosition(), chosen);
            QVERIFY(!f.stored(QStringLiteral("settings.panelPosition")).isEmpty());
            QVERIFY(element->state().checked);
            QVERIFY(!accessibleNamed(controller.window(), QStringLiteral("Follow cursor"), role)->state().checked);
        } else if (name == u"Launch at login") {
            QTRY_COMPARE(f.loginItem.registerCalls, 1);
            QCOMPARE(f.loginItem.current, LoginItem::Status::enabled);
            QVERIFY(element->state().checked);
        } else {
            QTRY_VERIFY(!f.store->dedupeEnabled());
            QCOMPARE(f.stored(QStringLiteral("settings.history.dedupe")), QStringLiteral("false"));
            QVERIFY(!element->state().checked);
        }
    }

    void everySwitchAndEntryClicksThroughAccessibility_data()
    {
        QTest::addColumn<SettingsPage>("page");
        for (const SettingsPage page : SettingsPages::all())
            QTest::newRow(qPrintable(SettingsPages::rawValue(page))) << page;
    }

    void everySwitchAndEntryClicksThroughAccessibility()
    {
        QFETCH(SettingsPage, page);
        SettingsFixture f;
        SettingsWindowController controller(f.context());
        controller.navigation().setPage(page);
        controller.show();
        // Every checkable control and sidebar entry of the window: its first action is
        // the one a screen reader offers, and it must reach what a click reaches.
        QList<QPointer<QAbstractButton>> buttons;
        for (QAccessibleInterface *node : accessibleTree(QAccessible::queryAccessibleInterface(controller.window()))) {
            auto *button = qobject_cast<QAbstractButton *>(node->object());
            if (button && button->isEnabled() && (button->isCheckable() || node->role() == QAccessible::PageTab))
                buttons.append(button);
        }
        QVERIFY(buttons.size() >= 7);
        for (const QPointer<QAbstractButton> &button : std::as_const(buttons)) {
            if (!button || !button->isVisible())
                continue; // a page left by an entry pressed before
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
            const QStringList actions = node->actionInterface()->actionNames();
            QVERIFY2(!actions.isEmpty(), qPrintable(node->text(QAccessible::Name)));
            QSignalSpy clicks(button.data(), &QAbstractButton::clicked);
            node->actionInterface()->doAction(actions.first());
            QTRY_VERIFY2(clicks.size() == 1, qPrintable(node->text(QAccessible::Name) + QStringLiteral(": ") + actions.first()));
        }
    }

    void onlyTheHeightCanChange()
    {
        SettingsFixture f;
        SettingsWindowController controller(f.context());
        controller.show();
        QCOMPARE(controller.window()->minimumSize(), QSize(820, 600));
        QCOMPARE(controller.window()->maximumSize(), QSize(820, 1200));
    }
};

QTEST_MAIN(tst_SettingsWindowController)
#include "tst_SettingsWindowController.moc"
