#pragma once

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
class PamAuthenticator final
{
public:
    enum class Result { success, failure, timedOut };

    struct Service
    {
        QString name = QStringLiteral("quorvane");
        // Where the service's file is looked up (pam_start_confdir).
        QString configDirectory = QStringLiteral("/etc/pam.d");
    };

    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::seconds(60);

    // The program's own service (installedService).
    PamAuthenticator();
    PamAuthenticator(Service service, std::chrono::milliseconds timeout);
    // A check still running is abandoned: its answer is dropped.
    ~PamAuthenticator();

    PamAuthenticator(const PamAuthenticator &) = delete;
    PamAuthenticator &operator=(const PamAuthenticator &) = delete;

    // Whether the program's service is installed.
    bool serviceExists() const;

    // The program's own service: in the first of `folders` that holds it, /etc/pam.d
    // and then the install prefix's etc/pam.d by default. A folder other than
    // /etc/pam.d counts only when root owns it and the service file and nobody else
    // can write to either, since whoever writes the file decides what unlocks the
    // panel. None found: the service in /etc/pam.d, which does not exist.
    static Service installedService(const QStringList &folders = defaultServiceFolders());
    static QStringList defaultServiceFolders();

    // Checks the password of `user`. The password is moved in and wiped (with PAM's
    // own copies) as soon as PAM is done with it. `done` runs later, once, on the
    // thread that made the authenticator.
    void check(const QByteArray &user, QByteArray &&password, std::function<void(Result)> done);

    // The name of the account this process runs as.
    static QByteArray currentUser();

private:
    struct Pending;

    void answer(const std::shared_ptr<Pending> &pending, Result result);

    Service m_service;
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<QObject> m_context;
    std::vector<std::shared_ptr<Pending>> m_pending;
};
