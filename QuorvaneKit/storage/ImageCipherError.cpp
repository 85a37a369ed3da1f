/*
 * Gives each kind of cipher failure a fixed English sentence; a value outside the enumeration
 * falls through to an empty string.
 */
#include "storage/ImageCipherError.h"

QString ImageCipherError::description() const
{
    switch (kind) {
    case Case::incorrectParameterSize:
        return QStringLiteral("The image file is too short to be a sealed image.");
    case Case::authenticationFailure:
        return QStringLiteral("The image file is damaged or was sealed with another key.");
    case Case::failure:
        return QStringLiteral("The image cipher failed.");
    }
    return {};
}
