#include "app/SingleInstance.h"

#include "app/AppLogging.h"
#include "storage/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int handOverTimeoutMs = 2000;
const QByteArray showRequest = "show\n";
// lock(): another copy holds the lock, or it could not be taken.
constexpr int heldElsewhere = -1;
constexpr int lockFailed = -2;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
}

SingleInstance::SingleInstance(QString historyFolder, QString runtimeFolder, QObject *parent)
    : QObject(parent), m_historyFolder(std::move(historyFolder)), m_runtimeFolder(std::move(runtimeFolder))
{
    if (m_runtimeFolder.isEmpty())
        m_runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0) {
        // Where the file is now: the former-name migration may have moved its folder.
        char path[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_lockFd);
        const ssize_t length = ::readlink(link.constData(), path, sizeof path - 1);
        // Removed while still held: a start that opened it meanwhile finds it gone and
        // takes the lock on a file of its own.
        if (length > 0) {
            path[length] = '\0';
            struct stat held;
            struct stat named;
            if (::fstat(m_lockFd, &held) == 0 && ::lstat(path, &named) == 0 && held.st_dev == named.st_dev
                && held.st_ino == named.st_ino)
                ::unlink(path);
        }
        // Only an empty folder goes: a start that made no history leaves none behind.
        if (m_madeHistoryFolder)
            ::rmdir(QFile::encodeName(m_historyFolder).constData());
        ::close(m_lockFd);
    }
}

QString SingleInstance::lockPath() const { return QDir(m_historyFolder).filePath(QStringLiteral("quorvane.lock")); }
QString SingleInstance::socketPath() const
{
    return m_runtimeFolder.isEmpty() ? QString() : QDir(m_runtimeFolder).filePath(QStringLiteral("quorvane.socket"));
}

SingleInstance::Result SingleInstance::acquire()
{
    const int fd = lock();
    if (fd == lockFailed)
        return Result::failed;
    if (fd == heldElsewhere) {
        // A copy still starting may not listen yet; either way this start must not run.
        return handOver() ? Result::handedOver : Result::unreachable;
    }
    m_lockFd = fd;
    if (!listen())
        qCWarning(quorvaneAppLog, "cannot listen on %s: %s", qPrintable(socketPath()), qPrintable(m_problem));
    return Result::primary;
}

int SingleInstance::lock()
{
    const auto cannotWrite = [this](int error) {
        m_problem = QStringLiteral("The history folder %1 cannot be written: %2.")
                        .arg(QDir::toNativeSeparators(m_historyFolder), systemError(error));
        return lockFailed;
    };
    if (m_historyFolder.isEmpty())
        return cannotWrite(ENOENT);
    const QByteArray path = QFile::encodeName(lockPath());
    // A copy that quits removes its lock file (and the folder it made, when empty): a
    // lock taken on a file removed since is worth nothing, so it is taken again on the
    // file that is there now.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!QFileInfo::exists(m_historyFolder)) {
            try {
                createPrivateFolder(m_historyFolder);
            } catch (const std::system_error &error) {
                return cannotWrite(error.code().value());
            }
            m_madeHistoryFolder = true;
        }
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == ENOENT)
                continue; // the folder went with a copy that quit
            return cannotWrite(errno);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return heldElsewhere;
            return cannotWrite(error);
        }
        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino) {
            if (earlierReleaseRuns()) {
                // Held, so removed safely: this start leaves nothing behind.
                ::unlink(path.constData());
                if (m_madeHistoryFolder)
                    ::rmdir(QFile::encodeName(m_historyFolder).constData());
                ::close(fd);
                return heldElsewhere;
            }
            return fd;
        }
        ::close(fd);
    }
    return cannotWrite(EBUSY);
}

bool SingleInstance::earlierReleaseRuns()
{
    const QByteArray path = QFile::encodeName(
        QDir(QFileInfo(m_historyFolder).path()).filePath(QStringLiteral("quorvane.lock")));
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }
    ::unlink(path.constData());
    ::close(fd);
    return false;
}

bool SingleInstance::handOver()
{
    if (socketPath().isEmpty()) {
        m_problem = QStringLiteral("no runtime folder ($XDG_RUNTIME_DIR) to reach it through");
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(handOverTimeoutMs)) {
        m_problem = QStringLiteral("nothing answers at %1; it was likely started with another runtime folder "
                                   "($XDG_RUNTIME_DIR)")
                        .arg(socketPath());
        return false;
    }
    socket.write(showRequest);
    const bool written = socket.waitForBytesWritten(handOverTimeoutMs);
    socket.disconnectFromServer();
    if (!written)
        m_problem = QStringLiteral("%1 did not take the request").arg(socketPath());
    return written;
}

bool SingleInstance::listen()
{
    if (socketPath().isEmpty()) {
        m_problem = QStringLiteral("no runtime folder ($XDG_RUNTIME_DIR)");
        return false;
    }
    // A socket file left by a copy that crashed is stale: this copy holds the lock.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Anything the peer says means "show yourself"; no data is trusted.
                socket->readAll();
                emit activationRequested();
            });
        }
    });
    if (!m_server->listen(socketPath())) {
        m_problem = m_server->errorString();
        return false;
    }
    return true;
}
