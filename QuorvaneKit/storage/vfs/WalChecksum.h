#pragma once

#include <cstdint>

// SQLite's running WAL checksum: two 32-bit sums over pairs of 32-bit words, read
// big-endian or little-endian as the WAL header's magic number says. A frame's
// checksum continues from the one before it (the header's for the first frame) over
// the first 8 bytes of the frame header and the page as stored.
class WalChecksum
{
public:
    WalChecksum(bool bigEndianWords, std::uint32_t first, std::uint32_t second);
    // Continues from the 8 big-endian checksum bytes at `stored` (a WAL header's
    // bytes 24-31 or a frame header's bytes 16-23).
    WalChecksum(bool bigEndianWords, const unsigned char *stored);

    // Adds `size` bytes (a multiple of 8).
    void add(const unsigned char *data, int size);
    // Adds one frame: the start of its header and its page.
    void addFrame(const unsigned char *frameHeader, const unsigned char *page, int pageSize);

    std::uint32_t first() const { return m_first; }
    std::uint32_t second() const { return m_second; }
    bool matches(const unsigned char *stored) const;
    void store(unsigned char *out) const;

private:
    bool m_bigEndianWords;
    std::uint32_t m_first;
    std::uint32_t m_second;
};
