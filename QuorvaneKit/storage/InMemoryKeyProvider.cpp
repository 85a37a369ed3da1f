#include "storage/InMemoryKeyProvider.h"

#include "storage/KeychainKeyProvider.h"

InMemoryKeyProvider::InMemoryKeyProvider(const QByteArray &key)
    : m_key(key)
{
    if (key.size() != KeychainKeyProvider::keyLength)
        qFatal("InMemoryKeyProvider needs a 32-byte key, got %lld bytes", static_cast<long long>(key.size()));
}

InMemoryKeyProvider InMemoryKeyProvider::random()
{
    return InMemoryKeyProvider(KeychainKeyProvider::generateKey());
}
