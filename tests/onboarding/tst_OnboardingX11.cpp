// The walkthrough on the real X server: the demonstration's copy is on the clipboard
// with our marker and gone after the countdown, a copy of the user's survives it, the
// key's text never reaches PRIMARY, the shortcut step sees a real key press, and under
// a window manager the window opens centred, frame and all, and nothing in it moves
// when "It works." appears.
#include "EventWaits.h"
#include "FakeAccessibilityTrust.h"
#include "FakeClock.h"
#include "FakeLoginItem.h"
#include "WindowManagerProcess.h"

#include "onboarding/DemoStep.h"
#include "onboarding/OnboardingCoordinator.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "onboarding/SampleKeyText.h"
#include "onboarding/ShortcutStep.h"
#include "design/TealToggle.h"
#include "linux/SystemPasteboardAccess.h"
#include "linux/SystemPasteboardWriter.h"
#include "linux/X11GlobalShortcut.h"
#include "shortcut/PanelShortcut.h"
#include "preferences/SettingsStore.h"

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QWindow>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using namespace std::chrono_literals;
using Step = OnboardingModel::Step;

namespace {

// Runs a tool while our event loop keeps serving the selections we own.
QByteArray run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
        return "(timed out)";
    return process.readAllStandardOutput();
}

QByteArray readSelection(const char *selection, const char *target = "UTF8_STRING")
{
    return run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QLatin1String(selection),
                                         QStringLiteral("-t"), QLatin1String(target)});
}

// Another client takes the selection with `text` (xclip serves it in the background).
void ownSelection(const char *selection, const QByteArray &text)
{
    run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QLatin1String(selection)}, text);
}

// The window's frame on the screen as the X server has it: the client window's place
// and size (xwininfo) grown by the frame's extents (xprop), or an empty rectangle
// until the window manager has framed it.
QRect frameOnScreen(WId window)
{
    const QString id = QString::number(window);
    const QString info = QString::fromUtf8(run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}));
    const QString extents =
        QString::fromUtf8(run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")}));
    const auto number = [&](const QString &label) {
        const QRegularExpressionMatch match = QRegularExpression(label + QStringLiteral(":\\s*(-?\\d+)")).match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    const QRegularExpressionMatch sides =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
    if (!sides.hasMatch() || !info.contains(QStringLiteral("IsViewable")))
        return {};
    const int left = sides.captured(1).toInt(), right = sides.captured(2).toInt();
    const int top = sides.captured(3).toInt(), bottom = sides.captured(4).toInt();
    return QRect(number(QStringLiteral("Absolute upper-left X")) - left, number(QStringLiteral("Absolute upper-left Y")) - top,
                 number(QStringLiteral("Width")) + left + right, number(QStringLiteral("Height")) + top + bottom);
}

// Asks the window manager to put `window` full screen from a connection of its own,
// as a pager or a key binding of the desktop does.
bool requestFullScreen(WId window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = atom("_NET_WM_STATE");
    event.data.data32[0] = 1; // add
    event.data.data32[1] = atom("_NET_WM_STATE_FULLSCREEN");
    event.data.data32[3] = 2; // from a pager
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return true;
}

struct RealClipboard {
    FakeClock clock;
    FakeAccessibilityTrust trust;
    // Short waits, as the program gives the walkthrough.
    std::shared_ptr<SystemPasteboardAccess> access =
        std::make_shared<SystemPasteboardAccess>(QGuiApplication::clipboard(), SystemPasteboardAccess::ReadLimits{200ms, 1000ms, 1 << 20});
    SystemPasteboardWriter writer{QGuiApplication::clipboard()};

    OnboardingModel::Services services() { return {access, writer, trust, clock}; }

    // Waits until our count has seen the change `before` was taken ahead of.
    bool changedSince(qint64 before)
    {
        return QTest::qWaitFor([&] { return access->changeCount() > before; }, 60000);
    }
};

} // namespace

