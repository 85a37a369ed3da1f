#pragma once

#include "platform/Keychain.h"

#include <QStringList>

#include <functional>
#include <memory>

typedef struct _GCancellable GCancellable;
typedef struct _GError GError;

// The keyring on Linux: items of the Secret Service (gnome-keyring, KWallet) in the
// default collection, found by the attributes "service" and "account" alone.
//
// The Secret Service replaces an item with the same attributes on store, so addItem
// looks up and creates under an exclusive lock file in the runtime folder: two
// creators in any threads or processes of this program never overwrite each other.
//
// A call may wait on the keyring's unlock prompt for as long as nobody answers it, and
// libsecret cannot give up such a wait (cancelled, it never returns). So each call runs
// on a thread of its own that the caller waits for, and cancel() ends the wait. A keyring
// that takes a call and never answers it (a stopped daemon) is asked again each time
// D-Bus gives up on the call: the caller waits until it answers, or until cancel().
class SecretServiceKeychain final : public Keychain
{
public:
    // A call D-Bus gave up on, unanswered; never answered by the calls below.
    static constexpr int statusNoReply = -25320;

    SecretServiceKeychain();
    ~SecretServiceKeychain() override;

    int copyItemData(const QString &service, const QString &account, std::optional<QByteArray> &data) override;
    int addItem(const QString &service, const QString &account, const QByteArray &data) override;
    // The accounts of every item of `service`, whichever program stored it; reads only
    // attributes, so it never prompts.
    int listAccounts(const QString &service, QStringList &accounts);

    // The call under way, and every later one, answer statusCancelled at once; one left
    // waiting on a prompt ends with the process. For quitting: safe from any thread.
    void cancel();

    // The status that stands for a libsecret, D-Bus or I/O error.
    static int statusForError(const GError *error);
    // Where the lock file that serialises creators lives.
    static QString lockFilePath();

private:
    static int copyNow(const QString &service, const QString &account, std::optional<QByteArray> &data,
                       GCancellable *cancellable);
    static int addNow(const QString &service, const QString &account, const QByteArray &data,
                      GCancellable *cancellable);

    static int listNow(const QString &service, QStringList &accounts, GCancellable *cancellable);

    struct Waits;
    // Runs `call` on a thread of its own until it ends or cancel() is called.
    template <typename Result>
    int wait(std::function<int(Result &, GCancellable *)> call, Result &result);

    std::shared_ptr<Waits> m_waits;
};
