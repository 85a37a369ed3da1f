// The one-shot SHA-512 functions are deprecated in OpenSSL 3 in favour of EVP
// objects, whose per-call set-up is what this class avoids.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "storage/vfs/HmacSha512.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstring>

namespace {

constexpr int blockSize = 128;

// The members are raw bytes, so a library whose state outgrows them or needs stricter alignment
// must stop the build here.
static_assert(sizeof(SHA512_CTX) <= HmacSha512::stateSize && alignof(SHA512_CTX) <= 8);

SHA512_CTX *state(unsigned char *storage)
{
    return reinterpret_cast<SHA512_CTX *>(storage);
}

const SHA512_CTX *state(const unsigned char *storage)
{
    return reinterpret_cast<const SHA512_CTX *>(storage);
}

} // namespace

HmacSha512::~HmacSha512()
{
    clear();
}

void HmacSha512::setKey(const unsigned char *key, int keySize)
{
    unsigned char pad[blockSize];
    // A key shorter than the block is filled up with zeros, as HMAC requires.
    std::memset(pad, 0, sizeof pad);
    std::memcpy(pad, key, size_t(keySize));
    for (unsigned char &byte : pad)
        byte ^= 0x36;
    SHA512_Init(state(m_inner));
    SHA512_Update(state(m_inner), pad, sizeof pad);
    // Takes off the inner pad and puts on the outer one in a single pass: key byte 0x01 is 0x37 by
    // now, and 0x37 ^ 0x6a gives 0x5d, which is 0x01 ^ 0x5c.
    for (unsigned char &byte : pad)
        byte ^= 0x36 ^ 0x5c;
    SHA512_Init(state(m_outer));
    SHA512_Update(state(m_outer), pad, sizeof pad);
    OPENSSL_cleanse(pad, sizeof pad);
}

// Wipes the keyed states, so setKey must run again before the next compute.
void HmacSha512::clear()
{
    OPENSSL_cleanse(m_inner, sizeof m_inner);
    OPENSSL_cleanse(m_outer, sizeof m_outer);
}

void HmacSha512::compute(const unsigned char *data, std::size_t dataSize, const unsigned char *suffix,
                         std::size_t suffixSize, unsigned char *mac) const
{
    // Works on a copy, so that the keyed state stays as it is for the next MAC.
    SHA512_CTX context = *state(m_inner);
    unsigned char inner[size];
    SHA512_Update(&context, data, dataSize);
    SHA512_Update(&context, suffix, suffixSize);
    SHA512_Final(inner, &context);
    context = *state(m_outer);
    SHA512_Update(&context, inner, sizeof inner);
    SHA512_Final(mac, &context);
    OPENSSL_cleanse(inner, sizeof inner);
    OPENSSL_cleanse(&context, sizeof context);
}
