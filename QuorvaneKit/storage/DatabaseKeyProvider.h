#pragma once

#include <QByteArray>

// Where the 32-byte key of the database and the image files comes from.
class DatabaseKeyProvider
{
public:
    virtual ~DatabaseKeyProvider() = default;

    // Exactly 32 bytes; throws KeyProviderError.
    virtual QByteArray key() const = 0;
};
