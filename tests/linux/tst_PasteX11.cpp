// Pastes for real: a second application's text field receives the clip through the
// clipboard and an XTest keystroke, under a real window manager.
#include "capture/ClipCaptureService.h"
#include "capture/PasteboardMarker.h"
#include "guard/GuardSettings.h"
#include "paste/PasteCoordinator.h"
#include "paste/PasteService.h"
#include "platform/linux/SystemClock.h"
#include "platform/linux/SystemPasteboardAccess.h"
#include "platform/linux/SystemPasteboardWriter.h"
#include "platform/linux/X11AccessibilityTrust.h"
#include "platform/linux/X11Keystrokes.h"
#include "platform/linux/X11TargetWindows.h"
#include "storage/ClipRepository.h"

#include "FakeNotices.h"
#include "TemporaryClipStore.h"
#include "WindowManagerProcess.h"

#include <QGuiApplication>
#include <QProcess>
#include <QWindow>
#include <QtTest>

#include <memory>

#include <xcb/xcb.h>

using namespace std::chrono_literals;

namespace {

// The paste-target helper, with the latest text of each of its fields.
class PasteTargetProcess
{
public:
    ~PasteTargetProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool start()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUORVANE_PASTE_TARGET));
        if (!m_process.waitForStarted(10000))
            return false;
        return QTest::qWaitFor([this] { return readLines(), windowA != 0; }, 20000);
    }

    // Sends a command and waits for its answer.
    bool command(const QByteArray &command)
    {
        m_process.write(command + '\n');
        return QTest::qWaitFor([&] { return readLines(), m_done.contains(command); }, 10000);
    }

    QString text(char field)
    {
        readLines();
        return m_texts.value(field);
    }

    quint64 windowA = 0;
    quint64 windowB = 0;

private:
    void readLines()
    {
        while (m_process.canReadLine()) {
            const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
            if (words.first() == "ready" && words.size() == 3) {
                windowA = words.at(1).toULongLong();
                windowB = words.at(2).toULongLong();
            } else if (words.first() == "text" && words.size() >= 2) {
                m_texts.insert(words.at(1).at(0), QString::fromUtf8(QByteArray::fromHex(words.value(2))));
            } else if (words.first() == "done") {
                m_done.append(words.mid(1).join(' '));
            }
        }
    }

    QProcess m_process;
    QHash<char, QString> m_texts;
    QList<QByteArray> m_done;
};

} // namespace

class tst_PasteX11 : public QObject
{
    Q_OBJECT

private:
    WindowManagerProcess m_windowManager;
    std::unique_ptr<PasteTargetProcess> m_target;
    std::unique_ptr<TemporaryClipStore> m_store;
    std::unique_ptr<SystemPasteboardWriter> m_pasteboard;
    std::unique_ptr<X11AccessibilityTrust> m_trust;
    std::unique_ptr<X11TargetWindows> m_windows;
    std::unique_ptr<X11Keystrokes> m_keystrokes;
    SystemClock m_clock;
    std::unique_ptr<PasteService> m_service;
    FakeNotices m_notices;
    std::unique_ptr<PasteCoordinator> m_coordinator;

    // Asks the window manager, as our paste does, until the window is the active one.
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

    ClipRecord textClip(const QString &text, bool sensitive = false)
    {
        ClipRecord record;
        record.kind = QStringLiteral("text");
        record.text = text;
        record.sensitive = sensitive;
        return record;
    }

