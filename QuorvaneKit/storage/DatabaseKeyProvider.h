#pragma once

#include <QByteArray>

// Where the 32-byte key of the database and the image files comes from.
class DatabaseKeyProvider
{
public:
    virtual ~DatabaseKeyProvider() = default;

    // Exactly 32 bytes; throws KeyProviderError. May create the key.
    virtual QByteArray key() const = 0;
    // The key of a history that exists already: never creates one, since a new key
    // could not open it.
    virtual QByteArray existingKey() const { return key(); }
};
