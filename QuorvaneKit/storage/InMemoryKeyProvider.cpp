/*
 * Checks the key's length at construction, so key() can hand it out without a test of its own.
 */
#include "storage/InMemoryKeyProvider.h"

InMemoryKeyProvider::InMemoryKeyProvider(const QByteArray &key)
    : m_key(key)
{
    if (key.size() != keyLength)
        qFatal("InMemoryKeyProvider needs a 32-byte key, got %lld bytes", static_cast<long long>(key.size()));
}

InMemoryKeyProvider InMemoryKeyProvider::random()
{
    return InMemoryKeyProvider(generateKey());
}
