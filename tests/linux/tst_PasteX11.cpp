// Pastes for real: a second application's text field, and terminals, receive the clip
// through the clipboard (or PRIMARY) and an XTest keystroke, under a real window manager.
#include "capture/ClipCaptureService.h"
#include "capture/PasteboardMarker.h"
#include "guard/GuardSettings.h"
#include "paste/PasteCoordinator.h"
#include "paste/PasteService.h"
#include "linux/SystemPasteboardAccess.h"
#include "linux/SystemPasteboardWriter.h"
#include "linux/X11AccessibilityTrust.h"
#include "linux/X11Keystrokes.h"
#include "linux/X11TargetWindows.h"
#include "storage/ClipRepository.h"
#include "storage/GuardLogRepository.h"

#include "FakeClock.h"
#include "FakeNotices.h"
#include "PasteTargetProcess.h"
#include "TemporaryClipStore.h"
#include "store/ClipStore.h"
#include "WindowManagerProcess.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

#include <xcb/xcb.h>

using namespace std::chrono_literals;

namespace {

// A terminal whose shell appends everything typed to a file, character by character.
class TerminalProcess
{
public:
    // Kills the terminal, since its `cat` would go on waiting for input, and waits for it to end
    // before the folder it writes to is deleted.
    ~TerminalProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // `command` runs the shell line given as its last arguments, or as one string in
    // place of a "{}" (terminals that take the command as one).
    bool start(const QStringList &command)
    {
        m_output = m_folder.filePath(QStringLiteral("typed"));
        const QString ready = m_folder.filePath(QStringLiteral("ready"));
        // Without -icanon the terminal would hold the text back until a newline, and the pasted
        // clips have none. The `ready` file is made only after stty has run, so its presence means
        // that input will be recorded unbuffered. `exec` lets cat take the shell's place.
        const QString shell = QStringLiteral("stty -icanon -echo; : > '%1'; exec cat >> '%2'").arg(ready, m_output);
        QStringList arguments = command.mid(1);
        // Terminals that want the command as a single string mark the place with "{}". The shell
        // line uses single quotes inside, so it can be wrapped in double quotes here.
        const qsizetype slot = arguments.indexOf(QStringLiteral("{}"));
        if (slot >= 0)
            arguments[slot] = QStringLiteral("sh -c \"%1\"").arg(shell);
        else
            arguments << QStringLiteral("sh") << QStringLiteral("-c") << shell;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(command.first(), arguments);
        if (!m_process.waitForStarted(60000))
            return false;
        // Starting the process is not enough: the shell must be reading and the window visible.
        // The window is searched for only once `ready` exists, and its id is kept for the caller;
        // 0 means not found yet, so the search is repeated.
        return QTest::qWaitFor([&] { return QFile::exists(ready) && (window = findWindow()) != 0; }, 120000);
    }

    // Gives an empty result while the file cannot be opened, so a caller can simply poll it.
    QByteArray typed() const
    {
        QFile file(m_output);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    quint64 window = 0;

private:
    // Finds the window by the id of the process started here. A terminal that hands its window to
    // a server already running would not be found, so such terminals are started with the option
    // that turns this off.
    quint64 findWindow()
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--pid"), QString::number(m_process.processId())});
        if (!search.waitForFinished(60000))
            return 0;
        // Takes the first match. With no match the output is empty and converts to 0, which
        // start() reads as "try again".
        return search.readAllStandardOutput().split('\n').first().trimmed().toULongLong();
    }

    QTemporaryDir m_folder;
    QString m_output;
    QProcess m_process;
};

} // namespace

