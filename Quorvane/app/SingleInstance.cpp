#include "app/SingleInstance.h"

#include "app/AppLogging.h"
#include "migration/LegacyMigration.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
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

SingleInstance::SingleInstance(QString dataFolder, QString runtimeFolder, QObject *parent)
    : QObject(parent), m_dataFolder(std::move(dataFolder)), m_runtimeFolder(std::move(runtimeFolder))
{
    if (m_dataFolder.isEmpty())
        m_dataFolder = LegacyMigration::defaultSupportDirectory();
    if (m_runtimeFolder.isEmpty())
        m_runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0) {
        // Removed while still held: a start that opened it meanwhile finds it gone and
        // takes the lock on a file of its own.
        ::unlink(QFile::encodeName(lockPath()).constData());
        ::close(m_lockFd);
    }
}

QString SingleInstance::lockPath() const { return QDir(m_dataFolder).filePath(QStringLiteral("quorvane.lock")); }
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
    if (m_dataFolder.isEmpty() || !QDir().mkpath(m_dataFolder)) {
        m_problem = QStringLiteral("cannot create the data folder %1").arg(m_dataFolder);
        return lockFailed;
    }
    const QByteArray path = QFile::encodeName(lockPath());
    // A copy that quits removes its lock file: a lock taken on a file removed since is
    // worth nothing, so it is taken again on the file that is there now.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            m_problem = QStringLiteral("cannot open %1: %2").arg(lockPath(), systemError(errno));
            return lockFailed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return heldElsewhere;
            m_problem = QStringLiteral("cannot lock %1: %2").arg(lockPath(), systemError(error));
            return lockFailed;
        }
        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
    }
    m_problem = QStringLiteral("cannot lock %1: it keeps being replaced").arg(lockPath());
    return lockFailed;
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
