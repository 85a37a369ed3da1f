#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running copy per history. The first start locks the history's folder itself for
// its whole life (taken before the store is opened, so two former-name migrations never
// race, and whatever runtime folder a start sees: ssh, su or a bare session). That lock
// cannot be removed while the history is in the folder, and moves with it: the running
// copy reaches its history through the locked folder wherever it goes (reach()). It
// listens on a local socket in its runtime folder, which only carries "show yourself":
// a later start finds the lock taken, asks the running copy through that socket to show
// itself and gives up.
//
// Earlier releases locked a file instead: "quorvane.lock" in the history's folder, or
// in the data folder above it. Both are held too, so such a copy started later leaves
// the history alone, and one that such a copy holds is a copy running, handed over to
// like any other. The one above also stays where a moved history's path was: a start
// there finds the history taken rather than beginning a new one beside it.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    // primary: this copy holds the lock. handedOver: another holds it and was asked to
    // show itself. unreachable: another holds it but did not answer on this start's
    // socket. failed: the lock could not be taken at all.
    enum class Result { primary, handedOver, unreachable, failed };

    // `historyFolder` holds the history (made when missing); the folder above it is
    // where earlier releases locked. `runtimeFolder` holds the socket ($XDG_RUNTIME_DIR
    // when empty).
    explicit SingleInstance(QString historyFolder, QString runtimeFolder = {}, QObject *parent = nullptr);
    // Removes the lock files, wherever the history's folder went meanwhile, and the
    // history's folder when this start made it and it holds nothing; releases the locks.
    ~SingleInstance() override;

    // Takes the lock (and starts listening), or hands over to the copy holding it.
    Result acquire();
    // Why acquire() failed (in words for the user, about the history's folder) or found
    // the running copy unreachable (for standard error).
    const QString &problem() const { return m_problem; }

    QString socketPath() const;
    // The path that reaches `folder` through the locked history folder when it is that
    // folder: it leads to the history even after the folder was moved. Else `folder`.
    QString reach(const QString &folder) const;

signals:
    // Another start asked this copy to show itself.
    void activationRequested();

private:
    // Takes every lock: 0, or heldElsewhere or lockFailed, having let go of what it took.
    int lock();
    int lockFolder();
    // Says the history's folder cannot be written, for that error; answers lockFailed.
    int cannotWrite(int error);
    // Locks the file `name` in the folder `folderFd` (made when missing) into `fd`.
    int lockFile(int folderFd, const char *name, int &fd);
    void release();
    bool handOver();
    bool listen();

    QString m_historyFolder;
    bool m_madeHistoryFolder = false;
    QString m_runtimeFolder;
    QString m_problem;
    // The history's folder, locked, and the lock file in it; the folder above and the
    // lock file there.
    int m_folderFd = -1;
    int m_lockFd = -1;
    int m_aboveFd = -1;
    int m_aboveLockFd = -1;
    QLocalServer *m_server = nullptr;
};
