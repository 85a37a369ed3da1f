#pragma once

#include "migration/MigrationKeychain.h"
#include "linux/SecretServiceKeychain.h"

// The former-name migration's keyring on Linux: Secret Service items with the
// attributes "service" and "account". Reading and adding go through
// SecretServiceKeychain, so an add never replaces an item (same lock file, same
// add-if-absent rule as the key provider). The Secret Service has no accessibility
// classes: listed items carry none, and the class given to add is not stored.
class SystemMigrationKeychain final : public MigrationKeychain
{
public:
    QList<KeychainItemInfo> listItems(const QString &service) const override;
    std::optional<QByteArray> readData(const QString &service, const QString &account) const override;
    void add(const QString &service, const QString &account, const QByteArray &data,
             const std::optional<QString> &accessible) override;

private:
    mutable SecretServiceKeychain m_keychain;
};
