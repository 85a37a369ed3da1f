// The whole road under a real X server and window manager: a text copied by another
// program is captured, the global shortcut opens the panel, a typed query finds the
// clip, Ctrl+Return pastes it, and it arrives in the field of the window that was in
// front when the panel opened.
#include "capture/ClipCaptureService.h"
#include "guard/GuardSettings.h"
#include "panel/ClipPanel.h"
#include "panel/PanelController.h"
#include "panel/PanelView.h"
#include "panel/PanelViewModel.h"
#include "panel/SearchRow.h"
#include "paste/PasteCoordinator.h"
#include "paste/PasteService.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/SystemPasteboardAccess.h"
#include "platform/linux/SystemPasteboardWriter.h"
#include "platform/linux/X11AccessibilityTrust.h"
#include "platform/linux/X11GlobalShortcut.h"
#include "platform/linux/X11Keystrokes.h"
#include "platform/linux/X11TargetWindows.h"
#include "shell/PanelShortcut.h"
#include "shell/SettingsStore.h"
#include "storage/ClipStore.h"

#include "FakeDeviceOwnerAuthentication.h"
#include "FakeNotices.h"
#include "PasteTargetProcess.h"
#include "TemporaryClipStore.h"
#include "TestServices.h"
#include "WindowManagerProcess.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

bool run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return false;
    if (!input.isEmpty()) {
        process.write(input);
        process.closeWriteChannel();
    }
    // Our event loop must keep running: this process serves the clipboard and the panel.
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000)
        && process.exitCode() == 0;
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
    FakeDeviceOwnerAuthentication m_authentication;
    std::unique_ptr<PanelViewModel> m_model;
    std::unique_ptr<PanelController> m_controller;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<X11GlobalShortcut> m_globalShortcut;
    std::unique_ptr<PanelShortcut> m_shortcut;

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
        m_capture = std::make_unique<ClipCaptureService>(m_store->database(), GuardSettings::defaults(), m_access,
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
        m_coordinator = std::make_unique<PasteCoordinator>(*m_service, ClipRepository(m_store->database()),
                                                           *m_windows, m_notices, m_clock);
        QVERIFY(m_service->isTrusted());

        m_model = std::make_unique<PanelViewModel>(*m_clipStore, *m_coordinator, m_clock, m_authentication);
        m_model->startObserving();
        m_controller = std::make_unique<PanelController>(*m_model, m_clock, [] { return PanelPositionChoice::screenCenter; });

        m_settings = std::make_unique<SettingsStore>(std::make_unique<QSettings>(
            m_settingsFolder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
        m_globalShortcut = std::make_unique<X11GlobalShortcut>();
        m_shortcut = std::make_unique<PanelShortcut>(*m_globalShortcut, *m_settings);
        QVERIFY2(m_shortcut->problem().isEmpty(), qPrintable(m_shortcut->problem()));
        connect(m_shortcut.get(), &PanelShortcut::activated, m_controller.get(), &PanelController::togglePanel);
    }

    void cleanupTestCase()
    {
        m_shortcut.reset();
        m_globalShortcut.reset();
        m_controller.reset();
        if (m_model)
            m_model->waitForBackgroundWork();
        m_model.reset();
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
                                             [&](const ClipItem &item) { return item.title == text; }),
                                 15000);

        QVERIFY(bringToFront(m_target.windowA));
        QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+v")}));
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->panel().isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->panel().isActiveWindow(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), &m_controller->view().searchRow().field(), 10000);

        QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                                QStringLiteral("4711")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->view().searchRow().field().text(), QStringLiteral("4711"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_model->items().size(), 1, 10000);
        QCOMPARE(m_model->items().first().title, text);

        QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel().isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_target.text('A'), text, 15000);
        QCOMPARE(m_target.text('B'), QString());
    }

    void anotherApplicationTakingTheFocusHidesThePanel()
    {
        QVERIFY(bringToFront(m_target.windowA));
        QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+v")}));
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->panel().isActiveWindow(), 10000);
        QVERIFY(bringToFront(m_target.windowB));
        QTRY_VERIFY_WITH_TIMEOUT(!m_controller->panel().isVisible(), 10000);
    }
};

QTEST_MAIN(tst_PanelEndToEnd)
#include "tst_PanelEndToEnd.moc"
