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
#include <cstring>
#include <system_error>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int handOverTimeoutMs = 2000;
const QByteArray showRequest = "show\n";
constexpr const char *lockName = "quorvane.lock";
// lock(): taken, another copy holds the lock, or it could not be taken.
constexpr int taken = 0;
constexpr int heldElsewhere = -1;
constexpr int lockFailed = -2;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` names the file open as `fd`.
bool names(const QByteArray &path, int fd)
{
    struct stat held;
    struct stat named;
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && sameFile(held, named);
}

// Whether `name` in the folder `folderFd` is the file open as `fd`.
bool namesIn(int folderFd, const char *name, int fd)
{
    struct stat held;
    struct stat named;
    return folderFd >= 0 && ::fstat(fd, &held) == 0 && ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0
        && sameFile(held, named);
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
    release();
}

QString SingleInstance::socketPath() const
{
    return m_runtimeFolder.isEmpty() ? QString() : QDir(m_runtimeFolder).filePath(QStringLiteral("quorvane.socket"));
}

QString SingleInstance::reach(const QString &folder) const
{
    if (m_folderFd < 0 || !names(QFile::encodeName(folder), m_folderFd))
        return folder;
    // The kernel's link to the open folder, which follows it wherever it is moved;
    // without /proc the folder's name is all there is.
    const QString throughDescriptor = QStringLiteral("/proc/self/fd/%1").arg(m_folderFd);
    return names(QFile::encodeName(throughDescriptor), m_folderFd) ? throughDescriptor : folder;
}

SingleInstance::Result SingleInstance::acquire()
{
    const int result = lock();
    if (result == lockFailed)
        return Result::failed;
    if (result == heldElsewhere) {
        // A copy still starting may not listen yet; either way this start must not run.
        return handOver() ? Result::handedOver : Result::unreachable;
    }
    if (!listen())
        qCWarning(quorvaneAppLog, "cannot listen on %s: %s", qPrintable(socketPath()), qPrintable(m_problem));
    return Result::primary;
}

int SingleInstance::cannotWrite(int error)
{
    m_problem = QStringLiteral("The history folder %1 cannot be written: %2.")
                    .arg(QDir::toNativeSeparators(m_historyFolder), systemError(error));
    return lockFailed;
}

int SingleInstance::lock()
{
    if (m_historyFolder.isEmpty())
        return cannotWrite(ENOENT);
    int result = lockFolder();
    if (result == taken)
        result = lockFile(m_folderFd, lockName, m_lockFd);
    if (result == taken) {
        const QByteArray above = QFile::encodeName(QFileInfo(m_historyFolder).path());
        m_aboveFd = ::open(above.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Where no lock file can be made, an earlier release cannot run either.
        if (m_aboveFd >= 0 && lockFile(m_aboveFd, lockName, m_aboveLockFd) == heldElsewhere)
            result = heldElsewhere;
        m_problem.clear();
    }
    if (result != taken)
        release();
    return result;
}

int SingleInstance::lockFolder()
{
    const QByteArray path = QFile::encodeName(m_historyFolder);
    // A start that gives up removes the folder it made, when empty: a lock taken on a
    // folder removed since is worth nothing, so it is taken again on the one there now.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!QFileInfo::exists(m_historyFolder)) {
            try {
                createPrivateFolder(m_historyFolder);
            } catch (const std::system_error &error) {
                return cannotWrite(error.code().value());
            }
            m_madeHistoryFolder = true;
        }
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            if (errno == ENOENT)
                continue;
            return cannotWrite(errno);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? heldElsewhere : cannotWrite(error);
        }
        if (names(path, fd)) {
            m_folderFd = fd;
            return taken;
        }
        ::close(fd);
    }
    return cannotWrite(EBUSY);
}

int SingleInstance::lockFile(int folderFd, const char *name, int &fd)
{
    // A copy that quits removes its lock file: one removed since it was opened is
    // worth nothing, so the lock is taken again on the file there now.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int file = ::openat(folderFd, name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (file < 0)
            return cannotWrite(errno);
        if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(file);
            return error == EWOULDBLOCK ? heldElsewhere : cannotWrite(error);
        }
        if (namesIn(folderFd, name, file)) {
            fd = file;
            return taken;
        }
        ::close(file);
    }
    return cannotWrite(EBUSY);
}

void SingleInstance::release()
{
    // A lock file goes while still held: a start that opened it meanwhile finds it gone
    // and locks the one it makes. Where the history's folder is now, should it have moved.
    for (auto [folderFd, fd] : {std::pair{m_aboveFd, &m_aboveLockFd}, std::pair{m_folderFd, &m_lockFd}}) {
        if (*fd < 0)
            continue;
        if (namesIn(folderFd, lockName, *fd))
            ::unlinkat(folderFd, lockName, 0);
        ::close(*fd);
        *fd = -1;
    }
    if (m_aboveFd >= 0)
        ::close(std::exchange(m_aboveFd, -1));
    if (m_folderFd >= 0) {
        // Only an empty folder goes: a start that made no history leaves none behind.
        const QByteArray path = QFile::encodeName(m_historyFolder);
        if (m_madeHistoryFolder && names(path, m_folderFd))
            ::rmdir(path.constData());
        ::close(std::exchange(m_folderFd, -1));
    }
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
