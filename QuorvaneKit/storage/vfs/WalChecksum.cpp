/*
 * Carries a pair of 32-bit sums through WAL data, one pair of words at a time or, on x86-64 with
 * AVX2, in whole 512-byte blocks. add() compares the log's word order with the machine's to pick
 * the plain or the byte-swapping variant; sumAll() then gives whole blocks to sumBlocks() and the
 * rest to sum(). Both compute the same sums, so it does not matter where the data is split between
 * them. Each call continues from the sums the last one left, so data must be added in the order of
 * the log.
 */
#include "storage/vfs/WalChecksum.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The plain chain: a takes x and the old b, then b takes y and the new a. From (0, 0) the pair (1,
// 2) gives a = 1 and b = 3. Bytes after the last whole pair are left out.
template <bool swap>
void sum(const unsigned char *data, int size, std::uint32_t &first, std::uint32_t &second)
{
    std::uint32_t a = first;
    std::uint32_t b = second;
    for (int i = 0; i + 8 <= size; i += 8) {
        std::uint32_t words[2];
        // Copied, as `data` need not be aligned for 32-bit reads.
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

#if defined(__x86_64__) && defined(__GNUC__)
#define QUORVANE_WAL_CHECKSUM_BLOCKS 1

// One step over a pair of words (x, y) is linear: (a, b) becomes M (a, b) + (x,
// x + y) with M = [[1, 1], [1, 2]], all modulo 2^32. A block of pairs therefore
// adds a fixed weighted sum of its words to M^n (a, b): the weights are independent
// of the data, and the sum needs no step to wait for the one before, unlike the
// chain (about 3 cycles a pair).
constexpr int blockWords = 128;

struct BlockWeights
{
    alignas(32) std::uint32_t first[blockWords]{};
    alignas(32) std::uint32_t second[blockWords]{};
    std::uint32_t m[2][2]{}; // M^(blockWords / 2)
};

// Works from the last pair back to the first, since no step follows the last. That pair (k = 0)
// gets weights 1, 0 for the first sum and 1, 1 for the second; the one before it gets 2, 1 and 3,
// 2.
constexpr BlockWeights makeBlockWeights()
{
    BlockWeights weights;
    // power = M^k, for the pair k steps before the end of the block.
    std::uint32_t power[2][2] = {{1, 0}, {0, 1}};
    for (int k = 0; k < blockWords / 2; ++k) {
        const int pair = blockWords / 2 - 1 - k;
        weights.first[2 * pair] = power[0][0] + power[0][1];
        weights.first[2 * pair + 1] = power[0][1];
        weights.second[2 * pair] = power[1][0] + power[1][1];
        weights.second[2 * pair + 1] = power[1][1];
        // M times power: the pair handled next has one more step after it.
        const std::uint32_t next[2][2] = {{power[0][0] + power[1][0], power[0][1] + power[1][1]},
                                          {power[0][0] + 2 * power[1][0], power[0][1] + 2 * power[1][1]}};
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c)
                power[r][c] = next[r][c];
        }
    }
    // After 64 turns power is M^64, which is what a whole block does to the sums it starts from.
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c)
            weights.m[r][c] = power[r][c];
    }
    return weights;
}

constexpr BlockWeights blockWeights = makeBlockWeights();

// Adds the eight lanes modulo 2^32: upper half onto lower, then the swapped 64-bit halves, then
// neighbouring words.
__attribute__((target("avx2"))) std::uint32_t horizontalSum(__m256i v)
{
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4e));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xb1));
    return std::uint32_t(_mm_cvtsi128_si32(sum));
}

// Adds the whole blocks at the start of `data`; returns the bytes it added.
template <bool swap>
__attribute__((target("avx2"))) int sumBlocks(const unsigned char *data, int size, std::uint32_t &first,
                                              std::uint32_t &second)
{
    // The shuffle works within each 16-byte half, so the pattern stands here twice.
    const __m256i reverseBytes = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7,
                                                  6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const int blockBytes = blockWords * 4;
    int done = 0;
    for (; done + blockBytes <= size; done += blockBytes) {
        __m256i a = _mm256_setzero_si256();
        __m256i b = _mm256_setzero_si256();
        for (int i = 0; i < blockWords; i += 8) {
            // The data may lie anywhere, hence the unaligned load. The weights are aligned to 32
            // bytes and read eight words at a time, as their aligned loads require.
            __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + done + 4 * i));
            if constexpr (swap)
                words = _mm256_shuffle_epi8(words, reverseBytes);
            const auto *weightsA = reinterpret_cast<const __m256i *>(blockWeights.first + i);
            const auto *weightsB = reinterpret_cast<const __m256i *>(blockWeights.second + i);
            a = _mm256_add_epi32(a, _mm256_mullo_epi32(words, _mm256_load_si256(weightsA)));
            b = _mm256_add_epi32(b, _mm256_mullo_epi32(words, _mm256_load_si256(weightsB)));
        }
        // Kept apart from `first`, whose old value the next line still needs.
        const std::uint32_t nextFirst = blockWeights.m[0][0] * first + blockWeights.m[0][1] * second + horizontalSum(a);
        second = blockWeights.m[1][0] * first + blockWeights.m[1][1] * second + horizontalSum(b);
        first = nextFirst;
    }
    return done;
}

bool hasAvx2()
{
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}
#endif

template <bool swap>
void sumAll(const unsigned char *data, int size, std::uint32_t &first, std::uint32_t &second)
{
#ifdef QUORVANE_WAL_CHECKSUM_BLOCKS
    // sumBlocks() contains AVX2 instructions, so it may run only behind this test. A 4096-byte
    // page is eight blocks with nothing left for sum(); the 8 header bytes of a frame make no
    // block and go to sum() whole.
    if (hasAvx2()) {
        const int done = sumBlocks<swap>(data, size, first, second);
        data += done;
        size -= done;
    }
#endif
    sum<swap>(data, size, first, second);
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
    // On a little-endian machine, big-endian words are swapped and little-endian ones are read as
    // they are.
    const bool nativeBigEndian = std::endian::native == std::endian::big;
    if (m_bigEndianWords == nativeBigEndian)
        sumAll<false>(data, size, m_first, m_second);
    else
        sumAll<true>(data, size, m_first, m_second);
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
    // Big-endian whatever the word order of the summed data, as matches() and the constructor from
    // stored bytes read it.
    putBigEndian32(out, m_first);
    putBigEndian32(out + 4, m_second);
}
