/*
 * Words the image store's own failures in English; only the tooLarge text carries a number, the
 * size of the rejected image.
 */
#include "storage/ImageStoreError.h"

QString ImageStoreError::description() const
{
    switch (kind) {
    case Case::tooLarge:
        return QStringLiteral("The image is too large to store (%1 bytes).").arg(byteCount);
    case Case::invalidPath:
        return QStringLiteral("The image path does not name a file of the image folder.");
    case Case::corrupted:
        return QStringLiteral("The image could not be sealed.");
    }
    return {};
}