// The slots run in the order they are declared and share one target process, so their order
// matters. One of the later tests makes window A refuse the focus and the next closes window B; a
// test that needs both windows as they were has to come before these.
class tst_PasteX11 : public QObject
{
    Q_OBJECT

private:
    WindowManagerProcess m_windowManager;
    // A second application with two windows, A and B, whose field contents can be read back. It
    // has to be a separate process, because our own windows are not accepted as targets.
    std::unique_ptr<PasteTargetProcess> m_target;
    std::unique_ptr<TemporaryClipStore> m_store;
    std::unique_ptr<ClipStore> m_clipStore;
    std::unique_ptr<SystemPasteboardWriter> m_pasteboard;
    std::unique_ptr<X11AccessibilityTrust> m_trust;
    std::unique_ptr<X11TargetWindows> m_windows;
    std::unique_ptr<X11Keystrokes> m_keystrokes;
    // The paste's waits run on this clock, moved on by pasteAndWait.
    FakeClock m_clock;
    // Declared after the objects it is built from, and so destroyed before them.
    std::unique_ptr<PasteService> m_service;
    FakeNotices m_notices;
    std::unique_ptr<PasteCoordinator> m_coordinator;

    // Asks the window manager, as our paste does, until the window is the active one.
    bool bringToFront(quint64 window)
    {
        const PasteTarget target{window, {}};
        // A window manager may not act on a single request, so it is repeated: 20 attempts of up
        // to 500 ms give it about 10 seconds.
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

    // Pastes, moving the paste's clock on one poll at a time. With `inFrontFirst` the
    // clock waits after the key delay until the window manager has brought the target to
    // the front, so a busy window manager never runs the paste out of time; without it
    // the clock runs freely, as for a target that cannot come to the front.
    std::optional<PasteOutcome> pasteAndWait(const ClipRecord &record, const std::optional<PasteTarget> &target,
                                             bool inFrontFirst)
    {
        // Stays empty until the service reports back, which is how the wait below can tell "not
        // finished" from every real outcome.
        std::optional<PasteOutcome> outcome;
        m_service->paste(record, false, target, {}, [&](PasteOutcome o) { outcome = o; });
        // The service's waits run on m_clock, which stands still by itself. This step takes it
        // past the delay before the keystroke; the loop below moves it through the polls.
        m_clock.advance(PasteService::defaultKeyDelay);
        const bool done = QTest::qWaitFor([&] {
            // With `inFrontFirst` the target is dereferenced, so it must hold a value. Each pass
            // adds at most one poll interval, and none once the outcome is known.
            if (!outcome && (!inFrontFirst || m_windows->isFrontmost(*target)))
                m_clock.advance(PasteService::pollInterval);
            return outcome.has_value();
        }, 60000);
        // A paste that gives no outcome within the 60 seconds returns nullopt, which equals none
        // of the outcomes the tests compare with.
        return done ? outcome : std::nullopt;
    }

    // Reads the clipboard (or PRIMARY) as another application does.
    QByteArray readClipboard(const QString &target, const QString &selection = QStringLiteral("clipboard"))
    {
        QProcess xclip;
        // `target` is the format asked for. "TARGETS" is the special one that lists the formats on
        // offer, one to a line, which is why callers split the answer at newlines.
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), selection,
                                              QStringLiteral("-t"), target});
        // Our event loop must run meanwhile: this process serves the clipboard.
        if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 60000))
            return "(xclip timed out)";
        return xclip.readAllStandardOutput();
    }