    std::optional<PasteOutcome> pasteAndWait(const ClipRecord &record, const std::optional<PasteTarget> &target)
    {
        std::optional<PasteOutcome> outcome;
        m_service->paste(record, false, target, {}, [&](PasteOutcome o) { outcome = o; });
        // The waits add up to well under a second; leave room for a loaded machine.
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 10000))
            return std::nullopt;
        return outcome;
    }

    // Reads the clipboard as another application does.
    QByteArray readClipboard(const QString &target)
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard"), QStringLiteral("-t"), target});
        // Our event loop must run meanwhile: this process serves the clipboard.
        if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000))
            return "(xclip timed out)";
        return xclip.readAllStandardOutput();
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs an X11 display");
        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test");
        m_target = std::make_unique<PasteTargetProcess>();
        QVERIFY(m_target->start());

        m_store = std::make_unique<TemporaryClipStore>();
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
    }

    void cleanupTestCase()
    {
        m_coordinator.reset();
        m_service.reset();
        m_target.reset();
    }

    void theClipArrivesInTheTargetField()
    {
        QVERIFY(bringToFront(m_target->windowA));
        m_coordinator->captureTarget();
        QVERIFY(m_coordinator->target());
        QCOMPARE(m_coordinator->target()->window, m_target->windowA);

        // Meanwhile our panel, or anything else, took the focus.
        QVERIFY(bringToFront(m_target->windowB));
        const QString text = QStringLiteral("pasted through XTest \u00E9\u20AC \u2713");
        QCOMPARE(pasteAndWait(textClip(text), m_coordinator->target()), std::optional(PasteOutcome::pasted));
        QTRY_COMPARE_WITH_TIMEOUT(m_target->text('A'), text, 10000);
        QVERIFY(m_target->command("report"));
        QCOMPARE(m_target->text('B'), QString());
    }

    void ourOwnWindowIsNoTarget()
    {
        QWindow own;
        own.setGeometry(100, 300, 200, 100);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own));
        QVERIFY(bringToFront(own.winId()));
        QCOMPARE(m_windows->frontmostTarget(), std::optional<PasteTarget>());
    }

    void aWindowWithoutAProcessIdIsATarget()
    {
        // As Tk and other toolkits leave it: no _NET_WM_PID, so the lookups of that
        // property come back empty.
        std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                               &xcb_disconnect);
        QVERIFY(!xcb_connection_has_error(connection.get()));
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
        const xcb_window_t window = xcb_generate_id(connection.get());
        xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, window, screen->root, 120, 320, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const QByteArray title = "no process id";
        xcb_change_property(connection.get(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            title.size(), title.constData());
        xcb_map_window(connection.get(), window);
        xcb_flush(connection.get());

        QVERIFY(bringToFront(window));
        const std::optional<PasteTarget> target = m_windows->frontmostTarget();
        QVERIFY(target);
        QCOMPARE(target->window, quint64(window));
        xcb_destroy_window(connection.get(), window);
        xcb_flush(connection.get());
    }

    void aTargetThatCannotComeToTheFrontGetsNothing()
    {
        QVERIFY(bringToFront(m_target->windowA));
        const std::optional<PasteTarget> target = m_windows->frontmostTarget();
        QVERIFY(target);
        QVERIFY(m_target->command("nofocus A"));
        QVERIFY(bringToFront(m_target->windowB));
        QVERIFY(m_target->command("report"));
        const QString beforeA = m_target->text('A');

        QCOMPARE(pasteAndWait(textClip(QStringLiteral("must not be typed")), target),
                 std::optional(PasteOutcome::copiedOnly));
        // A keystroke would have gone to B, the window in front.
        QVERIFY(m_target->command("report"));
        QCOMPARE(m_target->text('B'), QString());
        QCOMPARE(m_target->text('A'), beforeA);
    }

    void aTargetThatIsGoneGetsNothing()
    {
        QVERIFY(bringToFront(m_target->windowB));
        const std::optional<PasteTarget> target = m_windows->frontmostTarget();
        QVERIFY(target);
        QVERIFY(m_target->command("close B"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_windows->exists(*target), 10000);
        QCOMPARE(pasteAndWait(textClip(QStringLiteral("nobody")), target), std::optional(PasteOutcome::copiedOnly));
    }

    void aSensitivePasteIsHintedAndNotCaptured()
    {
        auto access = std::make_shared<SystemPasteboardAccess>(QGuiApplication::clipboard());
        ClipCaptureService capture(m_store->database(), GuardSettings::defaults(), access, 500ms, 5000ms,
                                   [] { return std::optional<QString>(); }, m_clock);
        const qint64 before = access->changeCount();
        const ClipRecord secret = textClip(QStringLiteral("correct horse battery staple"), true);
        QVERIFY(m_service->write(secret, false));
        QTRY_VERIFY(access->changeCount() > before);

        // Other applications see the password managers' hint beside our own marker.
        const QList<QByteArray> targets = readClipboard(QStringLiteral("TARGETS")).split('\n');
        QVERIFY(targets.contains("x-kde-passwordManagerHint"));
        QVERIFY(targets.contains("application/x-quorvane-internal"));
        QCOMPARE(readClipboard(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        QCOMPARE(readClipboard(QStringLiteral("UTF8_STRING")), secret.text->toUtf8());

        const QStringList types = access->types();
        QVERIFY(types.contains(PasteboardMarker::concealed));
        QVERIFY(types.contains(PasteboardMarker::internal));
        capture.monitor().poll();
        QVERIFY(QTest::qWaitFor([&] { return capture.isIdle(); }, 60000));
        QCOMPARE(ClipRepository(m_store->database()).count(), 0);
    }
};

QTEST_MAIN(tst_PasteX11)
#include "tst_PasteX11.moc"
