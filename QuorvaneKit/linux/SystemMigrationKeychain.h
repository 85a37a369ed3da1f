#pragma once

#include "migration/MigrationKeychain.h"
#include "linux/SecretServiceKeychain.h"

#include <memory>

// The former-name migration's keyring on Linux: Secret Service items with the
// attributes "service" and "account". Listing, reading and adding go through
// SecretServiceKeychain, so each call may be cancelled there and an add never replaces
// an item (same lock file, same add-if-absent rule as the key provider). The Secret
// Service has no accessibility classes: listed items carry none, and the class given
// to add is not stored.
class SystemMigrationKeychain final : public MigrationKeychain
{
public:
    // `keychain` may be shared with the key provider, so one cancel() ends the calls of both.
    explicit SystemMigrationKeychain(
        std::shared_ptr<SecretServiceKeychain> keychain = std::make_shared<SecretServiceKeychain>());

    QList<KeychainItemInfo> listItems(const QString &service) const override;
    std::optional<QByteArray> readData(const QString &service, const QString &account) const override;
    void add(const QString &service, const QString &account, const QByteArray &data,
             const std::optional<QString> &accessible) override;

private:
    std::shared_ptr<SecretServiceKeychain> m_keychain;
};
