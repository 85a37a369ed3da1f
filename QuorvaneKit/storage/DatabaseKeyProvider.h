#pragma once

#include <QByteArray>

#include <functional>

// Where the 32-byte key of the database and the image files comes from.
class DatabaseKeyProvider
{
public:
    static constexpr qsizetype keyLength = 32;
    // Fills the buffer with random bytes and answers 0, or another status on failure.
    using RandomSource = std::function<int(unsigned char *buffer, int length)>;

    virtual ~DatabaseKeyProvider() = default;

    // Exactly 32 bytes; throws KeyProviderError. May create the key.
    virtual QByteArray key() const = 0;
    // The key of a history that exists already: never creates one, since a new key
    // could not open it.
    virtual QByteArray existingKey() const { return key(); }

    // 32 fresh random bytes, the one way every provider makes a key; throws
    // randomGenerationFailed.
    static QByteArray generateKey();
    static QByteArray generateKey(const RandomSource &random);
};
