#include "linux/SecretServiceKeychain.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

// GLib's headers use "signals" as a member name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcKeyring, "app.quorvane.Quorvane.Kit.keyring")

// Items are matched by service and account only, whatever program stored them.
const SecretSchema *schema()
{
    static const SecretSchema value = {
        "app.quorvane.Quorvane.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

constexpr char contentType[] = "application/octet-stream";
// Between two tries of a call the keyring left unanswered.
constexpr std::chrono::seconds retryPause{1};

struct ErrorHolder
{
    GError *error = nullptr;
    ~ErrorHolder() { g_clear_error(&error); }
};

enum class Presence { none, unlocked, locked };

// Whether any matching item exists, without unlocking (and so without prompting).
int findItems(const QByteArray &service, const QByteArray &account, Presence &presence, GCancellable *cancellable)
{
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char *>("service"), const_cast<char *>(service.constData()));
    g_hash_table_insert(attributes, const_cast<char *>("account"), const_cast<char *>(account.constData()));
    ErrorHolder failure;
    GList *items = secret_service_search_sync(nullptr, schema(), attributes, SECRET_SEARCH_ALL, cancellable,
                                              &failure.error);
    g_hash_table_unref(attributes);
    if (failure.error)
        return SecretServiceKeychain::statusForError(failure.error);
    presence = Presence::none;
    for (GList *entry = items; entry; entry = entry->next) {
        const bool locked = secret_item_get_locked(SECRET_ITEM(entry->data));
        if (!locked) {
            presence = Presence::unlocked;
            break;
        }
        presence = Presence::locked;
    }
    g_list_free_full(items, g_object_unref);
    return Keychain::statusSuccess;
}

class LockFile
{
public:
    LockFile()
    {
        const QByteArray path = QFile::encodeName(SecretServiceKeychain::lockFilePath());
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return;
        int result;
        do {
            result = ::flock(m_fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~LockFile()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

QString SecretServiceKeychain::lockFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
        + QStringLiteral("/app.quorvane.Quorvane.keyring.lock");
}

int SecretServiceKeychain::statusForError(const GError *error)
{
    if (!error)
        return statusSuccess;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return statusLocked;
        case SECRET_ERROR_NO_SUCH_OBJECT:
            return statusNoSuchCollection;
        default:
            return statusInternal;
        }
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            return statusAccessDenied;
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
            return statusNoReply;
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return statusNotAvailable;
        default:
            return statusInternal;
        }
    }
    if (error->domain == G_IO_ERROR) {
        // Without a session bus GIO fails before any D-Bus error can arise.
        switch (error->code) {
        case G_IO_ERROR_CANCELLED:
            return statusCancelled;
        case G_IO_ERROR_TIMED_OUT:
            return statusNoReply;
        default:
            return statusNotAvailable;
        }
    }
    return statusInternal;
}

namespace {

// Reads the first matching item: true when there was a value (`data` then holds its
// bytes, or stays empty when the item carries none).
bool lookUp(const QByteArray &service, const QByteArray &account, std::optional<QByteArray> &data, int &status,
            GCancellable *cancellable)
{
    ErrorHolder failure;
    SecretValue *value = secret_password_lookup_binary_sync(schema(), cancellable, &failure.error,
                                                            "service", service.constData(),
                                                            "account", account.constData(), nullptr);
    status = SecretServiceKeychain::statusForError(failure.error);
    if (!value)
        return false;
    gsize length = 0;
    if (const gchar *bytes = secret_value_get(value, &length))
        data = QByteArray(bytes, qsizetype(length));
    secret_value_unref(value);
    return true;
}

} // namespace

int SecretServiceKeychain::copyNow(const QString &service, const QString &account, std::optional<QByteArray> &data,
                                   GCancellable *cancellable)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();
    int status = statusSuccess;
    if (lookUp(serviceUtf8, accountUtf8, data, status, cancellable) || status != statusSuccess)
        return status;

    // No value also comes back when the item is there but stayed locked (the unlock
    // prompt was dismissed or could not be shown). That is not "no item": answering so
    // would send the caller off to create a key over the one that exists.
    Presence presence = Presence::none;
    if (status = findItems(serviceUtf8, accountUtf8, presence, cancellable); status != statusSuccess)
        return status;
    switch (presence) {
    case Presence::none:
        return statusItemNotFound;
    case Presence::locked:
        return statusLocked;
    case Presence::unlocked:
        // Created between the two calls, or an item without a value (left empty, which
        // the caller reports as damaged).
        lookUp(serviceUtf8, accountUtf8, data, status, cancellable);
        return status;
    }
    return statusInternal;
}

