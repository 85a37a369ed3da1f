/*
 * Turns a key failure into text for the user that says what went wrong and what to do next.
 * description() chooses by kind and hands keychain failures to keychainDescription(), which
 * chooses by status. The messages go through text(), so an installed translation replaces the
 * English, and without one the English itself is returned.
 */
#include "storage/KeyProviderError.h"

#include "platform/Keychain.h"

#include <QCoreApplication>

namespace {

// The context name and the English wording together form the lookup key, so rewording a message
// detaches it from its existing translation.
QString text(const char *english)
{
    return QCoreApplication::translate("KeyProviderError", english);
}

QString keychainDescription(qint32 status)
{
    switch (status) {
    case Keychain::statusNotAvailable:
        return text("No keyring service answers on the session bus, so the key of the history cannot be "
                    "read or stored. Start gnome-keyring or another Secret Service provider (such as "
                    "KWallet), then start Quorvane again.");
    case Keychain::statusLocked:
        return text("The keyring is locked and was not unlocked. Start Quorvane again and unlock the "
                    "keyring when it asks for its password.");
    case Keychain::statusCancelled:
        return text("The keyring request was cancelled before the key could be read. Start Quorvane "
                    "again and unlock the keyring when it asks for its password.");
    case Keychain::statusAccessDenied:
        return text("The keyring refused Quorvane access to its key. Allow Quorvane in the keyring's "
                    "settings, then start Quorvane again.");
    case Keychain::statusNoSuchCollection:
        return text("The keyring has no default keyring to keep the key in. Create one or choose a "
                    "default in your keyring manager (such as Passwords and Keys), then start Quorvane "
                    "again.");
    // KeychainKeyProvider::getOrCreateKey() reports this status when adding the item met a
    // duplicate but the read that followed found no item.
    case Keychain::statusDuplicateItem:
        return text("Another program stored a key for Quorvane at the same moment, and it could not be "
                    "read back. Start Quorvane again.");
    case Keychain::statusIO:
        return text("The lock file that guards the key in the runtime folder could not be opened. Check "
                    "that the folder of XDG_RUNTIME_DIR exists and belongs to you, then start Quorvane "
                    "again.");
    // Takes the statuses without a case above, so the user still gets advice; the number is not
    // shown and has to be read from the error value.
    default:
        return text("The keyring failed while reading or storing the key of the history. Check that the "
                    "keyring service runs and is unlocked, then start Quorvane again.");
    }
}

} // namespace

QString KeyProviderError::description() const
{
    switch (kind) {
    case Case::randomGenerationFailed:
        return text("The system could not generate a random key for the history. Start Quorvane again.");
    // The one kind whose text depends on status; randomGenerationFailed carries a status too, but
    // its message leaves it out.
    case Case::keychain:
        return keychainDescription(status);
    case Case::malformedStoredKey:
        return text("The key stored in the keyring for the history is damaged (it is not 32 bytes long). "
                    "Quorvane leaves it as it is; restore the keyring from a backup to open the history.");
    case Case::missingStoredKey:
        return text("The key of the existing history is missing from the keyring. Quorvane does not make "
                    "a new key, which could not open this history: restore the keyring item "
                    "\"Quorvane key\" from a backup, or move the history folder away to start a new, "
                    "empty history.");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind lacks its text.
    return {};
}
