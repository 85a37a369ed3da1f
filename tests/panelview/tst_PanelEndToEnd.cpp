// The whole road under a real X server and window manager: a text copied by another
// program is captured, the global shortcut opens the panel, a typed query finds the
// clip, Ctrl+Return pastes it, and it arrives in the field of the window that was in
// front when the panel opened (or, when our own window was in front, the one before
// it). The window manager's part too: the shortcut while the walkthrough is shown, the
// settings taking the focus from the panel, the password prompt over the panel, and
// moving the panel by its background.
#include "capture/ClipCaptureService.h"
#include "guard/GuardSettings.h"
#include "onboarding/OnboardingCoordinator.h"
#include "onboarding/OnboardingWindowController.h"
#include "panel/ClipPanel.h"
#include "panel/GuardStatus.h"
#include "panel/LockedPanelView.h"
#include "panel/PanelController.h"
#include "panel/PanelView.h"
#include "panel/PanelViewModel.h"
#include "panel/SearchRow.h"
#include "panel/StatusLine.h"
#include "panel/TypeRail.h"
#include "paste/PasteCoordinator.h"
#include "paste/PasteService.h"
#include "linux/PamAuthenticator.h"
#include "linux/SystemClock.h"
#include "linux/SystemPasteboardAccess.h"
#include "linux/SystemPasteboardWriter.h"
#include "linux/X11AccessibilityTrust.h"
#include "linux/X11GlobalShortcut.h"
#include "linux/X11Keystrokes.h"
#include "linux/X11TargetWindows.h"
#include "lock/AppLock.h"
#include "shortcut/PanelShortcut.h"
#include "lock/PasswordDeviceOwnerAuthentication.h"
#include "lock/PasswordDialog.h"
#include "settings/SettingsContext.h"
#include "preferences/SettingsStore.h"
#include "settings/SettingsWindowController.h"
#include "store/ClipStore.h"
#include "update/UpdateController.h"

#include "EventWaits.h"
#include "FakeApplicationCatalog.h"
#include "FakeLoginItem.h"
#include "FakeNotices.h"
#include "PasteTargetProcess.h"
#include "TemporaryClipStore.h"
#include "TestServices.h"
#include "WindowManagerProcess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace std::chrono_literals;
using Step = OnboardingModel::Step;

Q_DECLARE_METATYPE(Step)

namespace {

const QByteArray accountPassword = "correct horse";

bool run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(60000))
        return false;
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    // Our event loop must keep running: this process serves the clipboard and the panel.
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)
        && process.exitCode() == 0;
}

bool xdotool(const QStringList &arguments)
{
    return run(QStringLiteral("xdotool"), arguments);
}

// Whether `widget`'s window has the keyboard: Qt's focus window, which follows the X
// focus even where the widget's own activation lags behind.
bool hasFocus(const QWidget *widget)
{
    return widget && widget->windowHandle() && QGuiApplication::focusWindow() == widget->windowHandle();
}

// Whether the X server sends the keyboard to `widget`'s window now. Qt's focus window
// lags behind a change by its own events (and a focus-out only counts after a pause),
// so it can still name a window that lost the focus to another program a moment ago.
bool keyboardGoesTo(const QWidget *widget)
{
    if (!hasFocus(widget))
        return false;
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    if (!QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 60000)) {
        xdotool.kill();
        return false;
    }
    return xdotool.readAllStandardOutput().trimmed().toULongLong() == widget->winId();
}

// Which window has the X focus, and Qt's focus window, for a failure message.
QByteArray focusDescription()
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    if (!QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 60000))
        xdotool.kill();
    QByteArray windows;
    for (const QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            windows += QByteArray(" ") + widget->metaObject()->className() + "=" + QByteArray::number(widget->winId());
    }
    const QWindow *focus = QGuiApplication::focusWindow();
    return "X focus: " + xdotool.readAllStandardOutput().trimmed() + "; Qt's focus window: "
           + (focus ? QByteArray::number(focus->winId()) : QByteArray("none")) + "; windows:" + windows;
}

