/*
 * Lets the migration use the keyring by turning status codes into return values and exceptions. A
 * missing item on reading and an existing one on adding are ordinary outcomes; other failures are
 * thrown as a MigrationError carrying the status.
 */
#include "linux/SystemMigrationKeychain.h"

#include "migration/MigrationError.h"

SystemMigrationKeychain::SystemMigrationKeychain(std::shared_ptr<SecretServiceKeychain> keychain)
    : m_keychain(std::move(keychain))
{
}

QList<KeychainItemInfo> SystemMigrationKeychain::listItems(const QString &service) const
{
    QStringList accounts;
    if (const int status = m_keychain->listAccounts(service, accounts); status != Keychain::statusSuccess)
        throw MigrationError{status};
    QList<KeychainItemInfo> result;
    for (const QString &account : accounts)
        result.append(KeychainItemInfo{account, std::nullopt});
    return result;
}

std::optional<QByteArray> SystemMigrationKeychain::readData(const QString &service, const QString &account) const
{
    std::optional<QByteArray> data;
    const int status = m_keychain->copyItemData(service, account, data);
    // Only this status means there is no item. A locked or unavailable keyring throws, so it
    // cannot pass for an absent key.
    if (status == Keychain::statusItemNotFound)
        return std::nullopt;
    if (status != Keychain::statusSuccess)
        throw MigrationError{status};
    return data;
}

void SystemMigrationKeychain::add(const QString &service, const QString &account, const QByteArray &data,
                                  const std::optional<QString> &)
{
    const int status = m_keychain->addItem(service, account, data);
    // An item already there is kept, and add returns normally even when its bytes differ from
    // `data`.
    if (status != Keychain::statusSuccess && status != Keychain::statusDuplicateItem)
        throw MigrationError{status};
}