int SecretServiceKeychain::addNow(const QString &service, const QString &account, const QByteArray &data,
                                  GCancellable *cancellable)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    const QByteArray accountUtf8 = account.toUtf8();

    // Storing replaces an item with the same attributes, so looking up and creating
    // must not interleave with another creator.
    LockFile lock;
    if (!lock.held())
        return statusIO;

    Presence presence = Presence::none;
    if (const int status = findItems(serviceUtf8, accountUtf8, presence, cancellable); status != statusSuccess)
        return status;
    if (presence != Presence::none)
        return statusDuplicateItem;

    const QByteArray label = QStringLiteral("Quorvane key (%1, %2)").arg(service, account).toUtf8();
    SecretValue *value = secret_value_new(data.constData(), gssize(data.size()), contentType);
    ErrorHolder failure;
    const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                              label.constData(), value, cancellable, &failure.error,
                                                              "service", serviceUtf8.constData(),
                                                              "account", accountUtf8.constData(), nullptr);
    secret_value_unref(value);
    if (!stored)
        return failure.error ? statusForError(failure.error) : statusInternal;
    return statusSuccess;
}

int SecretServiceKeychain::listNow(const QString &service, QStringList &accounts, GCancellable *cancellable)
{
    const QByteArray serviceUtf8 = service.toUtf8();
    GHashTable *query = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(query, const_cast<char *>("service"), const_cast<char *>(serviceUtf8.constData()));
    ErrorHolder failure;
    // No schema: items match by their attributes alone, whoever stored them.
    GList *items = secret_service_search_sync(nullptr, nullptr, query, SECRET_SEARCH_ALL, cancellable, &failure.error);
    g_hash_table_unref(query);
    if (failure.error)
        return statusForError(failure.error);
    for (GList *entry = items; entry; entry = entry->next) {
        GHashTable *attributes = secret_item_get_attributes(SECRET_ITEM(entry->data));
        if (!attributes)
            continue;
        if (const auto *account = static_cast<const char *>(g_hash_table_lookup(attributes, "account")))
            accounts.append(QString::fromUtf8(account));
        g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);
    return statusSuccess;
}

struct SecretServiceKeychain::Waits
{
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    // Asks the keyring to take down a prompt it shows for a cancelled call.
    GCancellable *cancellable = g_cancellable_new();

    Waits() = default;
    Waits(const Waits &) = delete;
    Waits &operator=(const Waits &) = delete;
    ~Waits() { g_object_unref(cancellable); }
};

SecretServiceKeychain::SecretServiceKeychain() : m_waits(std::make_shared<Waits>()) {}

SecretServiceKeychain::~SecretServiceKeychain() = default;

void SecretServiceKeychain::cancel()
{
    {
        const std::lock_guard lock(m_waits->mutex);
        m_waits->cancelled = true;
        m_waits->changed.notify_all();
    }
    // libsecret answers a cancelled prompt by dismissing it; make sure that request has
    // left before the caller, quitting, ends the process.
    g_cancellable_cancel(m_waits->cancellable);
    if (GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
}

template <typename Result>
int SecretServiceKeychain::wait(std::function<int(Result &, GCancellable *)> call, Result &result)
{
    struct Outcome
    {
        bool done = false;
        int status = statusInternal;
        Result result;
    };
    auto outcome = std::make_shared<Outcome>();
    std::unique_lock lock(m_waits->mutex);
    if (m_waits->cancelled)
        return statusCancelled;
    // Owns all it uses: a cancelled caller does not wait for it.
    std::thread([waits = m_waits, outcome, call = std::move(call)] {
        Result answer{};
        int status = call(answer, waits->cancellable);
        // The keyring is there but did not answer in D-Bus's time: ask again, as long
        // as somebody waits for it.
        while (status == statusNoReply && !g_cancellable_is_cancelled(waits->cancellable)) {
            qCInfo(lcKeyring, "the keyring took a call but did not answer it in time; asking again");
            std::this_thread::sleep_for(retryPause);
            answer = Result{};
            status = call(answer, waits->cancellable);
        }
        const std::lock_guard lock(waits->mutex);
        outcome->done = true;
        outcome->status = status;
        outcome->result = std::move(answer);
        waits->changed.notify_all();
    }).detach();
    m_waits->changed.wait(lock, [&] { return outcome->done || m_waits->cancelled; });
    if (!outcome->done)
        return statusCancelled;
    result = std::move(outcome->result);
    return outcome->status;
}

int SecretServiceKeychain::copyItemData(const QString &service, const QString &account,
                                        std::optional<QByteArray> &data)
{
    data.reset();
    return wait<std::optional<QByteArray>>(
        [service, account](std::optional<QByteArray> &result, GCancellable *cancellable) {
            return copyNow(service, account, result, cancellable);
        },
        data);
}

int SecretServiceKeychain::addItem(const QString &service, const QString &account, const QByteArray &data)
{
    std::optional<QByteArray> unused;
    return wait<std::optional<QByteArray>>(
        [service, account, data](std::optional<QByteArray> &, GCancellable *cancellable) {
            return addNow(service, account, data, cancellable);
        },
        unused);
}

int SecretServiceKeychain::listAccounts(const QString &service, QStringList &accounts)
{
    accounts.clear();
    return wait<QStringList>(
        [service](QStringList &result, GCancellable *cancellable) { return listNow(service, result, cancellable); },
        accounts);
}
