#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running copy per user. The first start holds an exclusive lock file in the runtime
// folder for its whole life (taken before the store is opened, so two former-name
// migrations never race) and listens on a local socket beside it; a later start finds
// the lock taken, tells the running copy to show itself and gives up.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    enum class Result { primary, handedOver, failed };

    // `folder` is the runtime folder ($XDG_RUNTIME_DIR when empty).
    explicit SingleInstance(QString folder = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (and starts listening), or hands over to the copy holding it.
    Result acquire();
    // Why acquire() failed, for standard error.
    const QString &problem() const { return m_problem; }

    QString lockPath() const;
    QString socketPath() const;

signals:
    // Another start asked this copy to show itself.
    void activationRequested();

private:
    bool handOver();
    bool listen();

    QString m_folder;
    QString m_problem;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};
