/*
 * Makes database keys from OpenSSL's random generator or from a source the caller passes in, and
 * throws when that source fails.
 */
#include "storage/DatabaseKeyProvider.h"

#include "storage/KeyProviderError.h"

#include <openssl/rand.h>

namespace {

int systemRandom(unsigned char *buffer, int length)
{
    // RAND_bytes answers 1 on success; report its failure as a negative status.
    return RAND_bytes(buffer, length) == 1 ? 0 : -1;
}

} // namespace

QByteArray DatabaseKeyProvider::generateKey()
{
    return generateKey(systemRandom);
}

QByteArray DatabaseKeyProvider::generateKey(const RandomSource &random)
{
    // The zeros are only a placeholder: a nonzero status throws, so they never leave as a key.
    QByteArray key(keyLength, '\0');
    const int status = random(reinterpret_cast<unsigned char *>(key.data()), int(keyLength));
    if (status != 0)
        throw KeyProviderError::randomGenerationFailed(status);
    return key;
}
