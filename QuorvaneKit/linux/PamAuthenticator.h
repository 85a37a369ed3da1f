#pragma once

#include "platform/AccountPasswordCheck.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QObject;

// Checks a password against a PAM service. pam_authenticate runs on a thread of its
// own, so a slow or hanging stack (a network directory, a stuck module) never holds up
// the caller; a check that takes longer than the timeout is answered as timed out and
// its thread is left to end on its own.
class PamAuthenticator final : public AccountPasswordCheck
{
public:
    struct Service
    {
        QString name = QStringLiteral("quorvane");
        // Where the service's file is looked up (pam_start_confdir).
        QString configDirectory = QStringLiteral("/etc/pam.d");
    };

    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::seconds(60);

    // The program's own service (installedService).
    PamAuthenticator();
    explicit PamAuthenticator(Service service, std::chrono::milliseconds timeout = defaultTimeout);
    // A check still running is abandoned: its answer is dropped.
    ~PamAuthenticator() override;

    PamAuthenticator(const PamAuthenticator &) = delete;
    PamAuthenticator &operator=(const PamAuthenticator &) = delete;

    // Whether the service is installed.
    bool isAvailable() const override;

    // The program's own service: in the first of `folders` that holds it, /etc/pam.d
    // and then the install prefix's etc/pam.d by default. A folder other than
    // /etc/pam.d counts only when root owns it and the service file and nobody else
    // can write to either, since whoever writes the file decides what unlocks the
    // panel. None found: the service in /etc/pam.d, which does not exist.
    static Service installedService(const QStringList &folders = defaultServiceFolders());
    static QStringList defaultServiceFolders();

    // Checks the password of the account this process runs as. PAM's own copies of the
    // password are wiped with it.
    void check(QByteArray &&password, std::function<void(Result)> done) override;

private:
    struct Pending;

    void answer(const std::shared_ptr<Pending> &pending, Result result);

    Service m_service;
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<QObject> m_context;
    std::vector<std::shared_ptr<Pending>> m_pending;
};
