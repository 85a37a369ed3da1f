/*
 * Checks a password through PAM on a detached thread and brings the result back through the event
 * loop of the thread that made the authenticator. check() lists a Pending, the worker runs
 * runPam() and queues its result, and a timer stands by for the timeout. Whichever reaches
 * answer() first takes the Pending off the list and calls done; the other finds it gone. m_pending
 * has no lock, so check() must be called on the authenticator's own thread, and that thread needs
 * a running event loop.
 */
#include "linux/PamAuthenticator.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <security/pam_appl.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

Q_LOGGING_CATEGORY(lcPam, "app.quorvane.Quorvane.Kit.authentication")

struct PamAuthenticator::Pending
{
    std::function<void(Result)> done;
    // Set under the mutex when nobody waits for the answer any more; the thread only
    // posts its answer while it is not set, so the context is alive when it does.
    std::mutex mutex;
    bool abandoned = false;
};

namespace {

void wipe(char *data, std::size_t size)
{
    // Unlike a memset just before a free, explicit_bzero is not optimized away.
    if (data && size)
        explicit_bzero(data, size);
}

// For a conversation that fails halfway: PAM takes over no replies then, so the password copies
// made so far are wiped and freed here.
void dropReplies(pam_response *replies, int count)
{
    for (int i = 0; i < count; ++i) {
        if (replies[i].resp) {
            wipe(replies[i].resp, std::strlen(replies[i].resp));
            std::free(replies[i].resp);
        }
    }
    std::free(replies);
}

// Answers every hidden prompt with the password collected in our own dialog; a stack
// that asks for anything else (a visible answer) cannot be served and fails.
int converse(int count, const pam_message **messages, pam_response **responses, void *data)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    // Zeroed, so messages without an answer keep a null resp, which dropReplies() skips. PAM
    // releases replies with free(), hence calloc and strdup instead of new.
    auto *replies = static_cast<pam_response *>(std::calloc(std::size_t(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    const char *password = static_cast<const char *>(data);
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            replies[i].resp = strdup(password);
            if (!replies[i].resp) {
                dropReplies(replies, count);
                return PAM_BUF_ERR;
            }
            break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        default:
            dropReplies(replies, count);
            return PAM_CONV_ERR;
        }
    }
    *responses = replies;
    // From here on the array and the strings in it are PAM's to free.
    return PAM_SUCCESS;
}

bool runPam(const QByteArray &serviceName, const QByteArray &configDirectory, const QByteArray &user,
            QByteArray &password)
{
    // QByteArray keeps its data NUL-terminated, as the conversation reads it.
    pam_conv conversation{&converse, password.data()};
    pam_handle_t *handle = nullptr;
    int status = pam_start_confdir(serviceName.constData(), user.constData(), &conversation,
                                   configDirectory.constData(), &handle);
    if (status == PAM_SUCCESS) {
        status = pam_authenticate(handle, 0);
        if (status != PAM_SUCCESS)
            qCInfo(lcPam, "PAM authentication failed: %s", pam_strerror(handle, status));
    } else {
        qCWarning(lcPam, "PAM service could not be started (status %d)", status);
    }
    if (handle)
        pam_end(handle, status);
    // Wiped only after pam_end, because the conversation holds a pointer into this buffer for as
    // long as the handle exists.
    wipe(password.data(), std::size_t(password.size()));
    return status == PAM_SUCCESS;
}

// The name of the account this process runs as.
QByteArray currentUser()
{
    passwd entry{};
    passwd *found = nullptr;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size; 16384 bytes are used then.
    QByteArray buffer(size > 0 ? size : 16384, Qt::Uninitialized);
    // A missing account is no error to getpwuid_r: it returns 0 and leaves found null, so both are
    // tested. The name lies inside buffer and is copied out before that goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), std::size_t(buffer.size()), &found) != 0 || !found)
        return {};
    return QByteArray(found->pw_name);
}

} // namespace

PamAuthenticator::PamAuthenticator()
    : PamAuthenticator(installedService(), defaultTimeout)
{
}