class tst_OnboardingX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs the X server");
    }

    void theDemoKeyIsCopiedWithOurMarkerAndTakenOffAgain()
    {
        RealClipboard c;
        ownSelection("clipboard", "earlier");
        QVERIFY(c.changedSince(0));
        OnboardingModel model(Step::demo, c.services());
        const qint64 before = c.access->changeCount();
        model.copyDemoKey();
        QVERIFY(c.changedSince(before));

        QCOMPARE(readSelection("clipboard"), OnboardingModel::sampleKey().toUtf8());
        const QByteArray targets = readSelection("clipboard", "TARGETS");
        QVERIFY2(targets.contains("application/x-quorvane-internal"), targets.constData());

        c.clock.advance(400ms);
        QTRY_VERIFY(model.demoPhase().isRunning());
        QCOMPARE(model.demoRuleName(), QStringLiteral("Anthropic API Key"));
        c.clock.advance(10s);
        QVERIFY(model.demoPhase().isDestroyed());
        QTRY_VERIFY(!model.isReadingClipboard());
        QVERIFY(readSelection("clipboard") != OnboardingModel::sampleKey().toUtf8());
        QVERIFY(!readSelection("clipboard", "TARGETS").contains("application/x-quorvane-internal"));
    }

    void aCopyOfTheUsersDuringTheCountdownSurvives()
    {
        RealClipboard c;
        OnboardingModel model(Step::demo, c.services());
        qint64 before = c.access->changeCount();
        model.copyDemoKey();
        QVERIFY(c.changedSince(before));
        c.clock.advance(400ms);
        QTRY_VERIFY(model.demoPhase().isRunning());

        before = c.access->changeCount();
        ownSelection("clipboard", "the user's own copy");
        QVERIFY(c.changedSince(before));
        c.clock.advance(10s);
        QVERIFY(model.demoPhase().isDestroyed());
        QTRY_VERIFY(!model.isReadingClipboard());
        QCOMPARE(readSelection("clipboard"), QByteArray("the user's own copy"));
    }

    void selectingTheKeyLeavesPrimaryAlone()
    {
        RealClipboard c;
        ownSelection("primary", "primary before");
        OnboardingModel model(Step::demo, c.services());
        OnboardingView view(model, {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 60000));
        SampleKeyText *key = view.findChild<DemoStep *>()->keyText();
        QTest::mousePress(key, Qt::LeftButton, {}, QPoint(12, 12));
        QTest::mouseMove(key, QPoint(key->width() - 12, key->height() - 12));
        QTest::mouseRelease(key, Qt::LeftButton, {}, QPoint(key->width() - 12, key->height() - 12));
        QTest::mouseDClick(key, Qt::LeftButton, {}, QPoint(20, 12));
        QVERIFY(key->isSelected());
        QTest::keyClick(key, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(model.demoCopied());
        QCOMPARE(readSelection("primary"), QByteArray("primary before"));
        model.skipStep();
    }

    // xdotool presses the shortcut as a user would; the walkthrough takes it on every
    // step while its window is shown, and the panel gets it once it is gone.
    // A window manager frames the window with a title bar: the frame, not the window
    // inside it, is centred on the screen, and it stays where it opened.
    void theWindowOpensCentredAndStaysPut()
    {
        WindowManagerProcess windowManager;
        QVERIFY2(windowManager.ensureRunning(), "openbox is needed for this test");
        RealClipboard c;
        FakeLoginItem loginItem;
        OnboardingModel model(Step::shortcut, c.services());
        OnboardingWindowController controller(model, {nullptr, &loginItem});
        controller.show();
        OnboardingWindow *window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window, 60000));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QRect frame;
        const auto centred = [&] {
            frame = frameOnScreen(window->winId());
            return frame.isValid() && frame.height() > 480 && std::abs(frame.center().x() - area.center().x()) <= 1
                && std::abs(frame.center().y() - area.center().y()) <= 1;
        };
        QVERIFY2(QTest::qWaitFor(centred, 60000),
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4 in %5,%6 %7x%8")
                                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                                .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));

        // "It works." takes a line kept for it: the toggle below stays under the pointer.
        auto *step = qobject_cast<ShortcutStep *>(controller.view()->stepView());
        QVERIFY(step);
        const QPoint toggle = step->launchAtLoginToggle()->mapToGlobal(QPoint(0, 0));
        model.setShortcutFired(true);
        QCOMPARE(step->confirmation(), QStringLiteral("It works."));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(step->launchAtLoginToggle()->mapToGlobal(QPoint(0, 0)), toggle);
        QCOMPARE(frameOnScreen(window->winId()), frame);
    }

    // The walkthrough offers only its close button: its hints ask for no minimise or
    // maximise button, and a window manager that offers them anyway (openbox keeps the
    // minimise button whatever a window asks, and lets any window go full screen) gets
    // the window back as it was.
    void theWindowCannotBeMinimisedOrZoomed_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("minimise") << false;
        QTest::newRow("full screen") << true;
    }

    void theWindowCannotBeMinimisedOrZoomed()
    {
        QFETCH(bool, fullScreen);
        WindowManagerProcess windowManager;
        QVERIFY2(windowManager.ensureRunning(), "openbox is needed for this test");
        RealClipboard c;
        FakeLoginItem loginItem;
        OnboardingModel model(Step::welcome, c.services());
        OnboardingWindowController controller(model, {nullptr, &loginItem});
        controller.show();
        OnboardingWindow *window = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(window, 60000));
        const QString id = QString::number(window->winId());
        QTRY_VERIFY_WITH_TIMEOUT(frameOnScreen(window->winId()).isValid(), 60000);

        // _MOTIF_WM_HINTS: flags, functions, decorations. Minimise and maximise are
        // neither functions (8, 16) nor buttons (32, 64); closing is a function (32).
        const QString hints = QString::fromUtf8(run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_MOTIF_WM_HINTS")}));
        const QRegularExpressionMatch motif =
            QRegularExpression(QStringLiteral("= (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)")).match(hints);
        QVERIFY2(motif.hasMatch(), qPrintable(hints));
        const uint flags = motif.captured(1).toUInt(nullptr, 16);
        const uint functions = motif.captured(2).toUInt(nullptr, 16);
        const uint decorations = motif.captured(3).toUInt(nullptr, 16);
        QCOMPARE(flags & 3u, 3u);
        QCOMPARE(functions & (8u | 16u), 0u);
        QCOMPARE(functions & 32u, 32u);
        QCOMPARE(decorations & (32u | 64u), 0u);

        QSignalSpy changes(window->windowHandle(), &QWindow::windowStateChanged);
        if (fullScreen)
            QVERIFY(requestFullScreen(window->winId()));
        else
            run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), id});
        const auto asOpened = [&] {
            const QString state = QString::fromUtf8(run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")}));
            const QRect frame = frameOnScreen(window->winId());
            return window->isVisible() && window->windowState() == Qt::WindowNoState && frame.isValid()
                && window->geometry().size() == QSize(640, 480) && !state.contains(QStringLiteral("HIDDEN"))
                && !state.contains(QStringLiteral("FULLSCREEN")) && !state.contains(QStringLiteral("MAXIMIZED"));
        };
        // The window manager's answer first, then the window as it opened.
        QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty(), 60000);
        QVERIFY2(QTest::qWaitFor(asOpened, 60000),
                 qPrintable(QStringLiteral("state %1, %2").arg(int(window->windowState())).arg(QString::fromUtf8(
                     run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")})))));
    }

    void theShortcutStepSeesARealPress()
    {
        RealClipboard c;
        QTemporaryDir folder;
        SettingsStore settings(std::make_unique<QSettings>(folder.filePath(QStringLiteral("s.conf")),
                                                           QSettings::IniFormat));
        X11GlobalShortcut globalShortcut;
        PanelShortcut panelShortcut(globalShortcut, settings.togglePanelShortcut());
        QVERIFY2(panelShortcut.problem().isEmpty(), qPrintable(panelShortcut.problem()));
        FakeLoginItem loginItem;
        OnboardingCoordinator coordinator({c.services(), settings, nullptr, {&panelShortcut, &loginItem}});
        int panelToggles = 0;
        // As the program does; the panel stands in as a count, so the keys go at once.
        connect(&panelShortcut, &PanelShortcut::activated, this, [&] {
            if (!coordinator.handleShortcut())
                ++panelToggles;
            panelShortcut.releaseHeldKeys();
        });

        coordinator.show();
        QVERIFY(QTest::qWaitForWindowActive(coordinator.controller()->window(), 60000));
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+v")});
        QTRY_VERIFY(coordinator.model()->shortcutFired()); // before its step too
        QCOMPARE(panelToggles, 0);

        coordinator.model()->setStep(Step::shortcut);
        coordinator.model()->setShortcutFired(false);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+v")});
        QTRY_VERIFY(coordinator.model()->shortcutFired());
        QCOMPARE(panelToggles, 0);

        coordinator.model()->skipAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+shift+v")});
        QTRY_COMPARE(panelToggles, 1);
    }
};

QTEST_MAIN(tst_OnboardingX11)
#include "tst_OnboardingX11.moc"
