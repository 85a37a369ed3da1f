// The built program as a user meets it: started in a fresh home under the real X
// server, copying with xclip, quitting by signal, refusing a damaged store, and
// handing over to the copy already running.
#include "AtSpiSteps.h"
#include "HeldStoreWriter.h"
#include "OtherX11Client.h"
#include "PasteTargetProcess.h"
#include "SanitizedBuild.h"
#include "WindowManagerProcess.h"
#include "linux/SecretServiceKeychain.h"
#include "linux/SystemClock.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "storage/ExcludedAppRepository.h"
#include "storage/InMemoryKeyProvider.h"
#include "storage/KeychainKeyProvider.h"
#include "records/NewClip.h"
#include "storage/database/Connection.h"

#include <QColor>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <thread>

#include <sqlite3.h>
#include <xcb/res.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Generous: what the program and the tools beside it (xclip, xdotool, the bus) do comes
// within seconds on a quiet machine, and may take a minute on a busy one or under a
// sanitizer. Only a failure waits it out.
constexpr int startTimeoutMs = 120000;
// Short of D-Bus's 25 s reply time-out, for what the program does while a keyring call
// is still pending: done only once the call gave up would be too late.
constexpr int beforeTheCallGivesUpMs = 20000;

// A private home: data, settings and the runtime folder (lock and socket) of its own.
struct Home
{
    QTemporaryDir dir;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        // The program picks X11 itself.
        env.remove("QT_QPA_PLATFORM");
        // The tests follow the program by its debugging lines (each copy read and stored).
        env.insert("QT_LOGGING_RULES", "app.quorvane.*.debug=true");
        return env;
    }
    QString storePath() const { return dir.filePath("data/Quorvane/clips.sqlite"); }
    QString configPath() const { return dir.filePath("config/Quorvane/Quorvane.conf"); }
    // A user who went through the walkthrough before: capture starts at once.
    void completeOnboarding() const { QSettings(configPath(), QSettings::IniFormat).setValue("onboarding.completed", "true"); }

    Home()
    {
        QDir(dir.path()).mkpath("runtime");
        QFile::setPermissions(dir.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

// The program running in a home, with what it said on standard error so far.
struct Program
{
    QProcess process;
    QString err;

    explicit Program(const Home &home) : Program(home.environment()) { }
    explicit Program(const QProcessEnvironment &environment)
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUORVANE_PROGRAM), {});
    }
    QString errors()
    {
        err += QString::fromUtf8(process.readAllStandardError());
        return err;
    }
    // Waits until standard error holds `text`, or the program ended.
    bool waitFor(const QString &text, int timeoutMs = startTimeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!errors().contains(text)) {
            if (process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            process.waitForReadyRead(100);
        }
        return true;
    }
    bool quitBySignal(int timeoutMs = startTimeoutMs)
    {
        ::kill(process.processId(), SIGTERM);
        return process.waitForFinished(timeoutMs);
    }
};

// A session bus of the test's own that starts no service on demand (its configuration
// names no service folder), with a keyring on it only when the test starts one.
struct PrivateSessionBus
{
    QString address;
    QProcess daemon;
    QProcess keyring;

    // `serviceFolder`: services the bus starts on demand; none without it.
    explicit PrivateSessionBus(const Home &home, const QString &serviceFolder = {})
    {
        const QString config = home.dir.filePath("bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=" + QFile::encodeName(home.dir.path())
                   + "</listen><auth>EXTERNAL</auth>"
                   + (serviceFolder.isEmpty() ? QByteArray() : "<servicedir>" + QFile::encodeName(serviceFolder) + "</servicedir>")
                   + "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        daemon.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
        QDeadlineTimer deadline(startTimeoutMs);
        while (!daemon.canReadLine() && daemon.state() != QProcess::NotRunning && !deadline.hasExpired())
            daemon.waitForReadyRead(100);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateSessionBus()
    {
        for (QProcess *process : {&keyring, &daemon}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    QProcessEnvironment environment(const Home &home) const
    {
        QProcessEnvironment env = home.environment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        return env;
    }
    // An unlocked gnome-keyring of the home's own, as the test command starts one.
    bool startKeyring(const Home &home)
    {
        keyring.setProcessEnvironment(environment(home));
        keyring.setStandardOutputFile(QProcess::nullDevice());
        keyring.start("gnome-keyring-daemon", {"--foreground", "--unlock", "--components=secrets"});
        if (!keyring.waitForStarted(startTimeoutMs))
            return false;
        keyring.write("quorvane-test\n");
        keyring.closeWriteChannel();
        const auto registered = [&] {
            QProcess ask;
            ask.start("dbus-send", {"--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                    "string:org.freedesktop.secrets"});
            return ask.waitForFinished(startTimeoutMs) && ask.readAllStandardOutput().contains("boolean true");
        };
        return QTest::qWaitFor(registered, startTimeoutMs);
    }
};

// The files (not folders) under the home's data and settings.
QStringList filesLeft(const Home &home)
{
    QStringList files;
    for (const QString &folder : {home.dir.filePath("data"), home.dir.filePath("config")}) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    return files;
}

void copyText(const Home &home, const QString &text)
{
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(text.toUtf8());
    file.close();
    QProcess xclip;
    xclip.setProcessEnvironment(home.environment());
    // xclip stays behind to serve the selection; keep it off our pipes.
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start("xclip", {"-selection", "clipboard", "-i", file.fileName()});
    QVERIFY(xclip.waitForFinished(startTimeoutMs));
    QCOMPARE(xclip.exitCode(), 0);
}

// Copies a flat PNG of that size and colour with xclip.
void copyImage(const Home &home, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QTemporaryFile file;
    QVERIFY(file.open());
    QVERIFY(image.save(&file, "PNG"));
    file.close();
    QProcess xclip;
    xclip.setProcessEnvironment(home.environment());
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-i", file.fileName()});
    QVERIFY(xclip.waitForFinished(startTimeoutMs));
    QCOMPARE(xclip.exitCode(), 0);
}

// The display connections a process holds, as the X server counts its clients (the
// X-Resource extension names each local client's process); none when the server
// cannot say.
std::optional<int> displayConnectionsOf(qint64 pid)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    xcb_res_client_id_spec_t every{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&std::free)> reply(
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &every), nullptr),
        &std::free);
    if (!reply)
        return std::nullopt;
    int count = 0;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem; xcb_res_client_id_value_next(&ids)) {
        if (xcb_res_client_id_value_value_length(ids.data) == 1 && *xcb_res_client_id_value_value(ids.data) == pid)
            ++count;
    }
    return count;
}

// Runs xdotool on the home's display; its output, or none when it failed.
std::optional<QByteArray> xdotool(const Home &home, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.start("xdotool", arguments);
    if (!process.waitForFinished(startTimeoutMs) || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput().trimmed();
}

// Opens the panel by the global shortcut; true once it is shown and has the keyboard.
// The window manager names the active window before the X server moves the keyboard's
// focus: a key sent between the two goes to the window before.
bool openPanelByShortcut(const Home &home)
{
    if (!xdotool(home, {"key", "super+shift+v"}))
        return false;
    const std::optional<QByteArray> panel = xdotool(home, {"search", "--sync", "--onlyvisible", "--name", "^Quorvane$"});
    return panel && QTest::qWaitFor([&] {
        return xdotool(home, {"getactivewindow"}) == panel && xdotool(home, {"getwindowfocus"}) == panel;
    }, startTimeoutMs);
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

std::optional<ClipRecord> findClip(ClipRepository &repository, const std::function<bool(const ClipRecord &)> &match)
{
    for (const ClipRecord &record : repository.recentClips(50))
        if (match(record))
            return record;
    return std::nullopt;
}

// Opening a history writes (the schema's bookkeeping), so it waits for the writer; a
// long write of the program's, such as a large text's indexing after a start, can hold
// the file past one busy wait on a busy machine: it is tried again until it opens.
std::unique_ptr<ClipDatabase> openBeside(const Home &home, const DatabaseKeyProvider &key, const Clock &clock)
{
    const QDeadlineTimer deadline(std::chrono::minutes(10));
    for (;;) {
        try {
            return std::make_unique<ClipDatabase>(home.storePath(), key, clock);
        } catch (const DatabaseError &error) {
            if (error.primaryCode() != SQLITE_BUSY || deadline.hasExpired())
                throw;
        }
    }
}

// The history of `home` opened beside the program, as another process would open it.
struct HistoryReader
{
    explicit HistoryReader(const Home &home) : opened(openBeside(home, key, clock)) {}

    bool holds(const QString &text) { return bool(findClip(repository, [&](const ClipRecord &r) { return r.text == text; })); }

    SystemClock clock;
    KeychainKeyProvider key{std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService()};
    std::unique_ptr<ClipDatabase> opened;
    ClipDatabase &database{*opened};
    ClipRepository repository{database};
};

// Copies a note of its own and waits until another reader of the history finds it.
QString storeANote(const Home &home)
{
    const QString note = "note " + QUuid::createUuid().toString(QUuid::WithoutBraces);
    HistoryReader reader(home);
    copyText(home, note);
    return QTest::qWaitFor([&] { return reader.holds(note); }, startTimeoutMs) ? note : QString();
}

// Copies a big text from an owner that sends it in chunks, each when the program asks,
// however long that takes. The program still gives up a read that its owner does not
// answer within its own time limits, as a starved owner on a busy machine may not: the
// text is then copied again, until one is read whole. Its store begins then.
void copyUntilReadWhole(const Home &home, Program &program, QProcess &owner, const QString &text)
{
    QFile file(home.dir.filePath("big-copy.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text.toUtf8()), text.toUtf8().size());
    file.close();
    owner.setProcessEnvironment(home.environment());
    const QString captured = "captured kind=text length=" + QString::number(text.size());
    const QString givenUp = "clipboard read of";
    QDeadlineTimer copying(startTimeoutMs * 5);
    for (;;) {
        const qsizetype readsGivenUp = program.errors().count(givenUp);
        owner.kill();
        owner.waitForFinished(10000);
        owner.start(QStringLiteral(QUORVANE_CLIPBOARD_OWNER), {QStringLiteral("raw-big-file"), file.fileName()});
        QByteArray said;
        QVERIFY(QTest::qWaitFor([&] {
            owner.waitForReadyRead(100);
            said += owner.readAllStandardOutput();
            return said.contains("ready\n") || owner.state() == QProcess::NotRunning;
        }, startTimeoutMs));
        QCOMPARE(owner.state(), QProcess::Running);
        QVERIFY2(QTest::qWaitFor([&] {
            program.process.waitForReadyRead(100);
            const QString errors = program.errors();
            return errors.contains(captured) || errors.count(givenUp) > readsGivenUp
                   || program.process.state() == QProcess::NotRunning;
        }, startTimeoutMs), qPrintable(program.errors().right(2000)));
        if (program.errors().contains(captured))
            return;
        QVERIFY2(program.process.state() == QProcess::Running && !copying.hasExpired(),
                 qPrintable(program.errors().right(2000)));
    }
}

// A desktop's notification server, on a connection of its own.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<std::pair<QString, QString>> notices; // summary, body
    QList<uint> replaced;                       // the id each notice replaces, 0 for none

public slots:
    // As a desktop's: a notice that replaces another keeps its id.
    uint Notify(const QString &, uint replaces, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        notices.append({summary, body});
        replaced.append(replaces);
        return replaces != 0 ? replaces : uint(notices.size());
    }
};

// A keyring of its own on a private session bus, locked, so the program's key lookup
// waits on the unlock prompt (gcr-prompter, shown on the test's display).
struct LockedKeyring
{
    QProcess bus;
    QString address;

    ~LockedKeyring()
    {
        // The keyring daemon and the prompter leave with their bus.
        bus.kill();
        bus.waitForFinished(10000);
    }
    bool start(const Home &home)
    {
        bus.setProcessEnvironment(home.environment());
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!bus.waitForStarted(startTimeoutMs))
            return false;
        QDeadlineTimer deadline(startTimeoutMs);
        while (!bus.canReadLine() && !deadline.hasExpired())
            bus.waitForReadyRead(100);
        address = QString::fromUtf8(bus.readLine().trimmed());
        if (address.isEmpty())
            return false;
        // Unlocking with a password creates the login keyring, the default collection.
        QProcess daemon;
        daemon.setProcessEnvironment(environment(home));
        daemon.setStandardOutputFile(QProcess::nullDevice());
        daemon.start("gnome-keyring-daemon", {"--unlock", "--components=secrets"});
        daemon.write("quorvane-test\n");
        daemon.closeWriteChannel();
        return daemon.waitForFinished(startTimeoutMs) && daemon.exitCode() == 0;
    }
    QProcessEnvironment environment(const Home &home) const
    {
        QProcessEnvironment env = home.environment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        return env;
    }
    QString call(const Home &home, const QString &path, const QString &method, const QString &argument) const
    {
        QProcess gdbus;
        gdbus.setProcessEnvironment(environment(home));
        gdbus.start("gdbus", {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path", path,
                              "--method", method, argument});
        if (!gdbus.waitForFinished(startTimeoutMs) || gdbus.exitCode() != 0)
            return "failed: " + QString::fromUtf8(gdbus.readAllStandardError());
        return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
    }
    bool lock(const Home &home) const
    {
        return call(home, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                    "[objectpath '/org/freedesktop/secrets/collection/login']")
            .startsWith("([objectpath");
    }
    // The paths of the database key's items, locked ones included.
    QString keyItems(const Home &home) const
    {
        return call(home, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.SearchItems",
                    "{'service': 'app.quorvane.Quorvane.dbkey', 'account': 'database'}");
    }
};

// Whether a process of the same user, without the power to trace any process
// (CAP_SYS_PTRACE, which root has), may open the program's memory: the kernel lets it
// open only a dumpable process's. Answers errno of the open, 0 when it succeeded.
int openMemoryAsPeer(qint64 pid)
{
    int result = 0;
    // Capabilities belong to a thread: the one dropped here stays dropped only there.
    std::thread peer([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0) {
            result = -1;
            return;
        }
        data[CAP_TO_INDEX(CAP_SYS_PTRACE)].effective &= ~CAP_TO_MASK(CAP_SYS_PTRACE);
        if (::syscall(SYS_capset, &header, data) != 0) {
            result = -1;
            return;
        }
        const int fd = ::open(QByteArray("/proc/" + QByteArray::number(pid) + "/mem").constData(), O_RDONLY);
        result = fd < 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
    });
    peer.join();
    return result;
}

// The visible windows whose title matches `name`, by xdotool.
QStringList windowsNamed(const Home &home, const QString &name)
{
    QProcess search;
    search.setProcessEnvironment(home.environment());
    search.start("xdotool", {"search", "--onlyvisible", "--name", name});
    if (!search.waitForFinished(startTimeoutMs))
        return {};
    return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// What the screen shows, read from the X server: the compositing manager's selection,
// a window's place, a pixel of the root window.
class ScreenReader
{
public:
    ScreenReader() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const char *name = "_NET_WM_CM_S0";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr),
            &std::free);
        m_selection = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    ~ScreenReader() { xcb_disconnect(m_connection); }

    bool compositorRuns()
    {
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr),
            &std::free);
        return reply && reply->owner != XCB_WINDOW_NONE;
    }
    // The window's rectangle on the root window; empty when it is gone.
    QRect windowRect(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &std::free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> place(
            xcb_translate_coordinates_reply(m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0),
                                            nullptr),
            &std::free);
        if (!geometry || !place)
            return {};
        return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
    }
    // The colour the screen shows at a point, as 0xRRGGBB; none when it cannot be read.
    std::optional<quint32> pixel(QPoint point)
    {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, point.x(), point.y(),
                                              1, 1, ~0u),
                                nullptr),
            &std::free);
        if (!image || xcb_get_image_data_length(image.get()) < 4)
            return std::nullopt;
        quint32 value = 0;
        std::memcpy(&value, xcb_get_image_data(image.get()), 4);
        return value & 0xFFFFFF;
    }
    // The four corner pixels of a rectangle.
    QList<std::optional<quint32>> corners(const QRect &rect)
    {
        return {pixel(rect.topLeft()), pixel(rect.topRight()), pixel(rect.bottomLeft()), pixel(rect.bottomRight())};
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
};
}