PasswordDialog *openPasswordDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<PasswordDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The client windows bottom to top, as the window manager stacks them.
QList<quint64> stacking()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (!QTest::qWaitFor([&] { return xprop.state() == QProcess::NotRunning; }, 60000))
        return {};
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput());
    QList<quint64> windows;
    for (const QString &word : line.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        windows.append(word.trimmed().toULongLong(nullptr, 16));
    return windows;
}

// Whether the X server shows the window: its map state as xwininfo reports it.
bool isMapped(quint64 window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!QTest::qWaitFor([&] { return xwininfo.state() == QProcess::NotRunning; }, 60000))
        return false;
    return xwininfo.readAllStandardOutput().contains("Map State: IsViewable");
}

} // namespace

class tst_PanelEndToEnd : public QObject
{
    Q_OBJECT

private:
    WindowManagerProcess m_windowManager;
    PasteTargetProcess m_target;
    QTemporaryDir m_settingsFolder;
    std::unique_ptr<TemporaryClipStore> m_store;
    std::unique_ptr<ClipStore> m_clipStore;
    SystemClock m_clock;
    std::shared_ptr<SystemPasteboardAccess> m_access;
    std::unique_ptr<ClipCaptureService> m_capture;
    std::unique_ptr<SystemPasteboardWriter> m_pasteboard;
    std::unique_ptr<X11AccessibilityTrust> m_trust;
    std::unique_ptr<X11TargetWindows> m_windows;
    std::unique_ptr<X11Keystrokes> m_keystrokes;
    std::unique_ptr<PasteService> m_service;
    FakeNotices m_notices;
    std::unique_ptr<PasteCoordinator> m_coordinator;
    QTemporaryDir m_pamFolder;
    std::unique_ptr<PasswordDeviceOwnerAuthentication> m_authentication;
    std::unique_ptr<AppLock> m_lock;
    std::unique_ptr<PanelViewModel> m_model;
    std::unique_ptr<PanelController> m_controller;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<X11GlobalShortcut> m_globalShortcut;
    std::unique_ptr<PanelShortcut> m_shortcut;
    std::shared_ptr<SystemPasteboardAccess> m_onboardingAccess;
    FakeLoginItem m_loginItem;
    std::unique_ptr<OnboardingCoordinator> m_onboarding;
    // The next shortcut shows the panel only two seconds later.
    bool m_showLate = false;

    // As the program does: the walkthrough may take the shortcut first.
    void shortcutReleased()
    {
        if (m_onboarding && m_onboarding->handleShortcut()) {
            m_shortcut->releaseHeldKeys();
            return;
        }
        if (m_showLate) {
            // A machine too busy to show the panel for a while.
            m_showLate = false;
            QTimer::singleShot(2000, this, &tst_PanelEndToEnd::shortcutReleased);
            return;
        }
        m_controller->togglePanel();
        if (!m_controller->isVisible())
            m_shortcut->releaseHeldKeys();
    }

