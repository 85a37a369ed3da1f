#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running copy per history. The first start holds an exclusive lock file in the
// history's folder, beside the history, for its whole life (taken before the store is
// opened, so two former-name migrations never race, and whatever runtime folder a start
// sees: ssh, su or a bare session). It listens on a local socket in its runtime folder,
// which only carries "show yourself": a later start finds the lock taken, asks the
// running copy through that socket to show itself and gives up.
//
// Earlier releases locked "quorvane.lock" in the data folder above: one held there is
// a copy of such a release still running, handed over to like any other; one left by a
// copy that crashed is removed.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    // primary: this copy holds the lock. handedOver: another holds it and was asked to
    // show itself. unreachable: another holds it but did not answer on this start's
    // socket. failed: the lock could not be taken at all.
    enum class Result { primary, handedOver, unreachable, failed };

    // `historyFolder` holds the history and the lock (made when missing); the folder
    // above it is where earlier releases locked. `runtimeFolder` holds the socket
    // ($XDG_RUNTIME_DIR when empty).
    explicit SingleInstance(QString historyFolder, QString runtimeFolder = {}, QObject *parent = nullptr);
    // Removes the lock file, wherever its folder went meanwhile, and the history's
    // folder when this start made it and it holds nothing; releases the lock.
    ~SingleInstance() override;

    // Takes the lock (and starts listening), or hands over to the copy holding it.
    Result acquire();
    // Why acquire() failed (in words for the user, about the history's folder) or found
    // the running copy unreachable (for standard error).
    const QString &problem() const { return m_problem; }

    QString lockPath() const;
    QString socketPath() const;

signals:
    // Another start asked this copy to show itself.
    void activationRequested();

private:
    // The descriptor of the lock file, locked; -1 when another copy holds it, -2 on failure.
    int lock();
    bool handOver();
    bool listen();

    // Whether an earlier release's copy holds its lock; a stale one is removed.
    bool earlierReleaseRuns();

    QString m_historyFolder;
    bool m_madeHistoryFolder = false;
    QString m_runtimeFolder;
    QString m_problem;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};
