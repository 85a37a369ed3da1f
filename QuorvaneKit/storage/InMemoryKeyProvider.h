#pragma once

#include "storage/DatabaseKeyProvider.h"

// Holds a key in memory and never touches a keyring (tests, tools).
class InMemoryKeyProvider final : public DatabaseKeyProvider
{
public:
    // The key must be exactly 32 bytes; anything else stops the program.
    explicit InMemoryKeyProvider(const QByteArray &key);

    // A provider over 32 fresh random bytes; throws KeyProviderError.
    static InMemoryKeyProvider random();

    QByteArray key() const override { return m_key; }

private:
    QByteArray m_key;
};