    // Copies `text` with another program and waits until it was captured.
    bool copyAndCapture(const QString &text)
    {
        if (!run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")}, text.toUtf8()))
            return false;
        return QTest::qWaitFor(
            [&] {
                return std::any_of(m_model->recentItems().cbegin(), m_model->recentItems().cend(),
                                   [&](const ClipItem &item) { return item.title == text; });
            },
            60000);
    }

    // The shortcut over `window`; true once the panel has the keyboard (as the X server
    // sees it: Qt may still name the panel from before it was last hidden).
    bool openPanelOver(quint64 window)
    {
        if (!bringToFront(window) || !xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")}))
            return false;
        return QTest::qWaitFor(
            [&] { return m_controller->panel().isVisible() && keyboardGoesTo(&m_controller->panel()); }, 60000);
    }

    bool bringToFront(quint64 window)
    {
        const PasteTarget target{window, {}};
        for (int attempt = 0; attempt < 20; ++attempt) {
            m_windows->activate(target);
            if (QTest::qWaitFor([&] { return m_windows->isFrontmost(target); }, 500))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QUORVANE_REQUIRE_DISPLAY();
        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test");
        QVERIFY(m_target.start(QStringLiteral(QUORVANE_PASTE_TARGET)));

        m_store = std::make_unique<TemporaryClipStore>();
        m_clipStore = std::make_unique<ClipStore>(m_store->database());
        m_access = std::make_shared<SystemPasteboardAccess>(QGuiApplication::clipboard());
        m_capture = std::make_unique<ClipCaptureService>(*m_clipStore, GuardSettings::defaults(), m_access,
                                                         100ms, 60000ms, [] { return std::optional<QString>(); },
                                                         m_clock);
        m_capture->start();

        m_pasteboard = std::make_unique<SystemPasteboardWriter>(QGuiApplication::clipboard());
        m_trust = std::make_unique<X11AccessibilityTrust>();
        m_windows = std::make_unique<X11TargetWindows>();
        m_keystrokes = std::make_unique<X11Keystrokes>();
        m_service = std::make_unique<PasteService>(
            PasteService::Platform{*m_pasteboard, *m_trust, *m_windows, *m_keystrokes, m_clock},
            PasteService::defaultKeyDelay, PasteService::ImageLoader());
        m_coordinator = std::make_unique<PasteCoordinator>(*m_service, *m_clipStore,
                                                           *m_windows, m_notices, m_clock);
        QVERIFY(m_service->isTrusted());

        // The account password as a PAM service of our own: pam_exec hands the typed
        // password to a script that accepts one.
        const QString check = m_pamFolder.filePath(QStringLiteral("check-password"));
        QFile script(check);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\npassword=$(tr -d '\\000')\n[ \"$password\" = '" + accountPassword + "' ]\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
        QFile service(m_pamFolder.filePath(QStringLiteral("quorvane-test")));
        QVERIFY(service.open(QIODevice::WriteOnly));
        service.write("auth required pam_exec.so quiet expose_authtok " + check.toUtf8() + "\n");
        service.close();
        m_authentication = std::make_unique<PasswordDeviceOwnerAuthentication>(std::make_unique<PamAuthenticator>(
            PamAuthenticator::Service{QStringLiteral("quorvane-test"), m_pamFolder.path()}));
        QVERIFY(m_authentication->canEvaluate());
        m_lock = std::make_unique<AppLock>(m_clock, *m_authentication);

        m_model = std::make_unique<PanelViewModel>(*m_clipStore, *m_coordinator, m_clock, *m_authentication);
        m_model->setLock(m_lock.get());
        m_model->startObserving();
        m_controller = std::make_unique<PanelController>(*m_model, m_clock, [] { return PanelPositionChoice::screenCenter; });
        // As the program wires it.
        m_controller->anotherApplicationActive = [this] { return m_windows->frontmostTarget().has_value(); };
        m_controller->isActiveWindow = [this](quint64 window) { return m_windows->isFrontmost({window, {}}); };
        m_controller->activate = [this](quint64 window) { m_windows->activate({window, {}}); };
        connect(m_coordinator.get(), &PasteCoordinator::activeWindowChanged, m_controller.get(),
                &PanelController::activeWindowChanged);

        m_settings = std::make_unique<SettingsStore>(std::make_unique<QSettings>(
            m_settingsFolder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        m_globalShortcut = std::make_unique<X11GlobalShortcut>();
        m_shortcut = std::make_unique<PanelShortcut>(*m_globalShortcut, m_settings->togglePanelShortcut());
        QVERIFY2(m_shortcut->problem().isEmpty(), qPrintable(m_shortcut->problem()));
        // Queued, as the program acts on it: never inside the key handler.
        connect(m_shortcut.get(), &PanelShortcut::activated, this, &tst_PanelEndToEnd::shortcutReleased,
                Qt::QueuedConnection);
        connect(m_controller.get(), &PanelController::focused, m_shortcut.get(), &PanelShortcut::releaseHeldKeys);
        connect(m_controller.get(), &PanelController::focusMissed, m_shortcut.get(), &PanelShortcut::releaseHeldKeys);
        m_onboardingAccess = std::make_shared<SystemPasteboardAccess>(
            QGuiApplication::clipboard(), SystemPasteboardAccess::ReadLimits{200ms, 1000ms, 1 << 20});
    }

    // Each test leaves the panel hidden and unlocked, the pointer off it and no
    // walkthrough, also when it failed half-way.
    void cleanup()
    {
        m_showLate = false;
        QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("mousemove"),
                         QStringLiteral("1"), QStringLiteral("1")}));
        if (m_onboarding && m_onboarding->model())
            m_onboarding->model()->skipAll();
        m_onboarding.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (QWidget *prompt = openPasswordDialog())
            prompt->close();
        QTRY_VERIFY(!m_lock->isAuthenticating());
        if (m_controller->isVisible())
            m_controller->hidePanel();
        m_lock->configure(false, RelockInterval::immediately);
    }

    void cleanupTestCase()
    {
        m_onboarding.reset();
        m_shortcut.reset();
        m_globalShortcut.reset();
        m_controller.reset();
        if (m_model)
            m_model->waitForBackgroundWork();
        m_model.reset();
        m_lock.reset();
        m_coordinator.reset();
        m_service.reset();
        m_capture.reset();
        m_clipStore.reset();
    }

    void aCopiedTextIsFoundAndPastedIntoTheWindowInFront()
    {
        const QString text = QStringLiteral("panel end to end 4711 \u00E9\u2713");
        QVERIFY(run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")}, text.toUtf8()));
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_model->recentItems().cbegin(), m_model->recentItems().cend(),
                                             [&](const ClipItem &item) { return item.title == text; }), 60000);

        QVERIFY(bringToFront(m_target.windowA));
        QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+v")}));
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->panel().isVisible(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->panel().isActiveWindow(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), &m_controller->view().searchRow().field(), 60000);

        QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                                QStringLiteral("4711")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->view().searchRow().field().text(), QStringLiteral("4711"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(m_model->items().size(), 1, 60000);
        QCOMPARE(m_model->items().first().title, text);

        QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel().isVisible(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(m_target.text('A'), text, 60000);
        QCOMPARE(m_target.text('B'), QString());
    }

    void keysTypedRightAfterTheShortcutGoToThePanel_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("showLate");
        QTest::newRow("digits") << QStringLiteral("4711") << false;
        // The shortcut's own key without its modifiers is a letter for the panel.
        QTest::newRow("the shortcut's letter first") << QStringLiteral("vault") << false;
        // However long the panel takes to show.
        QTest::newRow("digits, panel shown late") << QStringLiteral("4711") << true;
    }

    // Typing the query at once, without waiting for the panel to appear: every key after
    // the shortcut goes to the panel, none to the window that was in front.
    void keysTypedRightAfterTheShortcutGoToThePanel()
    {
        QFETCH(QString, query);
        QFETCH(bool, showLate);
        m_showLate = showLate;
        QVERIFY(bringToFront(m_target.windowA));
        const QString before = m_target.text('A');
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v"), QStringLiteral("type"),
                         QStringLiteral("--delay"), QStringLiteral("1"), query}));
        QTRY_VERIFY_WITH_TIMEOUT(hasFocus(&m_controller->panel()), 60000);
        const QLineEdit &field = m_controller->view().searchRow().field();
        QTRY_VERIFY2_WITH_TIMEOUT(field.text() == query,
                                  qPrintable(QStringLiteral("the panel has \"%1\", the window behind \"%2\"")
                                                 .arg(field.text(), m_target.text('A').mid(before.size()))), 60000);
        QVERIFY(m_controller->panel().isVisible());
        QCOMPARE(m_target.text('A'), before);
        // Left as a user leaves it, for the tests after this one.
        QVERIFY(bringToFront(m_target.windowB));
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel().isVisible(), 60000);
    }

    void anotherApplicationTakingTheFocusHidesThePanel()
    {
        QVERIFY(bringToFront(m_target.windowA));
        QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+v")}));
        QTRY_VERIFY_WITH_TIMEOUT(keyboardGoesTo(&m_controller->panel()), 60000);
        QVERIFY(bringToFront(m_target.windowB));
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel().isVisible(), 60000);
    }

    // With our own window in front (the settings, say) the paste goes to the window
    // the user worked in before it, not nowhere.
    void aPasteFromOverOurOwnWindowGoesToTheWindowBeforeIt()
    {
        const QString text = QStringLiteral("before our own window 5150");
        QVERIFY(copyAndCapture(text));
        const QString earlier = m_target.text('A');
        // The window before ours is known from the window manager's news of each change,
        // read when it comes: a user works in A a while before opening our window, so our
        // window shows only once the news of A was read (a busy machine can bring the two
        // changes in one go, which reads as our window alone).
        QObject listener;
        bool heardOfA = false;
        connect(m_coordinator.get(), &PasteCoordinator::activeWindowChanged, &listener,
                [&] { heardOfA = heardOfA || m_windows->isFrontmost({m_target.windowA, {}}); });
        QVERIFY(bringToFront(m_target.windowB));
        QVERIFY(bringToFront(m_target.windowA));
        QTRY_VERIFY_WITH_TIMEOUT(heardOfA, 60000);
        QWidget own;
        own.setWindowTitle(QStringLiteral("Quorvane Settings"));
        own.setGeometry(40, 40, 300, 200);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own, 60000));
        QVERIFY(bringToFront(own.winId()));

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")}));
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->panel().isVisible() && keyboardGoesTo(&m_controller->panel()), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), &m_controller->view().searchRow().field(), 60000);
        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("5150")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_model->items().size(), 1, 60000);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Return")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_target.text('A'), earlier + text, 60000);
        QVERIFY(m_notices.shown.isEmpty());
    }

    // Our own windows count as any other: Ctrl+comma on the panel opens the settings,
    // which take the focus, and the panel leaves the screen instead of floating over
    // them.
    void theSettingsTakingTheFocusHideThePanel()
    {
        UpdateController updater;
        SettingsContext context;
        context.store = m_settings.get();
        context.capture = m_capture.get();
        context.lock = m_lock.get();
        context.updater = &updater;
        context.loginItem = &m_loginItem;
        context.panelShortcut = m_shortcut.get();
        context.clock = &m_clock;
        context.clipStore = m_clipStore.get();
        context.accessibility = m_trust.get();
        context.applications = std::make_shared<FakeApplicationCatalog>();
        context.pasteboard = m_pasteboard.get();
        SettingsWindowController settings(context);

        QVERIFY(openPanelOver(m_target.windowA));
        const quint64 panel = m_controller->panel().winId();
        QVERIFY(isMapped(panel));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+comma")}));
        QTRY_VERIFY2_WITH_TIMEOUT(settings.window() && settings.window()->isVisible()
                                      && m_windows->isFrontmost({settings.window()->winId(), {}}),
                                  focusDescription().constData(), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(!m_controller->panel().isVisible(), focusDescription().constData(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!isMapped(panel) && !stacking().contains(panel), 60000);
        QVERIFY(m_windows->isFrontmost({settings.window()->winId(), {}}));
        QVERIFY(settings.window()->isVisible());
    }

    // A drag on a blank part of the panel hands the pointer to the window manager's
    // move grab, which takes the focus away for its duration: the panel moves with the
    // pointer and has the keyboard again afterwards. A click there (press and release
    // together, as a touchpad's tap sends them) or a press held still starts no move:
    // the panel stays put and the very next key is its own.
    void aBlankPartMovesThePanelOnlyWhenDragged_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("gesture");
        const QList<QString> parts{QStringLiteral("rail gap"), QStringLiteral("status line"),
                                   QStringLiteral("search icon"), QStringLiteral("before guard status"),
                                   QStringLiteral("preview header"), QStringLiteral("locked footer")};
        for (const QString &part : parts) {
            for (const QString &gesture : {QStringLiteral("clicked"), QStringLiteral("held"), QStringLiteral("dragged")})
                QTest::newRow(qPrintable(part + QStringLiteral(", ") + gesture)) << part << gesture;
        }
    }

    void aBlankPartMovesThePanelOnlyWhenDragged()
    {
        QFETCH(QString, part);
        QFETCH(QString, gesture);
        const bool locked = part == QStringLiteral("locked footer");
        m_lock->configure(locked, RelockInterval::immediately);
        QVERIFY(openPanelOver(m_target.windowA));
        QCOMPARE(m_controller->view().isShowingLocked(), locked);
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel().isFading(), 60000);

        PanelView &view = m_controller->view();
        const auto at = [](const QWidget &widget, QPoint local) { return widget.mapToGlobal(local); };
        QPoint point;
        if (part == QStringLiteral("rail gap")) {
            // The stretch between the type buttons and the guarded one at the bottom.
            const QList<QAbstractButton *> buttons = view.typeRail().findChildren<QAbstractButton *>();
            QVERIFY(buttons.size() >= 2);
            const QRect above = buttons.at(buttons.size() - 2)->geometry();
            const QRect below = buttons.last()->geometry();
            QVERIFY(below.top() - above.bottom() > 8);
            point = at(view.typeRail(), {view.typeRail().width() / 2, (above.bottom() + below.top()) / 2});
        }
        else if (part == QStringLiteral("status line"))
            point = at(view.statusLine(), {view.statusLine().width() / 2, view.statusLine().height() / 2});
        else if (part == QStringLiteral("search icon"))
            point = at(view.searchRow(), {view.searchRow().field().x() / 2, view.searchRow().height() / 2});
        else if (part == QStringLiteral("before guard status")) {
            const SearchRow &row = view.searchRow();
            point = at(row, {(row.field().geometry().right() + row.guardStatus().geometry().left()) / 2,
                             row.height() / 2});
        } else if (part == QStringLiteral("preview header"))
            point = at(view.previewArea(), {view.previewArea().width() / 2, 8});
        else
            point = at(view.lockedView(), {view.lockedView().width() / 2, view.lockedView().height() - 12});
        // Blank: nothing there takes the press itself.
        QWidget *under = QApplication::widgetAt(point);
        QVERIFY(under && under->window() == &m_controller->panel());
        QVERIFY2(!qobject_cast<QAbstractButton *>(under) && !qobject_cast<QLineEdit *>(under),
                 under->metaObject()->className());

        const QPoint before = m_controller->panel().pos();
        const QString x = QString::number(point.x()), y = QString::number(point.y());
        if (gesture == QStringLiteral("dragged")) {
            const QPoint drag(40, 30);
            QVERIFY(xdotool({QStringLiteral("mousemove"), x, y, QStringLiteral("mousedown"), QStringLiteral("1")}));
            QVERIFY(xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QString::number(drag.x()),
                             QString::number(drag.y())}));
            // The window manager's grab has begun when the panel lost the keyboard.
            QTRY_VERIFY_WITH_TIMEOUT(!hasFocus(&m_controller->panel()), 60000);
            QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
            // The window manager tells the new place when the move ends.
            QTRY_COMPARE_WITH_TIMEOUT(m_controller->panel().pos(), before + drag, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(hasFocus(&m_controller->panel()), 60000);
            QVERIFY(m_controller->panel().isVisible());
            // Another application taking the focus still hides it.
            QVERIFY(bringToFront(m_target.windowB));
            QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel().isVisible(), 60000);
            return;
        }

        if (gesture == QStringLiteral("clicked")) {
            QVERIFY(xdotool({QStringLiteral("mousemove"), x, y, QStringLiteral("click"), QStringLiteral("1")}));
        } else {
            // The press itself, not a wait: a finger resting on the button.
            QVERIFY(xdotool({QStringLiteral("mousemove"), x, y, QStringLiteral("mousedown"), QStringLiteral("1"),
                             QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mouseup"),
                             QStringLiteral("1")}));
        }
        // The pointer goes on with no button held; a move left running would take the panel along.
        QVERIFY(xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("60"),
                         QStringLiteral("45")}));
        if (locked) {
            // The first Return asks for the password.
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
            QTRY_VERIFY_WITH_TIMEOUT(openPasswordDialog() != nullptr, 60000);
        } else {
            // The first Escape hides the panel.
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
            QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel().isVisible(), 60000);
        }
        QCOMPARE(m_controller->panel().pos(), before);
    }

    // While the walkthrough is shown the shortcut is its own on every step, with its
    // own "Skip onboarding?" alert open too: it is recorded as tried and the panel stays
    // shut, also when another application has the focus. Once it ended the panel has it.
    void theShortcutGoesToTheShownWalkthroughOnEveryStep_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("askingToSkip");
        QTest::newRow("welcome") << Step::welcome << false;
        QTest::newRow("clipboard") << Step::clipboard << false;
        QTest::newRow("accessibility") << Step::accessibility << false;
        QTest::newRow("demo") << Step::demo << false;
        QTest::newRow("shortcut") << Step::shortcut << false;
        QTest::newRow("welcome, skip alert") << Step::welcome << true;
        QTest::newRow("shortcut, skip alert") << Step::shortcut << true;
    }

    void theShortcutGoesToTheShownWalkthroughOnEveryStep()
    {
        QFETCH(Step, step);
        QFETCH(bool, askingToSkip);
        m_onboarding = std::make_unique<OnboardingCoordinator>(OnboardingCoordinator::Services{
            {m_onboardingAccess, *m_pasteboard, *m_trust, m_clock},
            *m_settings,
            nullptr,
            {m_shortcut.get(), &m_loginItem}});
        m_onboarding->show();
        OnboardingModel &model = *m_onboarding->model();
        model.setStep(step);
        QWidget *window = m_onboarding->controller()->window();
        QVERIFY(bringToFront(window->winId()));
        QTRY_VERIFY_WITH_TIMEOUT(hasFocus(window), 60000);
        if (askingToSkip) {
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
            QTRY_VERIFY_WITH_TIMEOUT(model.askingToSkip(), 60000);
            QMessageBox *alert = window->findChild<QMessageBox *>();
            QVERIFY(alert);
            QTRY_VERIFY_WITH_TIMEOUT(alert->isVisible() && hasFocus(alert) && m_windows->isFrontmost({alert->winId(), {}}),
                                     60000);
        }

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")}));
        QTRY_VERIFY_WITH_TIMEOUT(model.shortcutFired() || m_controller->panel().isVisible(), 60000);
        QVERIFY(model.shortcutFired());
        QVERIFY(!m_controller->panel().isVisible());
        QCOMPARE(model.askingToSkip(), askingToSkip);

        // Left behind another application's window, as when the user went to look
        // something up.
        model.setShortcutFired(false);
        QVERIFY(bringToFront(m_target.windowA));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")}));
        QTRY_VERIFY_WITH_TIMEOUT(model.shortcutFired() || m_controller->panel().isVisible(), 60000);
        QVERIFY(model.shortcutFired());
        QVERIFY(!m_controller->panel().isVisible());
        QVERIFY(window->isVisible());

        model.skipAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(openPanelOver(m_target.windowA));
    }

    // The password prompt belongs to the panel: modal to it and kept above it, so a
    // click on the panel leaves the typing with the prompt; a second unlock request
    // while it is open brings it back to the front.
    void thePasswordPromptStaysAboveThePanelAndTakesTheTyping()
    {
        m_lock->configure(true, RelockInterval::immediately);
        QVERIFY(openPanelOver(m_target.windowA));
        QVERIFY(m_controller->view().isShowingLocked());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QTRY_VERIFY2_WITH_TIMEOUT(openPasswordDialog() && keyboardGoesTo(openPasswordDialog()),
                                  focusDescription().constData(), 60000);
        PasswordDialog *dialog = openPasswordDialog();
        QCOMPARE(dialog->windowHandle()->transientParent(), m_controller->panel().windowHandle());
        QVERIFY(dialog->windowModality() != Qt::NonModal);

        // A click on the panel's locked screen, beside the prompt.
        const LockedPanelView &locked = m_controller->view().lockedView();
        QRect prompt = dialog->frameGeometry();
        QPoint beside = locked.mapToGlobal(QPoint(30, 30));
        if (prompt.contains(beside))
            beside = locked.mapToGlobal(QPoint(locked.width() - 30, 30));
        QSignalSpy focusChanges(qApp, &QGuiApplication::focusWindowChanged);
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(beside.x()), QString::number(beside.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
        // The click hands the focus to the panel for a moment; the prompt takes it back.
        QTRY_VERIFY2_WITH_TIMEOUT(!focusChanges.isEmpty() && keyboardGoesTo(dialog), focusDescription().constData(),
                                  60000);
        const quint64 panelWindow = m_controller->panel().winId();
        QTRY_VERIFY_WITH_TIMEOUT(stacking().indexOf(dialog->winId()) > stacking().indexOf(panelWindow), 60000);
        QVERIFY(stacking().contains(panelWindow));
        QVERIFY(m_lock->isLocked());

        // Another window takes the focus; asking to unlock again brings the prompt back.
        QVERIFY(bringToFront(m_target.windowB));
        QVERIFY(m_controller->panel().isVisible());
        m_lock->requestUnlock();
        QTRY_VERIFY2_WITH_TIMEOUT(keyboardGoesTo(dialog), focusDescription().constData(), 60000);
        QCOMPARE(openPasswordDialog(), dialog);

        QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                         QString::fromUtf8(accountPassword)}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QTRY_VERIFY2_WITH_TIMEOUT(!m_lock->isLocked(),
                                  (focusDescription() + "; typed into the other window: \""
                                   + m_target.text('B').toUtf8() + '"').constData(), 60000);
        QVERIFY(!openPasswordDialog());
    }

    // The prompt goes with the panel: the shortcut that hides the panel calls the
    // unlock off, and the next show asks afresh.
    void thePasswordPromptGoesWithThePanel()
    {
        m_lock->configure(true, RelockInterval::immediately);
        QVERIFY(openPanelOver(m_target.windowA));
        QVERIFY(m_controller->view().isShowingLocked());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QTRY_VERIFY2_WITH_TIMEOUT(openPasswordDialog() && keyboardGoesTo(openPasswordDialog()),
                                  focusDescription().constData(), 60000);
        const quint64 prompt = openPasswordDialog()->winId();

        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+v")}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel().isVisible(), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(!openPasswordDialog() && !isMapped(prompt), focusDescription().constData(), 60000);
        QTRY_VERIFY(!m_lock->isAuthenticating());
        QVERIFY(m_lock->isLocked());

        QVERIFY(openPanelOver(m_target.windowA));
        QVERIFY(m_controller->view().isShowingLocked());
        QCOMPARE(m_lock->failureMessage(), std::nullopt);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QTRY_VERIFY2_WITH_TIMEOUT(openPasswordDialog() && keyboardGoesTo(openPasswordDialog()),
                                  focusDescription().constData(), 60000);
    }
};

QTEST_MAIN(tst_PanelEndToEnd)
#include "tst_PanelEndToEnd.moc"
