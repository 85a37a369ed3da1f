#include "storage/vfs/WalChecksum.h"

namespace {

std::uint32_t word(const unsigned char *p, bool bigEndian)
{
    if (bigEndian)
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | std::uint32_t(p[0]);
}

} // namespace

WalChecksum::WalChecksum(bool bigEndianWords, std::uint32_t first, std::uint32_t second)
    : m_bigEndianWords(bigEndianWords)
    , m_first(first)
    , m_second(second)
{
}

void WalChecksum::add(const unsigned char *data, int size)
{
    for (int i = 0; i + 8 <= size; i += 8) {
        m_first += word(data + i, m_bigEndianWords) + m_second;
        m_second += word(data + i + 4, m_bigEndianWords) + m_first;
    }
}