private slots:
    void initTestCase()
    {
        // A skip here skips every test in the class, as a failure in this function would.
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs an X11 display");
        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test");
        m_target = std::make_unique<PasteTargetProcess>();
        // The path of the helper program is a string literal defined by the build.
        QVERIFY(m_target->start(QStringLiteral(QUORVANE_PASTE_TARGET)));

        m_store = std::make_unique<TemporaryClipStore>();
        m_clipStore = std::make_unique<ClipStore>(m_store->database());
        m_pasteboard = std::make_unique<SystemPasteboardWriter>(QGuiApplication::clipboard());
        m_trust = std::make_unique<X11AccessibilityTrust>();
        m_windows = std::make_unique<X11TargetWindows>();
        m_keystrokes = std::make_unique<X11Keystrokes>();
        // The same m_clock goes to the service and the coordinator, so advancing it moves both.
        // The image loader is left empty because only text clips are pasted here.
        m_service = std::make_unique<PasteService>(
            PasteService::Platform{*m_pasteboard, *m_trust, *m_windows, *m_keystrokes, m_clock},
            PasteService::defaultKeyDelay, PasteService::ImageLoader());
        m_coordinator = std::make_unique<PasteCoordinator>(*m_service, *m_clipStore,
                                                           *m_windows, m_notices, m_clock);
        // Without permission to send keystrokes no paste could reach its target, so the run ends
        // here with one clear failure.
        QVERIFY(m_service->isTrusted());
    }

    void cleanupTestCase()
    {
        // The coordinator is built on the service, so it goes first; the helper process is stopped
        // last.
        m_coordinator.reset();
        m_service.reset();
        m_target.reset();
    }

    // The target is recorded while A is in front, then B takes the focus. The paste must go back
    // to the recorded window and not type into whichever is active.
    void theClipArrivesInTheTargetField()
    {
        QVERIFY(bringToFront(m_target->windowA));
        m_coordinator->captureTarget();
        QVERIFY(m_coordinator->target());
        QCOMPARE(m_coordinator->target()->window, m_target->windowA);

        // Meanwhile our panel, or anything else, took the focus.
        QVERIFY(bringToFront(m_target->windowB));
        // Characters of two and three bytes in UTF-8 show that the text survives the transfer, not
        // just its ASCII part.
        const QString text = QStringLiteral("pasted through XTest \u00E9\u20AC \u2713");
        // Does more than silence the message: the test fails if no debug line matches. That is how
        // the outcome and the chosen keystroke are checked.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("outcome=pasted .*keystroke=Ctrl\\+V windowClass=\\S+ ")));
        QCOMPARE(pasteAndWait(textClip(text), m_coordinator->target(), true), std::optional(PasteOutcome::pasted));
        // The outcome is known once the key is sent, but the other application handles it in its
        // own time, so its field is polled.
        QTRY_COMPARE_WITH_TIMEOUT(m_target->text('A'), text, 60000);
        QVERIFY(m_target->command("report"));
        // B had the focus when the paste began; an empty field proves that the keystroke did not
        // land there.
        QCOMPARE(m_target->text('B'), QString());
    }

    // "keys" and "windowClass" are compared with the service's log line, so a terminal that is
    // taken for an ordinary window shows up as a wrong keystroke even before the text is checked.
    void pastesIntoTerminals_data()
    {
        QTest::addColumn<QStringList>("command"); // runs the shell line appended to it
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("windowClass");
        QTest::addColumn<bool>("sensitive");

        const QStringList xterm{QStringLiteral("xterm"), QStringLiteral("-e")};
        QTest::newRow("xterm: Shift+Insert from PRIMARY") << xterm << QStringLiteral("Shift+Insert") << QStringLiteral("XTerm")
                                                          << false;
        // The same paste with the sensitive mark, which must still arrive in full but carry the
        // password managers' hint on PRIMARY.
        QTest::newRow("xterm: a sensitive clip") << xterm << QStringLiteral("Shift+Insert") << QStringLiteral("XTerm") << true;
        QTest::newRow("urxvt") << QStringList{QStringLiteral("urxvt"), QStringLiteral("-e")} << QStringLiteral("Ctrl+Alt+V")
                               << QStringLiteral("URxvt") << false;
        QTest::newRow("kitty") << QStringList{QStringLiteral("kitty")} << QStringLiteral("Ctrl+Shift+V")
                               << QStringLiteral("kitty") << false;
        QTest::newRow("alacritty") << QStringList{QStringLiteral("alacritty"), QStringLiteral("-e")}
                                   << QStringLiteral("Ctrl+Shift+V") << QStringLiteral("Alacritty") << false;
        // --disable-server keeps the window in the process started here, without which the search
        // by process id would not find it. --no-remote and --disable-factory serve the same end
        // below.
        QTest::newRow("xfce4-terminal")
            << QStringList{QStringLiteral("xfce4-terminal"), QStringLiteral("--disable-server"), QStringLiteral("-x")}
            << QStringLiteral("Ctrl+Shift+V") << QStringLiteral("Xfce4-terminal") << false;
        // Terminals that take Ctrl+V as a key of its own and paste with Ctrl+Shift+V.
        const auto ctrlShiftV = [](const char *name, const QStringList &command, const char *windowClass) {
            QTest::newRow(name) << command << QStringLiteral("Ctrl+Shift+V") << QString::fromLatin1(windowClass) << false;
        };
        ctrlShiftV("lxterminal", {QStringLiteral("lxterminal"), QStringLiteral("--no-remote"), QStringLiteral("-e")},
                   "Lxterminal");
        // The program is called stterm here, while the class of its window comes from the terminal
        // type, "st-256color".
        ctrlShiftV("st", {QStringLiteral("stterm"), QStringLiteral("-e")}, "st-256color");
        ctrlShiftV("terminator", {QStringLiteral("terminator"), QStringLiteral("-u"), QStringLiteral("-x")}, "Terminator");
        // Takes the command as one string, so "{}" marks where the quoted shell line goes.
        ctrlShiftV("tilix", {QStringLiteral("tilix"), QStringLiteral("-e"), QStringLiteral("{}")}, "Tilix");
        ctrlShiftV("mate-terminal", {QStringLiteral("mate-terminal"), QStringLiteral("--disable-factory"), QStringLiteral("-x")},
                   "Mate-terminal");
        ctrlShiftV("qterminal", {QStringLiteral("qterminal"), QStringLiteral("-e")}, "qterminal");
        ctrlShiftV("sakura", {QStringLiteral("sakura"), QStringLiteral("-x"), QStringLiteral("{}")}, "Sakura");
    }

    void pastesIntoTerminals()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, keys);
        QFETCH(QString, windowClass);
        QFETCH(bool, sensitive);

        // xterm is the one every set-up installs; the others are tried where present.
        if (command.first() != u"xterm" && QStandardPaths::findExecutable(command.first()).isEmpty())
            QSKIP("this terminal is not installed");
        TerminalProcess terminal;
        QVERIFY2(terminal.start(command), "the terminal did not start");
        QVERIFY(bringToFront(terminal.window));
        // Taken from the window in front, as in real use, and not built from the window id alone:
        // the expected keystroke depends on the window's class.
        const std::optional<PasteTarget> target = m_windows->frontmostTarget();
        QVERIFY(target);

        // Ctrl+V would type ^V here (xterm's literal next), and nothing of the clip.
        const QString text = QStringLiteral("ls -la ~/notes # pasted into %1").arg(windowClass);
        // The "+" in a name such as "Ctrl+Shift+V" would be an operator in the pattern, so the
        // keys are escaped.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("outcome=pasted .*keystroke=%1 windowClass=%2 ")
                                                    .arg(QRegularExpression::escape(keys), windowClass)));
        QCOMPARE(pasteAndWait(textClip(text, sensitive), target, true), std::optional(PasteOutcome::pasted));
        // Compares every byte received, so a stray control character, or a text pasted twice,
        // fails as well.
        QTRY_COMPARE_WITH_TIMEOUT(terminal.typed(), text.toUtf8(), 60000);

        // PRIMARY, where xterm read it, carries the same markers as the clipboard.
        if (keys == u"Shift+Insert") {
            const QList<QByteArray> targets = readClipboard(QStringLiteral("TARGETS"), QStringLiteral("primary")).split('\n');
            QVERIFY(targets.contains("application/x-quorvane-internal"));
            // Checks both directions: the hint is there for a sensitive clip and absent for an
            // ordinary one.
            QCOMPARE(targets.contains("x-kde-passwordManagerHint"), sensitive);
        }
    }

    void ourOwnWindowIsNoTarget()
    {
        QWindow own;
        own.setGeometry(100, 300, 200, 100);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own, 60000));
        // The window must really be active first; otherwise an empty target could just mean that
        // another window was in front.
        QVERIFY(bringToFront(own.winId()));
        QCOMPARE(m_windows->frontmostTarget(), std::optional<PasteTarget>());
    }

    // The window is made with plain xcb because Qt would set the process id itself. It belongs to
    // this process, but nothing on it says so, and it must be accepted as a target, unlike the Qt
    // window in the test before.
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
        // xcb only queues requests. Without the flush the window might not exist yet when it is
        // asked to come to the front.
        xcb_flush(connection.get());

        QVERIFY(bringToFront(window));
        const std::optional<PasteTarget> target = m_windows->frontmostTarget();
        QVERIFY(target);
        QCOMPARE(target->window, quint64(window));
        xcb_destroy_window(connection.get(), window);
        xcb_flush(connection.get());
    }

    // The target is recorded while A can still take the focus, and only then is A told to refuse
    // it. The text has to stay on the clipboard without any key being sent.
    void aTargetThatCannotComeToTheFrontGetsNothing()
    {
        QVERIFY(bringToFront(m_target->windowA));
        const std::optional<PasteTarget> target = m_windows->frontmostTarget();
        QVERIFY(target);
        QVERIFY(m_target->command("nofocus A"));
        QVERIFY(bringToFront(m_target->windowB));
        QVERIFY(m_target->command("report"));
        // A still holds the text of an earlier test, so it is compared with its content before the
        // paste and not with an empty string.
        const QString beforeA = m_target->text('A');

        // `false` lets the clock run although A does not come to the front. With `true` it would
        // stand still, the service would not reach its time limit, and no outcome would come.
        QCOMPARE(pasteAndWait(textClip(QStringLiteral("must not be typed")), target, false),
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
        // The helper closes its window in its own process, so wait until the X server no longer
        // knows it; otherwise the paste could still find it.
        QTRY_VERIFY_WITH_TIMEOUT(!m_windows->exists(*target), 60000);
        QCOMPARE(pasteAndWait(textClip(QStringLiteral("nobody")), target, false), std::optional(PasteOutcome::copiedOnly));
    }

    void aSensitivePasteIsHintedAndNeitherCapturedNorLogged()
    {
        auto access = std::make_shared<SystemPasteboardAccess>(QGuiApplication::clipboard());
        // A complete capture service on the same clipboard and database, with a source lookup that
        // names no application. If it took the clip at all, a row would show up in one of the two
        // tables counted at the end.
        ClipCaptureService capture(*m_clipStore, GuardSettings::defaults(), access, 500ms, 5000ms,
                                   [] { return std::optional<QString>(); }, m_clock);
        // Read before the write, so that the wait below can tell the new content from what earlier
        // tests left on the clipboard.
        const qint64 before = access->changeCount();
        const ClipRecord secret = textClip(QStringLiteral("correct horse battery staple"), true);
        std::optional<bool> written;
        m_service->write(secret, false, [&written](bool ok) { written = ok; });
        // The result of the write comes through a callback, and the change count may follow later
        // still, so each has its own wait.
        QTRY_VERIFY_WITH_TIMEOUT(written.has_value(), 60000);
        QVERIFY(*written);
        QTRY_VERIFY_WITH_TIMEOUT(access->changeCount() > before, 60000);

        // Other applications see the password managers' hint beside our own marker.
        const QList<QByteArray> targets = readClipboard(QStringLiteral("TARGETS")).split('\n');
        QVERIFY(targets.contains("x-kde-passwordManagerHint"));
        QVERIFY(targets.contains("application/x-quorvane-internal"));
        // The hint is more than a name in the list: its content must be "secret", the value that
        // clipboard managers look for.
        QCOMPARE(readClipboard(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        QCOMPARE(readClipboard(QStringLiteral("UTF8_STRING")), secret.text->toUtf8());

        const QStringList types = access->types();
        QVERIFY(types.contains(PasteboardMarker::concealed));
        QVERIFY(types.contains(PasteboardMarker::internal));
        // Polled by hand so that the capture surely sees this change, without depending on the
        // monitor's own timing.
        capture.monitor().poll();
        // Counting before the capture is idle could pass merely because a clip was not saved yet.
        QVERIFY(QTest::qWaitFor([&] { return capture.isIdle(); }, 60000));
        // Zero holds for the whole run: the temporary store starts empty, and no paste before this
        // one may have added a clip either.
        QCOMPARE(ClipRepository(m_store->database()).count(), 0);
        // Nor is it an interception: the guard's count stays where it was.
        QCOMPARE(GuardLogRepository(m_store->database()).count(), 0);
    }
};

// A full GUI application is needed here, since the tests open a window and serve the clipboard
// from their own event loop.
QTEST_MAIN(tst_PasteX11)
#include "tst_PasteX11.moc"
