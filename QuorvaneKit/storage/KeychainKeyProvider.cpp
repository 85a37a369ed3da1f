/*
 * Fetches the database key from the keyring item named by service and account. readKey() separates
 * the outcomes the other methods build on: a key, no item, or an exception. With no item,
 * existingKey() fails, while getOrCreateKey() generates a key and adds it.
 */
#include "storage/KeychainKeyProvider.h"

#include "platform/Keychain.h"
#include "storage/KeyProviderError.h"

QString KeychainKeyProvider::defaultService()
{
    // Part of the item's name in the keyring: after a change here, a key stored under the old name
    // is no longer found.
    return QStringLiteral("app.quorvane.Quorvane.dbkey");
}

QString KeychainKeyProvider::defaultAccount()
{
    return QStringLiteral("database");
}

KeychainKeyProvider::KeychainKeyProvider(std::shared_ptr<Keychain> keychain, const QString &service,
                                         const QString &account)
    : m_keychain(std::move(keychain))
    , m_service(service)
    , m_account(account)
{
    Q_ASSERT(m_keychain);
}

std::optional<QByteArray> KeychainKeyProvider::readKey() const
{
    std::optional<QByteArray> data;
    const int status = m_keychain->copyItemData(m_service, m_account, data);
    if (status == Keychain::statusItemNotFound)
        return std::nullopt;
    if (status != Keychain::statusSuccess)
        throw KeyProviderError::keychain(status);
    // Success without data counts as damaged, not as a missing item, so getOrCreateKey() does not
    // go on to create a key.
    if (!data || data->size() != keyLength)
        throw KeyProviderError::malformedStoredKey();
    return data;
}

QByteArray KeychainKeyProvider::existingKey() const
{
    if (std::optional<QByteArray> stored = readKey())
        return *stored;
    throw KeyProviderError::missingStoredKey();
}

QByteArray KeychainKeyProvider::getOrCreateKey() const
{
    // A failure here (a damaged item included) is passed on: the item that may hold the
    // key of the existing history is never overwritten.
    if (std::optional<QByteArray> stored = readKey())
        return *stored;

    const QByteArray fresh = m_random ? generateKey(m_random) : generateKey();
    // The fresh key is returned only after the keyring has accepted it; otherwise data could be
    // encrypted with a key that nobody kept.
    const int status = m_keychain->addItem(m_service, m_account, fresh);
    if (status == Keychain::statusSuccess)
        return fresh;
    if (status == Keychain::statusDuplicateItem) {
        // Another creator got there first; its key is the one that counts.
        if (std::optional<QByteArray> stored = readKey())
            return *stored;
        throw KeyProviderError::keychain(Keychain::statusDuplicateItem);
    }
    throw KeyProviderError::keychain(status);
}
