#pragma once

#include "platform/Keychain.h"

typedef struct _GError GError;

// The keyring on Linux: items of the Secret Service (gnome-keyring, KWallet) in the
// default collection, found by the attributes "service" and "account" alone.
//
// The Secret Service replaces an item with the same attributes on store, so addItem
// looks up and creates under an exclusive lock file in the runtime folder: two
// creators in any threads or processes of this program never overwrite each other.
class SecretServiceKeychain final : public Keychain
{
public:
    int copyItemData(const QString &service, const QString &account, std::optional<QByteArray> &data) override;
    int addItem(const QString &service, const QString &account, const QByteArray &data) override;

    // The status that stands for a libsecret, D-Bus or I/O error.
    static int statusForError(const GError *error);
    // Where the lock file that serialises creators lives.
    static QString lockFilePath();
};
