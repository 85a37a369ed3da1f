#pragma once

#include "storage/DatabaseKeyProvider.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Keychain;

// Keeps the database key as one generic-password item of the keyring and creates it on
// first use. Nothing is cached: every request goes to the keyring.
class KeychainKeyProvider final : public DatabaseKeyProvider
{
public:
    // The item of the current product: "app.quorvane.Quorvane.dbkey", account "database".
    static QString defaultService();
    static QString defaultAccount();

    // Stores the arguments only; the keyring is first used by key().
    KeychainKeyProvider(std::shared_ptr<Keychain> keychain, const QString &service,
                        const QString &account = defaultAccount());

    QString service() const { return m_service; }
    QString account() const { return m_account; }

    // getOrCreateKey(); throws KeyProviderError.
    QByteArray key() const override { return getOrCreateKey(); }
    // readKey(), with no item failing as missingStoredKey.
    QByteArray existingKey() const override;

    // The stored key, or a new one stored now when there is none. A damaged item is
    // reported, never replaced.
    QByteArray getOrCreateKey() const;

    // The stored key, or none when there is no item.
    std::optional<QByteArray> readKey() const;

    // Tests replace the random generator to reach its failure.
    void setRandomSource(RandomSource random) { m_random = std::move(random); }

private:
    std::shared_ptr<Keychain> m_keychain;
    QString m_service;
    QString m_account;
    RandomSource m_random;
};
