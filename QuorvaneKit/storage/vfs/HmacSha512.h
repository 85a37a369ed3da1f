#pragma once

#include <cstddef>

// HMAC-SHA512 under one key, keyed once: the hash states after the key's inner
// and outer pads are kept, so that a MAC costs only hashing the message. OpenSSL's
// MAC objects copy (and allocate) those states again on every call, which costs a
// page read as much as a sixth of its authentication.
class HmacSha512
{
public:
    static constexpr int size = 64;

    HmacSha512() = default;
    ~HmacSha512();
    HmacSha512(const HmacSha512 &) = default;
    HmacSha512 &operator=(const HmacSha512 &) = default;

    // `keySize` is at most SHA-512's block size (128 bytes).
    void setKey(const unsigned char *key, int keySize);
    void clear();

    // The MAC of `data` followed by `suffix`.
    void compute(const unsigned char *data, std::size_t dataSize, const unsigned char *suffix, std::size_t suffixSize,
                 unsigned char *mac) const;

    // Room for one of OpenSSL's SHA-512 states, which stays out of this header.
    static constexpr std::size_t stateSize = 216;

private:
    alignas(8) unsigned char m_inner[stateSize]{};
    alignas(8) unsigned char m_outer[stateSize]{};
};
