#pragma once

#include <QString>
#include <QtGlobal>

// Why the database key could not be obtained.
struct KeyProviderError
{
    enum class Case {
        randomGenerationFailed, // the random generator failed; `status` is its answer
        keychain,               // the keychain answered `status`
        malformedStoredKey,     // the stored item is missing data or is not 32 bytes long
        missingStoredKey,       // a history exists but the keychain holds no key for it
    };

    Case kind;
    qint32 status = 0;

    static KeyProviderError randomGenerationFailed(qint32 status) { return {Case::randomGenerationFailed, status}; }
    static KeyProviderError keychain(qint32 status) { return {Case::keychain, status}; }
    static KeyProviderError malformedStoredKey() { return {Case::malformedStoredKey, 0}; }
    static KeyProviderError missingStoredKey() { return {Case::missingStoredKey, 0}; }

    // What happened and what the user can do, in words: the status stays in the code.
    QString description() const;

    bool operator==(const KeyProviderError &) const = default;
};
