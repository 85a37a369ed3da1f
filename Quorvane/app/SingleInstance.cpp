#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr int handOverTimeoutMs = 2000;
const QByteArray showRequest = "show\n";
}

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent), m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock; the file stays, harmlessly
}

QString SingleInstance::lockPath() const { return QDir(m_folder).filePath(QStringLiteral("quorvane.lock")); }
QString SingleInstance::socketPath() const { return QDir(m_folder).filePath(QStringLiteral("quorvane.socket")); }

SingleInstance::Result SingleInstance::acquire()
{
    if (m_folder.isEmpty()) {
        m_problem = QStringLiteral("no runtime folder ($XDG_RUNTIME_DIR)");
        return Result::failed;
    }
    const QByteArray path = QFile::encodeName(lockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_problem = QStringLiteral("cannot open %1: %2").arg(lockPath(), QString::fromLocal8Bit(std::strerror(errno)));
        return Result::failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) {
            m_problem = QStringLiteral("cannot lock %1: %2").arg(lockPath(), QString::fromLocal8Bit(std::strerror(error)));
            return Result::failed;
        }
        // Another copy runs; it listens once it holds the lock. A copy still starting
        // may not listen yet: it will show nothing, but this start still must not run.
        handOver();
        return Result::handedOver;
    }
    m_lockFd = fd;
    if (!listen())
        qWarning("Quorvane: cannot listen on %s: %s", qPrintable(socketPath()), qPrintable(m_problem));
    return Result::primary;
}

bool SingleInstance::handOver()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(handOverTimeoutMs))
        return false;
    socket.write(showRequest);
    const bool written = socket.waitForBytesWritten(handOverTimeoutMs);
    socket.disconnectFromServer();
    return written;
}

bool SingleInstance::listen()
{
    // Only the lock holder gets here, so a socket file left by a crash is stale.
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
