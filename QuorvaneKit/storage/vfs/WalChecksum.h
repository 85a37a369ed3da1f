#pragma once

#include <cstdint>

// SQLite's running WAL checksum: two 32-bit sums over pairs of 32-bit words, read
// big-endian or little-endian as the WAL header's magic number says.
class WalChecksum
{
public:
    WalChecksum(bool bigEndianWords, std::uint32_t first, std::uint32_t second);

    // Adds `size` bytes (a multiple of 8).
    void add(const unsigned char *data, int size);

    std::uint32_t first() const { return m_first; }
    std::uint32_t second() const { return m_second; }

private:
    bool m_bigEndianWords;
    std::uint32_t m_first;
    std::uint32_t m_second;
};
