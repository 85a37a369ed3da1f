#include "storage/vfs/WalChecksum.h"

#include <bit>
#include <cstring>

namespace {

std::uint32_t bigEndian32(const unsigned char *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

void putBigEndian32(unsigned char *p, std::uint32_t value)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

template <bool swap>
void sum(const unsigned char *data, int size, std::uint32_t &first, std::uint32_t &second)
{
    std::uint32_t a = first;
    std::uint32_t b = second;
    for (int i = 0; i + 8 <= size; i += 8) {
        std::uint32_t words[2];
        std::memcpy(words, data + i, sizeof words);
        if constexpr (swap) {
            words[0] = __builtin_bswap32(words[0]);
            words[1] = __builtin_bswap32(words[1]);
        }
        a += words[0] + b;
        b += words[1] + a;
    }
    first = a;
    second = b;
}

} // namespace

WalChecksum::WalChecksum(bool bigEndianWords, std::uint32_t first, std::uint32_t second)
    : m_bigEndianWords(bigEndianWords)
    , m_first(first)
    , m_second(second)
{
}

WalChecksum::WalChecksum(bool bigEndianWords, const unsigned char *stored)
    : WalChecksum(bigEndianWords, bigEndian32(stored), bigEndian32(stored + 4))
{
}

void WalChecksum::add(const unsigned char *data, int size)
{
    const bool nativeBigEndian = std::endian::native == std::endian::big;
    if (m_bigEndianWords == nativeBigEndian)
        sum<false>(data, size, m_first, m_second);
    else
        sum<true>(data, size, m_first, m_second);
}

void WalChecksum::addFrame(const unsigned char *frameHeader, const unsigned char *page, int pageSize)
{
    add(frameHeader, 8);
    add(page, pageSize);
}

bool WalChecksum::matches(const unsigned char *stored) const
{
    return bigEndian32(stored) == m_first && bigEndian32(stored + 4) == m_second;
}

void WalChecksum::store(unsigned char *out) const
{
    putBigEndian32(out, m_first);
    putBigEndian32(out + 4, m_second);
}
