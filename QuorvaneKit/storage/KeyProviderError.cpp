#include "storage/KeyProviderError.h"

QString KeyProviderError::description() const
{
    switch (kind) {
    case Case::randomGenerationFailed:
        return QStringLiteral("The system could not generate a random database key (status %1).").arg(status);
    case Case::keychain:
        return QStringLiteral("The keyring could not be used (status %1).").arg(status);
    case Case::malformedStoredKey:
        return QStringLiteral("The database key stored in the keyring is damaged.");
    }
    return {};
}