PamAuthenticator::PamAuthenticator(Service service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout)
    , m_context(std::make_unique<QObject>())
{
}

PamAuthenticator::~PamAuthenticator()
{
    // Taking each mutex waits for a worker that is just posting its result; after the loop no
    // worker touches the context any more. Results and timers already queued go with m_context,
    // which is destroyed after this body.
    for (const auto &pending : m_pending) {
        std::lock_guard lock(pending->mutex);
        pending->abandoned = true;
    }
}

bool PamAuthenticator::isAvailable() const
{
    return QFileInfo(QDir(m_service.configDirectory).filePath(m_service.name)).isFile();
}

QStringList PamAuthenticator::defaultServiceFolders()
{
    return {Service().configDirectory, QStringLiteral(QUORVANE_PAM_DIR)};
}

PamAuthenticator::Service PamAuthenticator::installedService(const QStringList &folders)
{
    const Service system;
    const auto onlyRootWrites = [](const QFileInfo &info) {
        // Mode 0644 passes, 0664 does not. The folder is held to the same test as the file, since
        // write access to a folder is enough to replace a file in it.
        return info.exists() && info.ownerId() == 0
               && !(info.permissions() & (QFile::WriteGroup | QFile::WriteOther));
    };
    for (const QString &folder : folders) {
        const QFileInfo file(QDir(folder).filePath(system.name));
        if (!file.isFile())
            continue;
        // Compared in cleaned form, so "/etc/pam.d/" matches too.
        if (QDir::cleanPath(folder) == system.configDirectory)
            return system;
        if (onlyRootWrites(QFileInfo(folder)) && onlyRootWrites(file))
            return {system.name, QDir::cleanPath(folder)};
        qCWarning(lcPam, "Ignoring the PAM service in %s: root must own it and be the only one to write to it",
                  qPrintable(folder));
    }
    return system;
}

void PamAuthenticator::check(QByteArray &&password, std::function<void(Result)> done)
{
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    m_pending.push_back(pending);

    QObject *context = m_context.get();
    try {
        // The thread gets copies of all it needs and may outlive the authenticator; self is used
        // only inside the queued call, which runs while the context lives. The lambda is mutable
        // because runPam() wipes the password it holds.
        std::thread([self = this, pending, context, service = m_service.name.toLocal8Bit(),
                     directory = QFile::encodeName(m_service.configDirectory), user = currentUser(),
                     password = std::move(password)]() mutable {
            const bool ok = runPam(service, directory, user, password);
            // Held across both the test and the post, so the destructor cannot destroy the context
            // between them.
            std::lock_guard lock(pending->mutex);
            if (pending->abandoned)
                return;
            // The context belongs to the authenticator, so the answer only runs while it lives.
            QMetaObject::invokeMethod(
                context, [self, pending, ok] { self->answer(pending, ok ? Result::success : Result::failure); },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error &error) {
        qCWarning(lcPam, "No thread for the PAM check: %s", error.what());
        // Queued rather than called directly, so done does not run before check() has returned. No
        // timer is needed on this path.
        QMetaObject::invokeMethod(
            context, [this, pending] { answer(pending, Result::failure); }, Qt::QueuedConnection);
        return;
    }

    QTimer::singleShot(m_timeout, m_context.get(), [this, pending] {
        // The timer runs out after every check; only one still unanswered timed out.
        if (std::find(m_pending.begin(), m_pending.end(), pending) == m_pending.end())
            return;
        qCWarning(lcPam, "PAM did not answer in time");
        answer(pending, Result::timedOut);
    });
}

void PamAuthenticator::answer(const std::shared_ptr<Pending> &pending, Result result)
{
    const auto found = std::find(m_pending.begin(), m_pending.end(), pending);
    if (found == m_pending.end())
        return; // answered already (the timeout or the thread came first)
    m_pending.erase(found);
    {
        std::lock_guard lock(pending->mutex);
        // After a timeout this keeps the worker from posting a late result; the PAM call itself
        // goes on.
        pending->abandoned = true;
    }
    // Called with the mutex released and the Pending off the list, so done may start another
    // check.
    pending->done(result);
}