class tst_Program : public QObject
{
    Q_OBJECT

    // One window manager for the tests that need one, kept until the end: an openbox
    // started right after another was stopped did not always come up.
    WindowManagerProcess m_windowManager;

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the X server of the test command");
        if (QStandardPaths::findExecutable("xclip").isEmpty())
            QSKIP("needs xclip");
    }

    void emptyHomeShowsTheWalkthroughAndCapturesNothingUntilItEnds()
    {
        Home home;
        Program program(home);
        QVERIFY2(program.waitFor("capture waits for the first-run walkthrough"), qPrintable(program.errors()));
        QProcess search;
        search.setProcessEnvironment(home.environment());
        search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "Welcome to Quorvane"});
        QVERIFY(search.waitForFinished(startTimeoutMs));
        QCOMPARE(search.exitCode(), 0);

        copyText(home, "copied during the walkthrough");
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        ClipDatabase reader(home.storePath(), key, clock);
        QCOMPARE(ClipRepository(reader).count(), 0);
        QVERIFY(!QSettings(home.configPath(), QSettings::IniFormat).value("onboarding.completed").toBool());
    }

    void capturesCopiesKeepsSecretsMaskedAndQuitsCleanOnSigterm()
    {
        Home home;
        home.completeOnboarding();
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));

        // A second reader over the same store, as another process would open it.
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        auto reader = std::make_unique<ClipDatabase>(home.storePath(), key, clock);
        ClipRepository repository(*reader);

        const QString note = "note " + QUuid::createUuid().toString(QUuid::WithoutBraces);
        copyText(home, note);
        QTRY_VERIFY_WITH_TIMEOUT(findClip(repository, [&](const ClipRecord &r) { return r.text == note; }), 60000);

        const QString body = "MIIEowIBAAKCAQEA" + QUuid::createUuid().toString(QUuid::Id128).repeated(4);
        const QString secret = "-----BEGIN RSA PRIVATE KEY-----\n" + body + "\n-----END RSA PRIVATE KEY-----\n";
        copyText(home, secret);
        QTRY_VERIFY_WITH_TIMEOUT(findClip(repository, [](const ClipRecord &r) { return r.sensitive; }), 60000);
        const ClipRecord caught = *findClip(repository, [](const ClipRecord &r) { return r.sensitive; });
        QVERIFY(caught.maskedPreview);
        QVERIFY(!caught.maskedPreview->contains(body));
        QVERIFY(caught.expiresAt);

        // The reader stays open, so only the program's own checkpoint empties the log.
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        const QFileInfo wal(home.storePath() + "-wal");
        QVERIFY2(!wal.exists() || wal.size() == 0, qPrintable(QString::number(wal.size())));
        QVERIFY(findClip(repository, [&](const ClipRecord &r) { return r.text == note; }));
    }

    // With the settings a new user has, a key whose rule alone would only mask it does
    // what its row on the guard page says: it is kept to self-destruct.
    void aFreshProfileGuardsEachSecretAsItsRowSays()
    {
        Home home;
        home.completeOnboarding();
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        HistoryReader reader(home);
        copyText(home, QStringLiteral("sk_test_4eC39HqLyjWDarjtT1zdp7dc"));
        const auto caught = [&] { return findClip(reader.repository, [](const ClipRecord &r) { return r.sensitive; }); };
        QTRY_VERIFY2_WITH_TIMEOUT(caught(), qPrintable(program.errors()), 60000);
        QVERIFY(caught()->expiresAt);
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
    }

    // Quitting while another application owns the clipboard and never answers: the read
    // waiting on it is cancelled, the program ends, and the history opens afterwards with
    // every clip stored before.
    void quitWhileAClipboardOwnerNeverAnswers()
    {
        Home home;
        home.completeOnboarding();
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        const QString note = storeANote(home);
        QVERIFY2(!note.isEmpty(), qPrintable(program.errors()));

        QProcess owner;
        owner.setProcessEnvironment(home.environment());
        owner.start(QStringLiteral(QUORVANE_CLIPBOARD_OWNER), {QStringLiteral("raw-silent")});
        const auto cleanup = qScopeGuard([&] {
            owner.kill();
            owner.waitForFinished(10000);
        });
        QByteArray said;
        // The program asks the owner what it holds, and waits for the answer.
        QVERIFY(QTest::qWaitFor([&] {
            owner.waitForReadyRead(100);
            said += owner.readAllStandardOutput();
            return said.contains("asked\n");
        }, startTimeoutMs));
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(program.errors().contains("reading was cancelled"), qPrintable(program.errors()));

        HistoryReader reopened(home);
        QCOMPARE(reopened.repository.count(), 1);
        QVERIFY(reopened.holds(note));
    }

    // Quitting while a huge copy is being checked or stored: the store is given up and
    // logged as not stored, the program ends, and the history opens afterwards as it was
    // before the copy. No false cause is named. Another process holds the history's write
    // lock, so the store cannot end before the quit however fast the machine. The copy
    // stays under the display's request limit, offered whole by an owner of the test's own.
    void quitWhileAHugeCopyIsStoredGivesItUp()
    {
        Home home;
        home.completeOnboarding();
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        const QString note = storeANote(home);
        QVERIFY2(!note.isEmpty(), qPrintable(program.errors()));
        HistoryReader holder(home);
        HeldStoreWriter heldWriter(holder.database);
        QVERIFY(heldWriter.isHeld());

        // Words of many kinds, as a log or a data dump holds them.
        QString huge;
        const qsizetype size = 12 << 20;
        huge.reserve(size + 16);
        QRandomGenerator random(7);
        while (huge.size() < size)
            huge += QString::number(random.generate(), 36) + u' ';
        QProcess owner;
        const auto cleanup = qScopeGuard([&] {
            owner.kill();
            owner.waitForFinished(10000);
        });
        copyUntilReadWhole(home, program, owner, huge);
        if (QTest::currentTestFailed())
            return;
        ::kill(program.process.processId(), SIGTERM);
        QVERIFY(program.process.waitForFinished(60000));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(program.errors().contains("clip not stored: the program quit first (kind=text)"),
                 qPrintable(program.errors()));
        QVERIFY2(!program.errors().contains("busy"), qPrintable(program.errors()));

        heldWriter.release();
        HistoryReader reopened(home);
        QCOMPARE(reopened.repository.count(), 1);
        QVERIFY(reopened.holds(note));
    }

    // The user confirms a deletion (the panel's Delete of the newest clip, the large copy
    // itself, or Clear all in Settings › History) while a large copy, already listed, is
    // still being indexed: the deletion commits at once, ahead of the indexing, and
    // whether the program then quits by signal or is killed, the next start shows none
    // of the deleted clips.
    void aDeletionWhileALargeCopyIsStoredOutlivesQuitAndKill_data()
    {
        QTest::addColumn<bool>("clearAll");
        QTest::addColumn<int>("signal");
        QTest::newRow("Delete, then SIGTERM") << false << SIGTERM;
        QTest::newRow("Delete, then SIGKILL") << false << SIGKILL;
        QTest::newRow("Clear all, then SIGTERM") << true << SIGTERM;
        QTest::newRow("Clear all, then SIGKILL") << true << SIGKILL;
    }
    void aDeletionWhileALargeCopyIsStoredOutlivesQuitAndKill()
    {
        QFETCH(bool, clearAll);
        QFETCH(int, signal);
        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test");
        Home home;
        home.completeOnboarding();
        // Settings › History is driven over the accessibility bus, as a screen reader does.
        QProcessEnvironment environment = home.environment();
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        Program program(environment);
        const auto stopProgram = qScopeGuard([&] {
            program.process.kill();
            program.process.waitForFinished(10000);
        });
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        QStringList notes;
        for (int i = 0; i < 3; ++i) {
            notes << storeANote(home);
            QVERIFY2(!notes.last().isEmpty(), qPrintable(program.errors()));
        }
        // The panel's Delete takes the newest clip: the large copy.
        const QStringList kept = clearAll ? QStringList() : notes;
        HistoryReader reader(home);
        const auto shown = [&](const QString &note) { return reader.holds(note); };

        QString large;
        const qsizetype size = unlessSanitized(30 << 20, 8 << 20);
        large.reserve(size + 16);
        QRandomGenerator random(11);
        while (large.size() < size)
            large += QString::number(random.generate(), 36) + u' ';
        QProcess owner;
        const auto stopOwner = qScopeGuard([&] {
            owner.kill();
            owner.waitForFinished(10000);
        });
        copyUntilReadWhole(home, program, owner, large);
        if (QTest::currentTestFailed())
            return;
        // Listed at once; its indexing, the long part of its store, goes on.
        QTRY_VERIFY2_WITH_TIMEOUT(reader.repository.count() == notes.size() + 1, qPrintable(program.errors()),
                                  startTimeoutMs);

        if (clearAll) {
            QString output;
            QVERIFY2(AtSpiSteps::run("Quorvane",
                                     {"act|History|page tab|Press", "act|Clear all…|push button|Press",
                                      "act|Clear|push button|Press"},
                                     &output),
                     qPrintable(output));
        } else {
            QVERIFY2(openPanelByShortcut(home), "the panel did not open");
            // The key goes to the row the panel shows selected: wait until that is the copy.
            QString output;
            QVERIFY2(AtSpiSteps::run("Quorvane", {"state|Text, " + large.left(20) + "*|list item|selected"}, &output),
                     qPrintable(output));
            QVERIFY(xdotool(home, {"key", "ctrl+BackSpace"}));
        }
        // Committed while the copy is still being indexed.
        QTRY_VERIFY2_WITH_TIMEOUT(reader.repository.count() == kept.size(), qPrintable(program.errors()), 60000);
        QVERIFY(std::all_of(kept.cbegin(), kept.cend(), shown));

        ::kill(program.process.processId(), signal);
        QVERIFY(program.process.waitForFinished(60000));
        QCOMPARE(program.process.exitStatus(), signal == SIGTERM ? QProcess::NormalExit : QProcess::CrashExit);

        Program again(home);
        QVERIFY2(again.waitFor("capture running"), qPrintable(again.errors()));
        HistoryReader reopened(home);
        QCOMPARE(reopened.repository.count(), kept.size());
        for (const QString &note : kept)
            QVERIFY(reopened.holds(note));
        QVERIFY(again.quitBySignal());
    }

    // A page of the clip table damaged while the history is in use (or before a start
    // whose opening does not read it): the first read or write that meets it stops
    // recording and says so once, in words; nothing retries for ever and the file stays
    // as it was found.
    void aDamagedHistoryStopsRecordingAndSaysSo_data()
    {
        QTest::addColumn<bool>("beforeTheStart");
        QTest::newRow("damaged after the start, met by the next store") << false;
        QTest::newRow("damaged before the start, met by the first reads") << true;
    }
    void aDamagedHistoryStopsRecordingAndSaysSo()
    {
        QFETCH(bool, beforeTheStart);
        Home home;
        home.completeOnboarding();
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        qint64 rootPage = 0;
        try {
            // Enough clips for the table's root page to be an interior page.
            ClipDatabase seed(home.storePath(), key, clock);
            ClipRepository repository(seed);
            for (int i = 0; i < 400; ++i)
                repository.insert(NewClip{"text", QStringLiteral("seeded clip %1 ").arg(i).repeated(8)},
                                  clock.now().addSecs(-1000 + i), true);
            rootPage = *seed.pool().read([](Connection &connection) {
                return connection.fetchInt64("SELECT rootpage FROM sqlite_schema WHERE name = 'clip'");
            });
        } catch (const DatabaseError &error) {
            QFAIL(qPrintable(error.description()));
        }
        // Closing the last connection copied the log into the file.
        QVERIFY(!QFileInfo(home.storePath() + "-wal").exists() || QFileInfo(home.storePath() + "-wal").size() == 0);
        const auto damage = [&] {
            QFile file(home.storePath());
            if (!file.open(QIODevice::ReadWrite))
                return false;
            const qint64 offset = (rootPage - 1) * 4096 + 1000;
            char byte = 0;
            return file.seek(offset) && file.getChar(&byte) && file.seek(offset) && file.putChar(char(byte ^ 0x5a));
        };
        if (beforeTheStart)
            QVERIFY(damage());
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        if (!beforeTheStart) {
            QVERIFY(damage());
            copyText(home, "copied after the damage " + QUuid::createUuid().toString(QUuid::WithoutBraces));
        }
        const QByteArray damaged = fileHash(home.storePath());

        QVERIFY2(program.waitFor("the history is damaged; nothing more is recorded"), qPrintable(program.errors()));
        QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(home, "^Quorvane$").isEmpty(), startTimeoutMs);
        QVERIFY2(program.waitFor("capture stopped"), qPrintable(program.errors()));
        if (beforeTheStart)
            QVERIFY2(program.waitFor("on a damaged history; not retrying"), qPrintable(program.errors()));
        QVERIFY2(!program.errors().contains("retrying in"), qPrintable(program.errors()));
        QCOMPARE(program.errors().count("the history is damaged; nothing more is recorded"), 1);

        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
        QCOMPARE(fileHash(home.storePath()), damaged);
    }

    void theShortcutOpensThePanelAndAQueryPastesIntoTheWindowInFront()
    {
        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test");
        PasteTargetProcess target;
        QVERIFY(target.start(QStringLiteral(QUORVANE_PASTE_TARGET)));

        Home home;
        home.completeOnboarding();
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        // Qt's display connection and the program's two: the GUI thread's and the
        // clipboard reading side's.
        QCOMPARE(displayConnectionsOf(program.process.processId()).value_or(-1), 3);
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        ClipDatabase reader(home.storePath(), key, clock);
        ClipRepository repository(reader);
        const QString text = "pasted by the program " + QUuid::createUuid().toString(QUuid::Id128).left(8) + " 4711";
        copyText(home, text);
        QTRY_VERIFY_WITH_TIMEOUT(findClip(repository, [&](const ClipRecord &r) { return r.text == text; }), 60000);

        const auto xdotool = [&](const QStringList &arguments) {
            QProcess process;
            process.setProcessEnvironment(home.environment());
            process.start("xdotool", arguments);
            return process.waitForFinished(startTimeoutMs) && process.exitCode() == 0;
        };
        // A window manager busy with other windows may miss one activation: ask until it holds.
        const QString targetWindow = QString::number(target.windowA);
        const auto targetIsActive = [&] {
            QProcess active;
            active.setProcessEnvironment(home.environment());
            active.start("xdotool", {"getactivewindow"});
            return active.waitForFinished(startTimeoutMs) && active.readAllStandardOutput().trimmed() == targetWindow;
        };
        QTRY_VERIFY_WITH_TIMEOUT((xdotool({"windowactivate", targetWindow}), targetIsActive()), 60000);
        // Keys typed while the window manager moves the focus to the panel go nowhere.
        QVERIFY2(openPanelByShortcut(home), qPrintable(program.errors().right(2000)));
        QVERIFY(xdotool({"type", "--delay", "40", "4711"}));
        // The search runs at once on the paste key, so no wait for its debounce.
        QVERIFY(xdotool({"key", "ctrl+Return"}));
        QTRY_VERIFY2_WITH_TIMEOUT(target.text('A') == text, qPrintable(target.text('A') + '\n' + program.errors().right(2000)), startTimeoutMs);
        // The paste key is logged; the shortcut and the keys typed into the search field are not.
        const QRegularExpression pasteLine("key handled keyCode=[1-9][0-9]* mods=ctrl action=paste\n");
        QVERIFY2(program.errors().contains(pasteLine), qPrintable(program.errors()));
        QCOMPARE(program.errors().count("key handled"), 1);
        // Reading the copy, naming its source, finding the window in front, the shortcut
        // and the keystroke all went over those same connections.
        QCOMPARE(displayConnectionsOf(program.process.processId()).value_or(-1), 3);
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
    }

    // Without a compositing manager see-through pixels show black: the panel is then its
    // card alone, square, and takes the shadow's room back when a compositor starts.
    void thePanelFillsItsWindowWithoutACompositorAndFollowsOneThatStarts()
    {
        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test");
        if (QStandardPaths::findExecutable("xcompmgr").isEmpty())
            QSKIP("needs xcompmgr");
        ScreenReader screen;
        QVERIFY2(!screen.compositorRuns(), "a compositing manager already runs on the test display");
        Home home;
        // A root of a colour of its own, so a pixel the card leaves see-through is told apart.
        QProcess::execute("xsetroot", {"-solid", "#3366aa"});
        home.completeOnboarding();
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        QVERIFY(openPanelByShortcut(home));
        const std::optional<QByteArray> panelId = xdotool(home, {"search", "--onlyvisible", "--name", "^Quorvane$"});
        QVERIFY(panelId);
        const xcb_window_t panel = panelId->split('\n').constFirst().toUInt();
        QRect square = screen.windowRect(panel);
        QVERIFY(!square.isEmpty());
        const std::optional<quint32> black = 0x000000;
        const QPoint away = square.contains(0, 1023) ? QPoint(1279, 0) : QPoint(0, 1023);
        const std::optional<quint32> root = screen.pixel(away);
        // Each corner shows the card's edge, neither black nor the root behind it, once
        // the window manager has placed the window.
        const auto cardFillsItsWindow = [&] {
            square = screen.windowRect(panel);
            const auto corners = screen.corners(square);
            return !square.isEmpty() && !corners.contains(black) && !corners.contains(root);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(cardFillsItsWindow(), qPrintable(QString::number(root.value_or(0), 16)), 60000);

        QProcess compositor;
        compositor.setProcessEnvironment(home.environment());
        compositor.start("xcompmgr", {});
        QVERIFY(compositor.waitForStarted(startTimeoutMs));
        const auto stopCompositor = qScopeGuard([&] {
            compositor.terminate();
            compositor.waitForFinished(10000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(screen.compositorRuns(), 60000);
        // The card keeps its place; the window grows around it by the shadow's room.
        const QRect withShadow = square.adjusted(-24, -24, 24, 24);
        QTRY_COMPARE_WITH_TIMEOUT(screen.windowRect(panel), withShadow, 60000);
        // Its corners are in the shadow's room: what lies beneath shows through.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.corners(withShadow).contains(black), 60000);

        compositor.terminate();
        QVERIFY(compositor.waitForFinished(startTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(!screen.compositorRuns(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(screen.windowRect(panel), square, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.corners(square).contains(black), 60000);
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
    }

    // A new profile excludes the password managers by the ids their Linux desktop files
    // have, none of macOS's; a profile that exists keeps its list as the user left it.
    void aNewProfileExcludesLinuxPasswordManagersAndAnOldOneKeepsItsList()
    {
        Home home;
        home.completeOnboarding();
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        const auto startAndQuit = [&] {
            Program program(home);
            QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
            QVERIFY(program.quitBySignal());
            QCOMPARE(program.process.exitCode(), 0);
        };
        const auto excluded = [&] {
            ClipDatabase reader(home.storePath(), key, clock);
            QStringList list = ExcludedAppRepository(reader).list();
            list.sort();
            return list;
        };
        startAndQuit();
        QStringList linuxIds{"1password", "bitwarden", "com.bitwarden.desktop", "keepass2", "org.gnome.World.Secrets",
                             "org.gnome.seahorse.Application", "org.kde.kwalletmanager5", "org.keepassxc.KeePassXC"};
        linuxIds.sort();
        QCOMPARE(excluded(), linuxIds);

        // The user removes one, and an older profile's macOS id is still listed.
        {
            ClipDatabase writer(home.storePath(), key, clock);
            ExcludedAppRepository repository(writer);
            repository.remove("org.keepassxc.KeePassXC");
            repository.add("com.apple.keychainaccess");
            repository.add("org.example.Vault");
        }
        const QStringList changed = excluded();
        startAndQuit();
        QCOMPARE(excluded(), changed);
        QVERIFY(!changed.contains("org.keepassxc.KeePassXC"));
    }

    // The session log of a start, copies, the menu, the panel, the palette and a paste:
    // one category scheme, the lines a user or an administrator reads, in the form they
    // are written, and nothing meant for debugging.
    void aSessionLogsWhatAUserNeedsAndNoMore()
    {
        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test");
        PasteTargetProcess target;
        QVERIFY(target.start(QStringLiteral(QUORVANE_PASTE_TARGET)));
        Home home;
        home.completeOnboarding();
        QProcess tray;
        tray.setProcessEnvironment(home.environment());
        tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                              "--SetDockType", "false"});
        QVERIFY2(tray.waitForStarted(startTimeoutMs), "trayer is needed for this test");
        const auto stopTray = qScopeGuard([&] {
            tray.terminate();
            tray.waitForFinished(5000);
        });
        QProcessEnvironment environment = home.environment();
        environment.remove("QT_LOGGING_RULES");
        Program program(environment);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        const QString text = "logged session " + QUuid::createUuid().toString(QUuid::Id128).left(8) + " 4711";
        HistoryReader reader(home);
        copyText(home, text);
        QVERIFY2(QTest::qWaitFor([&] { return reader.holds(text); }, startTimeoutMs), qPrintable(program.errors()));

        // The recent-clips menu from the tray icon, once the tray holds it.
        const auto iconCentre = [&]() -> std::optional<QPoint> {
            const std::optional<QByteArray> found =
                xdotool(home, {"search", "--onlyvisible", "--pid", QString::number(program.process.processId())});
            for (const QByteArray &window : found.value_or(QByteArray()).split('\n')) {
                const std::optional<QByteArray> shell = xdotool(home, {"getwindowgeometry", "--shell", window});
                QHash<QByteArray, int> values;
                for (const QByteArray &line : shell.value_or(QByteArray()).split('\n'))
                    if (const QList<QByteArray> pair = line.split('='); pair.size() == 2)
                        values.insert(pair.at(0), pair.at(1).toInt());
                if (values.value("X") > 1000 && values.value("Y") < 30 && values.value("HEIGHT") < 40)
                    return QPoint(values.value("X") + values.value("WIDTH") / 2, values.value("Y") + values.value("HEIGHT") / 2);
            }
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(iconCentre(), 60000);
        // The menu is one more window of the program on screen.
        const auto windowsShown = [&] {
            const QByteArray found =
                xdotool(home, {"search", "--onlyvisible", "--pid", QString::number(program.process.processId())})
                    .value_or(QByteArray())
                    .trimmed();
            return found.isEmpty() ? 0 : int(found.split('\n').size());
        };
        const int beforeMenu = windowsShown();
        QDeadlineTimer clicking(startTimeoutMs);
        while (windowsShown() <= beforeMenu && !clicking.hasExpired()) {
            const QPoint centre = *iconCentre();
            xdotool(home, {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
            QTest::qWaitFor([&] { return windowsShown() > beforeMenu; }, 2000);
        }
        QVERIFY2(windowsShown() > beforeMenu, qPrintable(program.errors()));
        QVERIFY(xdotool(home, {"key", "Escape"}));

        // The panel and its palette, then a paste into the window in front.
        const QString targetWindow = QString::number(target.windowA);
        QTRY_VERIFY_WITH_TIMEOUT((xdotool(home, {"windowactivate", targetWindow}),
                                  xdotool(home, {"getactivewindow"}) == targetWindow.toUtf8()), 60000);
        QVERIFY(openPanelByShortcut(home));
        QVERIFY(xdotool(home, {"key", "ctrl+k"}));
        QVERIFY(xdotool(home, {"key", "Escape"}));
        QVERIFY(xdotool(home, {"type", "--delay", "40", "4711"}));
        QVERIFY(xdotool(home, {"key", "ctrl+Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(target.text('A'), text, startTimeoutMs);
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);

        const QString log = program.errors();
        // Lines the user or administrator reads, as they are meant to read.
        QVERIFY2(log.contains(QRegularExpression("app\\.quorvane\\.Quorvane\\.app: capture running \\(history in ")), qPrintable(log));
        // Which application a copy came from, and whether it held a secret, stay out of it,
        // and so does every key, paste, opening of the menu and the application pasted into.
        for (const char *perEvent : {"captured kind=", "stored kind=", "skipped change", "source=", "recent menu opened",
                                     "key handled", "paste requested", "outcome=", "frontmost="})
            QVERIFY2(!log.contains(QLatin1String(perEvent)), qPrintable(log));
        // Every line of ours in one scheme; nothing for debugging.
        for (const QString &line : log.split(u'\n', Qt::SkipEmptyParts)) {
            QVERIFY2(!line.startsWith("Quorvane:") && !line.startsWith("quorvane."), qPrintable(line));
            if (line.startsWith("app.quorvane."))
                QVERIFY2(!line.contains("= "), qPrintable(line)); // a value printed apart from its name
        }
        for (const char *debugging : {"tray background", "capture started", "capture stopped", "seeded the excluded"})
            QVERIFY2(!log.contains(debugging), debugging);
    }

    void aTakenShortcutIsAnnouncedOnTheDesktopAtStart()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "notification server");
        NotificationServer server;
        QVERIFY(bus.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.Notifications"));
        OtherX11Client holder;
        QVERIFY(holder.grabV(XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT));

        Home home;
        home.completeOnboarding();
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        QVERIFY(program.errors().contains("the global shortcut does not work"));
        // Standard error is not where a user looks: the desktop shows it.
        QTRY_VERIFY_WITH_TIMEOUT(!server.notices.isEmpty(), 60000);
        QCOMPARE(server.notices.first().first, QStringLiteral("The panel shortcut is unavailable"));
        QVERIFY2(server.notices.first().second.contains("Super+Shift+V is already used by another application."),
                 qPrintable(server.notices.first().second));
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
        bus.unregisterService("org.freedesktop.Notifications");
        QDBusConnection::disconnectFromBus("notification server");
    }

    // With the images folder unusable, images are lost while texts are stored: the
    // desktop is told once that copies are lost, not that they are kept again when a text
    // is stored, and, once an image is stored again, that they are kept again, in place
    // of the first notice.
    void lostImagesAreToldOnceAndTheirReturnInPlaceOfIt()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "notification server");
        const auto disconnect = qScopeGuard([&] {
            bus.unregisterService("org.freedesktop.Notifications");
            QDBusConnection::disconnectFromBus("notification server");
        });
        NotificationServer server;
        QVERIFY(bus.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.Notifications"));

        Home home;
        home.completeOnboarding();
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        const QString images = QFileInfo(home.storePath()).dir().filePath("images");
        QVERIFY(QDir(images).removeRecursively());
        {
            QFile blocking(images);
            QVERIFY(blocking.open(QIODevice::WriteOnly));
        }

        copyImage(home, QSize(40, 30), Qt::red);
        QTRY_COMPARE_WITH_TIMEOUT(server.notices.size(), 1, 60000);
        QCOMPARE(server.notices.first().first, QStringLiteral("Quorvane is not keeping what you copy"));
        QVERIFY(!storeANote(home).isEmpty());
        copyImage(home, QSize(40, 30), Qt::green);
        // Taken in turn: once the note after it is stored, the image has been lost.
        QVERIFY(!storeANote(home).isEmpty());
        QCOMPARE(server.notices.size(), 1);

        QVERIFY(QFile::remove(images));
        copyImage(home, QSize(40, 30), Qt::blue);
        QTRY_COMPARE_WITH_TIMEOUT(server.notices.size(), 2, 60000);
        QCOMPARE(server.notices.at(1).first, QStringLiteral("Quorvane keeps what you copy again"));
        QCOMPARE(server.replaced, (QList<uint>{0, 1}));
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
    }

    // Alt+Z in the panel is stored at once and read at the next start.
    void theWrapChoiceSurvivesARestart()
    {
        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test");
        Home home;
        home.completeOnboarding();
        const auto stored = [&] {
            return QSettings(home.configPath(), QSettings::IniFormat).value("previewWrap").toString();
        };
        // Wrapped by default: the first Alt+Z turns it off, the one after the restart on.
        for (const QString expected : {QStringLiteral("false"), QStringLiteral("true")}) {
            Program program(home);
            QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
            QVERIFY(openPanelByShortcut(home));
            QVERIFY(xdotool(home, {"key", "alt+z"}));
            QTRY_COMPARE_WITH_TIMEOUT(stored(), expected, 60000);
            QVERIFY(program.quitBySignal());
            QCOMPARE(program.process.exitCode(), 0);
        }
    }

    void startWithClipsPrunesByRetentionKeepsPinnedAndRecordsAtOnce()
    {
        Home home;
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        const QDateTime now = clock.now();
        {
            ClipDatabase seed(home.storePath(), key, clock);
            ClipRepository repository(seed);
            repository.insert(NewClip{"text", QStringLiteral("old note")}, now.addDays(-2), true);
            const ClipRecord pinned = repository.insert(NewClip{"text", QStringLiteral("old pinned")}, now.addDays(-2), true);
            repository.setPinned(*pinned.id, true);
            repository.insert(NewClip{"text", QStringLiteral("fresh note")}, now.addSecs(-60), true);
        }
        const QString config = home.dir.filePath("config/Quorvane/Quorvane.conf");
        {
            QSettings settings(config, QSettings::IniFormat);
            settings.setValue("settings.retention", "day1");
        }

        // Clips in the store: no walkthrough, capture runs at once.
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        ClipDatabase reader(home.storePath(), key, clock);
        ClipRepository repository(reader);
        const auto texts = [&] {
            QStringList list;
            for (const ClipRecord &record : repository.recentClips(50))
                list << record.text.value_or(QString());
            list.sort();
            return list;
        };
        QTRY_COMPARE_WITH_TIMEOUT(texts(), (QStringList{"fresh note", "old pinned"}), 60000);

        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
        const QFileInfo wal(home.storePath() + "-wal");
        QVERIFY2(!wal.exists() || wal.size() == 0, qPrintable(QString::number(wal.size())));
        QCOMPARE(QSettings(config, QSettings::IniFormat).value("onboarding.completed").toString(), QStringLiteral("true"));
    }

    void killedDuringABurstOfCopiesLosesNoCommittedClipAndStartsCleanAgain()
    {
        Home home;
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        const QString tag = QUuid::createUuid().toString(QUuid::Id128);
        const auto burstTexts = [&](ClipRepository &repository) {
            QSet<QString> texts;
            for (const ClipRecord &record : repository.recentClips(200))
                if (record.text && record.text->startsWith("burst " + tag))
                    texts.insert(*record.text);
            return texts;
        };

        QSet<QString> committed;
        home.completeOnboarding();
        {
            Program program(home);
            QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
            ClipDatabase reader(home.storePath(), key, clock);
            ClipRepository repository(reader);
            // Paced on what the program committed, not on how fast this machine copies:
            // each copy is waited for, then one more is made and the process dies at once.
            for (int copied = 0; copied < 5; ++copied) {
                const QString text = QStringLiteral("burst %1 %2").arg(tag).arg(copied);
                copyText(home, text);
                QTRY_VERIFY2_WITH_TIMEOUT(burstTexts(repository).contains(text), qPrintable(program.errors()), 60000);
            }
            committed = burstTexts(repository);
            QCOMPARE(committed.size(), 5);
            copyText(home, QStringLiteral("burst %1 5").arg(tag));
            ::kill(program.process.processId(), SIGKILL);
            QVERIFY(program.process.waitForFinished(startTimeoutMs));
            QCOMPARE(program.process.exitStatus(), QProcess::CrashExit);
        }

        // The next start recovers the log and goes on capturing.
        Program again(home);
        QVERIFY2(again.waitFor("capture running"), qPrintable(again.errors()));
        ClipDatabase reader(home.storePath(), key, clock);
        ClipRepository repository(reader);
        const QSet<QString> after = burstTexts(repository);
        QVERIFY2(after.contains(committed), qPrintable(QStringList(committed.values()).join(", ")));
        const QString later = "after the crash " + tag;
        copyText(home, later);
        QTRY_VERIFY_WITH_TIMEOUT(findClip(repository, [&](const ClipRecord &r) { return r.text == later; }), 60000);
        QVERIFY(again.quitBySignal());
        QCOMPARE(again.process.exitCode(), 0);
    }

    void randomBytesAsTheStoreQuitWithTheFailureAndStayUntouched()
    {
        Home home;
        QVERIFY(QDir().mkpath(QFileInfo(home.storePath()).path()));
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        {
            QFile file(home.storePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(noise);
        }
        const QByteArray before = fileHash(home.storePath());
        // The keyring holds a key, just not this file's.
        KeychainKeyProvider(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService()).key();

        Program program(home);
        QVERIFY2(program.waitFor("can’t open its encrypted history"), qPrintable(program.errors()));
        QVERIFY2(program.waitFor("is not a Quorvane history"), qPrintable(program.errors()));
        QVERIFY2(!program.errors().contains("SQLite error"), qPrintable(program.errors()));
        QVERIFY(!program.errors().contains("capture running"));
        // The alert waits for its "Quit"; a signal closes it the same way.
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 1);
        QCOMPARE(fileHash(home.storePath()), before);
        QVERIFY(!QFileInfo(home.storePath() + "-wal").exists() || QFileInfo(home.storePath() + "-wal").size() == 0);
    }

    // The alert waits for its "Quit"; a quit signal closes it the same way. The program
    // ends with the failure's code also when the quit's bound ends it: another client
    // holds the display, so the alert cannot be taken down in time.
    void noSecretServiceSaysWhatToStartAndLeavesNoFile_data()
    {
        QTest::addColumn<bool>("displayHeld");
        QTest::newRow("display free") << false;
        QTest::newRow("display held by another client") << true;
    }
    void noSecretServiceSaysWhatToStartAndLeavesNoFile()
    {
        QFETCH(bool, displayHeld);
        Home home;
        PrivateSessionBus bus(home);
        QVERIFY2(!bus.address.isEmpty(), "dbus-daemon did not start");
        Program program(bus.environment(home));
        QVERIFY2(program.waitFor("Start gnome-keyring or another Secret Service provider"), qPrintable(program.errors()));
        QVERIFY2(program.errors().contains("can’t open its encrypted history"), qPrintable(program.errors()));
        QVERIFY2(program.errors().contains("No keyring service answers on the session bus"), qPrintable(program.errors()));
        QVERIFY2(!program.errors().contains("status"), qPrintable(program.errors()));
        QVERIFY(!program.errors().contains("capture running"));
        OtherX11Client holder;
        QVERIFY(!displayHeld || holder.holdServer());
        ::kill(program.process.processId(), SIGTERM);
        const bool ended = program.process.waitForFinished(startTimeoutMs);
        holder.releaseServer();
        QVERIFY2(ended, qPrintable(program.errors()));
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 1);
        // Ended at the bound, the program cannot take its lock file away; nothing else.
        const QStringList left = filesLeft(home);
        if (displayHeld)
            QVERIFY2(std::all_of(left.cbegin(), left.cend(), [](const QString &file) { return file.endsWith(".lock"); }),
                     qPrintable(left.join(u' ')));
        else
            QCOMPARE(left, QStringList());
    }

    // A keyring that the bus starts on demand but that never answers: within a few
    // seconds the log and the desktop say what the program waits for and what to do,
    // and the program goes on waiting.
    void aKeyringThatNeverAnswersIsNamedWhileTheProgramWaits()
    {
        Home home;
        const QString services = home.dir.filePath("services");
        QVERIFY(QDir().mkpath(services));
        QFile service(services + "/org.freedesktop.secrets.service");
        QVERIFY(service.open(QIODevice::WriteOnly));
        // Never takes its name, and leaves with the bus.
        service.write("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sh -c 'while dbus-send "
                      "--bus=\"$DBUS_STARTER_ADDRESS\" --dest=org.freedesktop.DBus / org.freedesktop.DBus.Peer.Ping; "
                      "do sleep 1; done'\n");
        service.close();
        PrivateSessionBus bus(home, services);
        QVERIFY2(!bus.address.isEmpty(), "dbus-daemon did not start");
        QDBusConnection desktop = QDBusConnection::connectToBus(bus.address, "private desktop");
        const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus("private desktop"); });
        NotificationServer server;
        QVERIFY(desktop.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService("org.freedesktop.Notifications"));

        Program program(bus.environment(home));
        QVERIFY2(program.waitFor("waiting for the keyring", beforeTheCallGivesUpMs), qPrintable(program.errors()));
        QVERIFY2(program.errors().contains("restart gnome-keyring"), qPrintable(program.errors()));
        // Still waiting: the store is neither open nor given up.
        QVERIFY(!program.errors().contains("can’t open its encrypted history"));
        QVERIFY(!program.errors().contains("capture running"));
        QCOMPARE(program.process.state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(!server.notices.isEmpty(), 60000);
        QCOMPARE(server.notices.first().first, QStringLiteral("Quorvane is waiting for the keyring"));
        // A quit signal ends the wait, and the start leaves nothing behind.
        QVERIFY2(program.quitBySignal(beforeTheCallGivesUpMs), "still waiting for the keyring after the quit signal");
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(filesLeft(home), QStringList());
    }

    // A keyring that owns its name on the bus and never answers (a stopped daemon): a
    // quit signal while the program waits for it ends the program at once, wherever the
    // start was (the former product's items are looked for first), with the files as
    // they were.
    void aQuitSignalWhileTheKeyringNeverAnswersEndsTheStart_data()
    {
        QTest::addColumn<bool>("existingHistory");
        QTest::newRow("new history") << false;
        QTest::newRow("existing history") << true;
    }
    void aQuitSignalWhileTheKeyringNeverAnswersEndsTheStart()
    {
        QFETCH(bool, existingHistory);
        Home home;
        home.completeOnboarding();
        PrivateSessionBus bus(home);
        QVERIFY2(!bus.address.isEmpty(), "dbus-daemon did not start");
        QVERIFY2(bus.startKeyring(home), "gnome-keyring-daemon did not start");
        if (existingHistory) {
            Program first(bus.environment(home));
            QVERIFY2(first.waitFor("capture running"), qPrintable(first.errors()));
            QVERIFY(first.quitBySignal());
        }
        const QStringList filesBefore = filesLeft(home);
        const QByteArray storeBefore = fileHash(home.storePath());
        const qint64 keyring = bus.keyring.processId();
        QCOMPARE(::kill(keyring, SIGSTOP), 0);
        const auto wake = qScopeGuard([keyring] { ::kill(keyring, SIGCONT); });

        Program program(bus.environment(home));
        QVERIFY2(program.waitFor("waiting for the keyring", beforeTheCallGivesUpMs), qPrintable(program.errors()));
        ::kill(program.process.processId(), SIGTERM);
        QVERIFY2(program.process.waitForFinished(beforeTheCallGivesUpMs), "still waiting for the keyring after the quit signal");
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(!program.errors().contains("can’t open"), qPrintable(program.errors()));
        // What the quit cut short did not fail.
        QVERIFY2(!program.errors().contains(" failed"), qPrintable(program.errors()));
        QCOMPARE(filesLeft(home), filesBefore);
        QCOMPARE(fileHash(home.storePath()), storeBefore);
    }

    // The same keyring, answering again once D-Bus has given up on a call: the program
    // has gone on waiting, as its notice says, and starts.
    void aKeyringThatAnswersLateIsWaitedFor()
    {
        Home home;
        home.completeOnboarding();
        PrivateSessionBus bus(home);
        QVERIFY2(!bus.address.isEmpty(), "dbus-daemon did not start");
        QVERIFY2(bus.startKeyring(home), "gnome-keyring-daemon did not start");
        {
            Program first(bus.environment(home));
            QVERIFY2(first.waitFor("capture running"), qPrintable(first.errors()));
            QVERIFY(first.quitBySignal());
        }
        const qint64 keyring = bus.keyring.processId();
        QCOMPARE(::kill(keyring, SIGSTOP), 0);
        auto wake = qScopeGuard([keyring] { ::kill(keyring, SIGCONT); });

        Program program(bus.environment(home));
        // D-Bus gives up on a call after 25 s.
        QVERIFY2(program.waitFor("did not answer it in time; asking again", 120000), qPrintable(program.errors()));
        QCOMPARE(::kill(keyring, SIGCONT), 0);
        wake.dismiss();
        QVERIFY2(program.waitFor("capture running", 120000), qPrintable(program.errors()));
        QVERIFY2(!program.errors().contains("can’t open"), qPrintable(program.errors()));
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
    }

    void aHistoryWhoseKeyIsMissingGetsNoNewKey()
    {
        Home home;
        SystemClock clock;
        {
            // Written with a key the keyring does not hold (lost, or not restored yet).
            const InMemoryKeyProvider lostKey = InMemoryKeyProvider::random();
            ClipDatabase seed(home.storePath(), lostKey, clock);
            ClipRepository(seed).insert(NewClip{"text", QStringLiteral("kept across the loss")}, clock.now(), true);
            seed.checkpoint();
        }
        const QByteArray before = fileHash(home.storePath());
        PrivateSessionBus bus(home);
        QVERIFY2(!bus.address.isEmpty(), "dbus-daemon did not start");
        QVERIFY2(bus.startKeyring(home), "gnome-keyring-daemon did not start");

        // Twice: a key made and stored by the first start would be found by the second.
        for (int start = 0; start < 2; ++start) {
            Program program(bus.environment(home));
            QVERIFY2(program.waitFor("The key of the existing history is missing from the keyring"),
                     qPrintable(program.errors()));
            QVERIFY(!program.errors().contains("capture running"));
            QVERIFY(program.quitBySignal());
            QCOMPARE(program.process.exitCode(), 1);
            QCOMPARE(fileHash(home.storePath()), before);
        }
    }

    void aStoreMadeReadOnlyIsReportedAndKeepsItsMode()
    {
        Home home;
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        {
            ClipDatabase seed(home.storePath(), key, clock);
            ClipRepository(seed).insert(NewClip{"text", QStringLiteral("kept as it is")}, clock.now(), true);
        }
        QVERIFY(QFile::setPermissions(home.storePath(), QFileDevice::ReadOwner));
        const QByteArray before = fileHash(home.storePath());

        Program program(home);
        QVERIFY2(program.waitFor("can’t open its encrypted history"), qPrintable(program.errors()));
        QVERIFY2(program.errors().contains("read-only"), qPrintable(program.errors()));
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 1);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(home.storePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0400));
        QCOMPARE(fileHash(home.storePath()), before);
    }

    // Another program's unencrypted database under the history's name: refused before
    // anything is asked of the keyring or changed on disk, its mode included.
    void aPlainSQLiteDatabaseIsRefusedAndKeepsItsMode()
    {
        Home home;
        QVERIFY(QDir().mkpath(QFileInfo(home.storePath()).path()));
        {
            Connection foreign(home.storePath());
            foreign.execute("CREATE TABLE notes(text TEXT)");
            foreign.execute("INSERT INTO notes VALUES ('kept as it is')");
        }
        QVERIFY(QFile::setPermissions(home.storePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                            | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const QByteArray before = fileHash(home.storePath());

        Program program(home);
        QVERIFY2(program.waitFor("can’t open its encrypted history"), qPrintable(program.errors()));
        QVERIFY2(program.waitFor("is not a Quorvane history"), qPrintable(program.errors()));
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 1);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(home.storePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0644));
        QCOMPARE(fileHash(home.storePath()), before);
        QVERIFY(!QFileInfo::exists(home.storePath() + "-wal"));
        QVERIFY(!QFileInfo::exists(home.storePath() + "-shm"));
    }

    void secondStartHandsOverAndTheFirstKeepsRunning()
    {
        Home home;
        home.completeOnboarding();
        Program first(home);
        QVERIFY2(first.waitFor("capture running"), qPrintable(first.errors()));

        QProcess second;
        second.setProcessEnvironment(home.environment());
        second.start(QStringLiteral(QUORVANE_PROGRAM), {});
        QVERIFY(second.waitForFinished(startTimeoutMs));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(QString::fromUtf8(second.readAllStandardError()).contains("already running"));

        // The running copy shows its panel.
        QProcess search;
        search.setProcessEnvironment(home.environment());
        search.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Quorvane$"});
        QVERIFY(search.waitForFinished(startTimeoutMs));
        QCOMPARE(search.exitCode(), 0);
        QCOMPARE(first.process.state(), QProcess::Running);
        QVERIFY(first.quitBySignal());
        QCOMPARE(first.process.exitCode(), 0);
    }

    // A start from a shell with another runtime folder (ssh, su, a bare session) finds
    // the history taken: it cannot reach the running copy, says so, and records nothing.
    void aSecondStartWithAnotherRuntimeFolderLeavesTheHistoryToTheFirst()
    {
        Home home;
        home.completeOnboarding();
        Program first(home);
        QVERIFY2(first.waitFor("capture running"), qPrintable(first.errors()));

        QProcessEnvironment elsewhere = home.environment();
        QVERIFY(QDir(home.dir.path()).mkpath("runtime-elsewhere"));
        QFile::setPermissions(home.dir.filePath("runtime-elsewhere"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        elsewhere.insert("XDG_RUNTIME_DIR", home.dir.filePath("runtime-elsewhere"));
        {
            Program second(elsewhere);
            const auto stop = qScopeGuard([&] {
                second.process.kill();
                second.process.waitForFinished(10000);
            });
            QVERIFY2(second.process.waitForFinished(startTimeoutMs), qPrintable(second.errors()));
            QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.process.exitCode(), 1);
            QVERIFY2(second.errors().contains("already running for this history")
                         && second.errors().contains("records nothing"),
                     qPrintable(second.errors()));
            QVERIFY2(!second.errors().contains("capture running"), qPrintable(second.errors()));
        }

        // One copy stores each copy once.
        SystemClock clock;
        KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
        const QString note = "one writer " + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            ClipDatabase reader(home.storePath(), key, clock);
            ClipRepository repository(reader);
            copyText(home, note);
            QTRY_VERIFY_WITH_TIMEOUT(findClip(repository, [&](const ClipRecord &r) { return r.text == note; }), 60000);
        }
        QCOMPARE(first.process.state(), QProcess::Running);
        QVERIFY(first.quitBySignal());
        QCOMPARE(first.process.exitCode(), 0);

        // The lock went with the first copy: the next start, from anywhere, records.
        Program again(elsewhere);
        QVERIFY2(again.waitFor("capture running"), qPrintable(again.errors()));
        QVERIFY(again.quitBySignal());
        QCOMPARE(again.process.exitCode(), 0);
        QCOMPARE(filesLeft(home).filter("lock"), QStringList());
    }

    // The data folder on a read-only mount (a read-only home, a full quota): the alert
    // says the history's folder cannot be written, and nothing changes.
    void aHistoryFolderThatCannotBeWrittenGivesTheAlert_data()
    {
        QTest::addColumn<bool>("existingHistory");
        QTest::newRow("new history") << false;
        QTest::newRow("existing history") << true;
    }
    void aHistoryFolderThatCannotBeWrittenGivesTheAlert()
    {
        QFETCH(bool, existingHistory);
        // A mount of its own needs a mount namespace: root's, or a user namespace's.
        const QStringList unshare = geteuid() == 0 ? QStringList{"--mount"} : QStringList{"--map-root-user", "--mount"};
        {
            QProcess probe;
            probe.start("unshare", unshare + QStringList{"sh", "-c", "mount --bind / /mnt && mount -o remount,bind,ro /mnt"});
            if (!probe.waitForFinished(startTimeoutMs) || probe.exitCode() != 0)
                QSKIP("cannot make a read-only mount here");
        }
        Home home;
        home.completeOnboarding();
        const QString data = home.dir.filePath("data");
        QVERIFY(QDir().mkpath(data));
        if (existingHistory) {
            Program first(home);
            QVERIFY2(first.waitFor("capture running"), qPrintable(first.errors()));
            QVERIFY(first.quitBySignal());
        }
        const QStringList filesBefore = filesLeft(home);
        const QByteArray storeBefore = fileHash(home.storePath());

        QProcess program;
        program.setProcessEnvironment(home.environment());
        program.start("unshare", unshare + QStringList{"sh", "-c", "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro "
                                                        "\"$1\" && exec \"$2\"", "sh", data, QUORVANE_PROGRAM});
        QString said;
        const auto waitFor = [&](const QString &text) {
            return QTest::qWaitFor([&] {
                said += QString::fromUtf8(program.readAllStandardError());
                return said.contains(text) || program.state() == QProcess::NotRunning;
            }, startTimeoutMs) && said.contains(text);
        };
        QVERIFY2(waitFor("can’t open its encrypted history"), qPrintable(said));
        QVERIFY2(said.contains("The history folder " + QDir(data).filePath("Quorvane") + " cannot be written"),
                 qPrintable(said));
        // The alert waits for its "Quit"; a signal closes it the same way.
        QCOMPARE(program.state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(home, "^Quorvane$").isEmpty(), startTimeoutMs);
        ::kill(program.processId(), SIGTERM);
        QVERIFY(program.waitForFinished(startTimeoutMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(filesLeft(home), filesBefore);
        QCOMPARE(fileHash(home.storePath()), storeBefore);
    }

    // The lock lies beside the history, not among other programs' folders. One that an
    // earlier release holds in the data folder is a copy running: this start leaves the
    // history to it. One such a copy left when it crashed is taken over, and removed at quit.
    void theLockLiesBesideTheHistoryAndAnEarlierReleasesLockIsHeeded()
    {
        Home home;
        home.completeOnboarding();
        const QString earlierLock = home.dir.filePath("data/quorvane.lock");
        QVERIFY(QDir().mkpath(home.dir.filePath("data")));
        const int held = ::open(QFile::encodeName(earlierLock).constData(), O_RDWR | O_CREAT, 0600);
        QVERIFY(held >= 0);
        const auto release = qScopeGuard([held] { ::close(held); });
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        const QStringList filesBefore = filesLeft(home);
        {
            Program second(home);
            QVERIFY2(second.process.waitForFinished(startTimeoutMs), qPrintable(second.errors()));
            QVERIFY2(second.errors().contains("already running for this history"), qPrintable(second.errors()));
            QVERIFY(!second.errors().contains("capture running"));
        }
        QCOMPARE(filesLeft(home), filesBefore);

        // Left by a crash: nobody holds it.
        QCOMPARE(::flock(held, LOCK_UN), 0);
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        QVERIFY(QFileInfo::exists(home.dir.filePath("data/Quorvane/quorvane.lock")));
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
        QCOMPARE(filesLeft(home).filter("lock"), QStringList());
    }

    // The former product's history: the lock is taken in its folder before the
    // migration moves it, and moves with it, so a second start meanwhile or later finds
    // it taken, and the quit removes it from where it is then.
    void aFormerHistoryMovesWithItsLock()
    {
        Home home;
        home.completeOnboarding();
        SystemClock clock;
        auto keychain = std::make_shared<SecretServiceKeychain>();
        const QByteArray key = KeychainKeyProvider(keychain, KeychainKeyProvider::defaultService()).key();
        // The former item holds the current key's bytes, so the suite's keyring serves
        // every later test as before.
        const QString formerService = QStringLiteral("app.strayfold.Strayfold.dbkey");
        keychain->addItem(formerService, QStringLiteral("database"), key);
        KeychainKeyProvider formerKey(keychain, formerService);
        QCOMPARE(formerKey.readKey(), std::optional(key));
        const QString note = "former " + QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            ClipDatabase former(home.dir.filePath("data/Strayfold/clips.sqlite"), formerKey, clock);
            ClipRepository(former).insert(NewClip{"text", note}, clock.now(), true);
            former.checkpoint();
        }

        Program first(home);
        QVERIFY2(first.waitFor("capture running"), qPrintable(first.errors()));
        QVERIFY(!QFileInfo::exists(home.dir.filePath("data/Strayfold")));
        QVERIFY(QFileInfo::exists(home.dir.filePath("data/Quorvane/quorvane.lock")));
        QVERIFY(HistoryReader(home).holds(note));
        {
            Program second(home);
            QVERIFY2(second.process.waitForFinished(startTimeoutMs), qPrintable(second.errors()));
            QVERIFY2(second.errors().contains("already running"), qPrintable(second.errors()));
        }
        QCOMPARE(first.process.state(), QProcess::Running);
        QVERIFY(first.quitBySignal());
        QCOMPARE(first.process.exitCode(), 0);
        QCOMPARE(filesLeft(home).filter("lock"), QStringList());
    }

    // Whatever is done to the files beside a running copy's history, a second start
    // finds the history taken and leaves it to the running copy: its lock file removed,
    // its folder moved away (the path then names no history: a start there would begin
    // a new one beside the running copy), and a copy of an earlier release, which looks
    // only at its own lock file in the data folder.
    void aSecondStartCannotGetRoundTheRunningCopy_data()
    {
        QTest::addColumn<QString>("disturbance");
        QTest::newRow("lock file removed") << "remove lock";
        QTest::newRow("history folder moved") << "move folder";
        QTest::newRow("earlier release started") << "earlier release";
    }
    void aSecondStartCannotGetRoundTheRunningCopy()
    {
        QFETCH(QString, disturbance);
        Home home;
        home.completeOnboarding();
        Program first(home);
        QVERIFY2(first.waitFor("capture running"), qPrintable(first.errors()));
        const QString data = home.dir.filePath("data");

        if (disturbance == "earlier release") {
            // Such a copy starts only when it can lock this file.
            const int fd = ::open(QFile::encodeName(data + "/quorvane.lock").constData(), O_RDWR | O_CREAT, 0600);
            QVERIFY(fd >= 0);
            const auto close = qScopeGuard([fd] { ::close(fd); });
            QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), -1);
            QCOMPARE(errno, EWOULDBLOCK);
        } else {
            if (disturbance == "remove lock")
                QVERIFY(QFile::remove(data + "/Quorvane/quorvane.lock"));
            else
                QVERIFY(QDir(data).rename("Quorvane", "Moved"));
            Program second(home);
            const auto stop = qScopeGuard([&] {
                second.process.kill();
                second.process.waitForFinished(10000);
            });
            QVERIFY2(second.process.waitForFinished(startTimeoutMs), qPrintable(second.errors()));
            QVERIFY2(!second.errors().contains("capture running"), qPrintable(second.errors()));
            QVERIFY2(second.errors().contains("already running"), qPrintable(second.errors()));
            QCOMPARE(second.process.exitCode(), 0);
            // Nothing of a new history where the running one was.
            QCOMPARE(QFileInfo::exists(data + "/Quorvane"), disturbance != "move folder");
        }
        QCOMPARE(first.process.state(), QProcess::Running);
        QVERIFY(first.quitBySignal());
        QCOMPARE(first.process.exitCode(), 0);
    }

    // A history folder moved while its copy runs takes the copy's later writes with it,
    // images too: nothing appears where the folder was.
    void aRunningCopyKeepsWritingWhereItsHistoryWent()
    {
        Home home;
        home.completeOnboarding();
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        const QString data = home.dir.filePath("data");
        QVERIFY(QDir(data).rename("Quorvane", "Moved"));

        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(0x20, 0x80, 0xc0));
        QTemporaryFile png(home.dir.filePath("XXXXXX.png"));
        QVERIFY(png.open());
        QVERIFY(image.save(&png, "PNG"));
        png.close();
        QProcess xclip;
        xclip.setProcessEnvironment(home.environment());
        xclip.setStandardOutputFile(QProcess::nullDevice());
        xclip.setStandardErrorFile(QProcess::nullDevice());
        xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-i", png.fileName()});
        QVERIFY(xclip.waitForFinished(startTimeoutMs));
        QCOMPARE(xclip.exitCode(), 0);
        const auto storedImages = [&] {
            return QDir(data + "/Moved/images").entryList({"*.bin"}, QDir::Files);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(storedImages().size() == 1, qPrintable(program.errors()), 60000);

        const QString note = "after the move " + QUuid::createUuid().toString(QUuid::WithoutBraces);
        copyText(home, note);
        {
            SystemClock clock;
            KeychainKeyProvider key(std::make_shared<SecretServiceKeychain>(), KeychainKeyProvider::defaultService());
            ClipDatabase moved(data + "/Moved/clips.sqlite", key, clock);
            ClipRepository repository(moved);
            QTRY_VERIFY_WITH_TIMEOUT(findClip(repository, [&](const ClipRecord &r) { return r.text == note; }), 60000);
            QVERIFY(findClip(repository, [&](const ClipRecord &r) {
                return r.imagePath && storedImages().contains(QFileInfo(*r.imagePath).fileName());
            }));
        }
        QVERIFY2(!QFileInfo::exists(data + "/Quorvane"), qPrintable(filesLeft(home).join('\n')));
        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(!QFileInfo::exists(data + "/Quorvane"), qPrintable(filesLeft(home).join('\n')));
    }

    // Help and the version are answered at once, without a display and whatever runs;
    // anything else the program does not know is refused. None of them starts it.
    void theCommandLineIsAnswered_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: quorvane" << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "--version" << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "Quorvane " << "";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << ""
                                        << "unknown option '--frobnicate'";
        QTest::newRow("argument") << QStringList{"notes.txt"} << 2 << "" << "unexpected argument 'notes.txt'";
    }
    void theCommandLineIsAnswered()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        Home home;
        home.completeOnboarding();
        Program running(home);
        QVERIFY2(running.waitFor("capture running"), qPrintable(running.errors()));
        for (const bool withDisplay : {true, false}) {
            QProcessEnvironment environment = home.environment();
            if (!withDisplay)
                environment.remove("DISPLAY");
            QProcess program;
            program.setProcessEnvironment(environment);
            program.start(QStringLiteral(QUORVANE_PROGRAM), arguments);
            const auto stop = qScopeGuard([&] {
                program.kill();
                program.waitForFinished(10000);
            });
            QVERIFY(program.waitForFinished(startTimeoutMs));
            const QString said = QString::fromUtf8(program.readAllStandardOutput());
            const QString complained = QString::fromUtf8(program.readAllStandardError());
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), exitCode);
            QVERIFY2(said.contains(out) && (out.isEmpty() || complained.isEmpty()), qPrintable(said + complained));
            QVERIFY2(complained.contains(err) && (err.isEmpty() || said.isEmpty()), qPrintable(said + complained));
            QVERIFY2(!complained.contains("already running"), qPrintable(complained));
        }
        // The running copy was not asked for its panel.
        QVERIFY(windowsNamed(home, "^Quorvane$").isEmpty());
        QVERIFY(running.quitBySignal());
        QCOMPARE(running.process.exitCode(), 0);
    }

    // A start on a full disk cannot write its new history: it says so and leaves
    // nothing behind, not even an empty file.
    void aStartOnAFullDiskLeavesNothing()
    {
        Home home;
        home.completeOnboarding();
        const QString data = home.dir.filePath("data");
        QVERIFY(QDir().mkpath(data));
        const QString listing = home.dir.filePath("left-on-the-disk");
        // A full tmpfs of its own over the data folder, in a mount namespace; what is left
        // on it is listed before the namespace, and the tmpfs with it, go.
        const QStringList unshare = geteuid() == 0 ? QStringList{"--mount"} : QStringList{"--map-root-user", "--mount"};
        const QString script = QStringLiteral(
            "mount -t tmpfs -o size=256k,mode=0700 tmpfs \"$1\" || exit 77; "
            "cat /dev/zero > \"$1/filler\" 2>/dev/null; "
            "\"$2\" & echo \"program $!\" >&2; wait $!; status=$?; "
            "(cd \"$1\" && find . -mindepth 1 ! -name filler) > \"$3\"; exit $status");
        QProcess program;
        program.setProcessEnvironment(home.environment());
        program.start("unshare", unshare + QStringList{"sh", "-c", script, "sh", data, QUORVANE_PROGRAM, listing});
        QString said;
        const auto saidOrEnded = [&](const QString &text) {
            return QTest::qWaitFor([&] {
                said += QString::fromUtf8(program.readAllStandardError());
                return said.contains(text) || program.state() == QProcess::NotRunning;
            }, startTimeoutMs) && said.contains(text);
        };
        if (!saidOrEnded("can’t open its encrypted history")) {
            program.waitForFinished(10000);
            if (program.exitCode() == 77)
                QSKIP("cannot mount a tmpfs here");
            QFAIL(qPrintable(said));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(home, "^Quorvane$").isEmpty(), startTimeoutMs);
        // The alert waits for its "Quit"; a signal closes it the same way.
        const QRegularExpressionMatch pid = QRegularExpression("program (\\d+)").match(said);
        QVERIFY2(pid.hasMatch(), qPrintable(said));
        QCOMPARE(::kill(pid.captured(1).toInt(), SIGTERM), 0);
        QVERIFY(program.waitForFinished(startTimeoutMs));
        QCOMPARE(program.exitCode(), 1);
        QFile left(listing);
        QVERIFY(left.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(left.readAll()), QString());
    }

    // The running program holds every clip and the key in its memory: no core file, and
    // no other process of the user may read it.
    void theRunningProgramKeepsItsMemoryToItself()
    {
        Home home;
        home.completeOnboarding();
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        const qint64 pid = program.process.processId();

        QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
        QVERIFY(limits.open(QIODevice::ReadOnly));
        const QString coreLine = QString::fromUtf8(limits.readAll()).split('\n').filter("Max core file size").value(0);
        QVERIFY2(coreLine.simplified().startsWith("Max core file size 0 0"), qPrintable(coreLine));
        QCOMPARE(openMemoryAsPeer(pid), EACCES);

        QVERIFY(program.quitBySignal());
        QCOMPARE(program.process.exitCode(), 0);
    }

    void windowsAndDialogsCarryTheirOwnTitles()
    {
        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test");
        Home home;
        Program program(home);
        QVERIFY2(program.waitFor("capture waits for the first-run walkthrough"), qPrintable(program.errors()));
        // What xdotool printed, or none when it failed.
        const auto xdotool = [&](const QStringList &arguments) -> std::optional<QString> {
            QProcess process;
            process.setProcessEnvironment(home.environment());
            process.start("xdotool", arguments);
            if (!process.waitForFinished(startTimeoutMs) || process.exitCode() != 0)
                return std::nullopt;
            return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        };
        // Windows are found by part of their name, so a title with anything added to it
        // is still found, and then read whole.
        const auto find = [&](const QString &name) {
            return xdotool({"search", "--sync", "--onlyvisible", "--pid", QString::number(program.process.processId()),
                            "--all", "--name", name})
                .value_or(QString())
                .section(u'\n', 0, 0);
        };
        const QString walkthrough = find("Welcome");
        QVERIFY(!walkthrough.isEmpty());
        QCOMPARE(xdotool({"getwindowname", walkthrough}), std::optional<QString>("Welcome to Quorvane"));

        // Ctrl+comma opens the settings window from the walkthrough.
        QVERIFY(xdotool({"windowactivate", "--sync", walkthrough}));
        QVERIFY(xdotool({"key", "ctrl+comma"}));
        const QString settings = find("Settings");
        QVERIFY(!settings.isEmpty());
        QCOMPARE(xdotool({"getwindowname", settings}), std::optional<QString>("Quorvane Settings"));

        // Escape in the walkthrough asks whether to skip it.
        QVERIFY(xdotool({"windowactivate", "--sync", walkthrough}));
        QVERIFY(xdotool({"key", "Escape"}));
        const QString question = find("^Onboarding$");
        QVERIFY(!question.isEmpty());
        QCOMPARE(xdotool({"getwindowname", question}), std::optional<QString>("Onboarding"));
        QVERIFY(program.quitBySignal());
    }

    void ctrlQInTheManagementMenuQuits()
    {
        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test");
        Home home;
        home.completeOnboarding();
        QProcess tray;
        tray.setProcessEnvironment(home.environment());
        tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                              "--SetDockType", "false"});
        QVERIFY2(tray.waitForStarted(startTimeoutMs), "trayer is needed for this test");
        const auto stopTray = qScopeGuard([&] {
            tray.terminate();
            tray.waitForFinished(5000);
        });
        Program program(home);
        QVERIFY2(program.waitFor("capture running"), qPrintable(program.errors()));
        // The program's visible windows with their frames: its tray icon and open menus.
        const auto visibleWindows = [&] {
            const auto run = [&](const QStringList &arguments) {
                QProcess xdotool;
                xdotool.setProcessEnvironment(home.environment());
                xdotool.start("xdotool", arguments);
                xdotool.waitForFinished(startTimeoutMs);
                return xdotool.readAllStandardOutput();
            };
            QList<QRect> frames;
            const QByteArray found =
                run({"search", "--onlyvisible", "--pid", QString::number(program.process.processId())});
            for (const QByteArray &window : found.split('\n')) {
                if (window.trimmed().isEmpty())
                    continue;
                QHash<QString, int> values;
                for (const QByteArray &line : run({"getwindowgeometry", "--shell", QString::fromLatin1(window)}).split('\n')) {
                    const QList<QByteArray> pair = line.split('=');
                    if (pair.size() == 2)
                        values.insert(QString::fromLatin1(pair.at(0)), pair.at(1).toInt());
                }
                frames.append(QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT")));
            }
            return frames;
        };
        // The icon, once the tray at the top right holds it.
        const auto icon = [&]() -> std::optional<QRect> {
            for (const QRect &frame : visibleWindows())
                if (frame.x() > 1000 && frame.y() < 30 && frame.height() < 40)
                    return frame;
            return std::nullopt;
        };
        const auto menuOpen = [&] {
            const QList<QRect> frames = visibleWindows();
            return std::any_of(frames.cbegin(), frames.cend(), [](const QRect &frame) { return frame.height() > 100; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(icon(), 60000);

        // A right click on the icon opens the management menu; a tray that has just
        // embedded the icon may miss the first click.
        QDeadlineTimer clicking(startTimeoutMs);
        while (!menuOpen() && !clicking.hasExpired()) {
            const QPoint centre = icon()->center();
            QProcess::execute("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3"});
            QTest::qWaitFor(menuOpen, 2000);
        }
        QVERIFY(menuOpen());
        // A key typed before the menu holds the keyboard goes nowhere: type it until the
        // program ends, or give up.
        QDeadlineTimer deadline(startTimeoutMs);
        while (program.process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QCOMPARE(QProcess::execute("xdotool", {"key", "ctrl+q"}), 0);
            program.process.waitForFinished(1000);
        }
        QVERIFY2(program.process.state() == QProcess::NotRunning, "Ctrl+Q in the open menu did not quit");
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
    }

    void aQuitSignalWhileTheKeyringPromptsQuitsAtOnceCreatingNothing_data()
    {
        QTest::addColumn<bool>("existingHistory");
        QTest::newRow("new history: the prompt to store the key") << false;
        QTest::newRow("existing history: the prompt to read the key") << true;
    }
    void aQuitSignalWhileTheKeyringPromptsQuitsAtOnceCreatingNothing()
    {
        QFETCH(bool, existingHistory);
        if (QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty()
            || !QFileInfo::exists("/usr/libexec/gcr-prompter"))
            QSKIP("needs gnome-keyring and gcr-prompter");
        Home home;
        home.completeOnboarding();
        LockedKeyring keyring;
        QVERIFY(keyring.start(home));
        if (existingHistory) {
            Program first(keyring.environment(home));
            QVERIFY2(first.waitFor("capture running"), qPrintable(first.errors()));
            QVERIFY(first.quitBySignal());
            QCOMPARE(first.process.exitCode(), 0);
        }
        QVERIFY(keyring.lock(home));
        const QString itemsBefore = keyring.keyItems(home);
        QVERIFY2(itemsBefore.startsWith("(") && itemsBefore.contains("objectpath") == existingHistory,
                 qPrintable(itemsBefore));
        const QByteArray storeBefore = fileHash(home.storePath());

        Program program(keyring.environment(home));
        const QString prompt = "Unlock Login Keyring";
        QTRY_VERIFY2_WITH_TIMEOUT(!windowsNamed(home, prompt).isEmpty() || program.process.state() == QProcess::NotRunning,
                                  qPrintable(program.errors()), startTimeoutMs);
        QCOMPARE(program.process.state(), QProcess::Running);

        // Nobody answers the prompt: the signal alone ends the program, at once.
        ::kill(program.process.processId(), SIGTERM);
        QVERIFY2(program.process.waitForFinished(startTimeoutMs), "still waiting on the keyring's prompt");
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(!program.errors().contains("can’t open"), qPrintable(program.errors()));
        QVERIFY(!program.errors().contains("capture running"));
        QCOMPARE(fileHash(home.storePath()), storeBefore);
        QVERIFY(!QFileInfo(home.storePath() + "-wal").exists() || QFileInfo(home.storePath() + "-wal").size() == 0);
        // Not even the folder of a new history, nor the lock.
        QCOMPARE(QFileInfo::exists(QFileInfo(home.storePath()).path()), existingHistory);
        QCOMPARE(filesLeft(home).filter("lock"), QStringList());
        QCOMPARE(keyring.keyItems(home), itemsBefore);
        // The prompt went with the program.
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(home, prompt).isEmpty(), 60000);
    }

    void noDisplaySaysSoAndQuits_data()
    {
        QTest::addColumn<std::optional<QString>>("display");
        QTest::addColumn<QString>("said");
        QTest::newRow("unset") << std::optional<QString>() << "DISPLAY is not set";
        QTest::newRow("empty") << std::optional<QString>("") << "DISPLAY is not set";
        // A display number with no server behind it.
        int free = 90;
        while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free)))
            ++free;
        QTest::newRow("no server") << std::optional<QString>(QStringLiteral(":%1").arg(free)) << "does not answer";
        QTest::newRow("not a display name") << std::optional<QString>("not a display") << "not a display name";
    }
    void noDisplaySaysSoAndQuits()
    {
        QFETCH(std::optional<QString>, display);
        QFETCH(QString, said);
        expectNoDisplay(display, said);
    }

    // A listener where the display should be that accepts the connection and never
    // says a word: the program does not wait for it for ever.
    void silentDisplaySaysSoAndQuits()
    {
        // The kernel completes each connection; nobody ever reads or writes on it.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(listener >= 0);
        const auto closeListener = qScopeGuard([listener] { ::close(listener); });
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int display = 100;
        for (; display < 1000; ++display) {
            address.sin_port = htons(quint16(6000 + display));
            if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
                break;
        }
        QVERIFY(display < 1000 && ::listen(listener, 8) == 0);
        expectNoDisplay(QStringLiteral("127.0.0.1:%1").arg(display), QStringLiteral("does not answer"));
    }

private:
    void expectNoDisplay(const std::optional<QString> &display, const QString &said)
    {
        Home home;
        QProcess program;
        QProcessEnvironment env = home.environment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (display)
            env.insert("DISPLAY", *display);
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QUORVANE_PROGRAM), {});
        const bool finished = program.waitForFinished(60000);
        if (!finished) {
            program.kill();
            program.waitForFinished(10000);
        }
        QVERIFY2(finished, "the program is still waiting for the display");
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        QVERIFY2(errors.contains("no X11 display") && errors.contains(said), qPrintable(errors));
        QVERIFY(!QFileInfo::exists(home.storePath()));
    }
};

QTEST_GUILESS_MAIN(tst_Program)
#include "tst_Program.moc"
