#include "storage/vfs/AuthenticatedPages.h"

#include "storage/vfs/SqlCipherPageCodec.h"

#include <sys/mman.h>

#include <cstring>

namespace {

constexpr int pageSize = SqlCipherPageCodec::pageSize;
constexpr size_t mappingSize = size_t(AuthenticatedPages::capacity) * pageSize;

bool isBtreePage(std::uint32_t pageNumber, const unsigned char *plain)
{
    // Interior and leaf pages of indexes and tables; page 1 stays in SQLite's cache.
    const unsigned char type = plain[0];
    return pageNumber > 1 && (type == 0x02 || type == 0x05 || type == 0x0a || type == 0x0d);
}

} // namespace

AuthenticatedPages::AuthenticatedPages() = default;

AuthenticatedPages::~AuthenticatedPages()
{
    if (m_images)
        munmap(m_images, mappingSize);
}

bool AuthenticatedPages::reserve()
{
    void *mapping = mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return false;
#ifdef MADV_HUGEPAGE
    madvise(mapping, mappingSize, MADV_HUGEPAGE);
#endif
    m_images = static_cast<unsigned char *>(mapping);
    m_pageNumbers.reset(new std::uint32_t[capacity]());
    return true;
}

bool AuthenticatedPages::contains(std::uint32_t pageNumber, const unsigned char *stored,
                                  std::uint64_t generation) const
{
    if (!m_images || generation != m_generation)
        return false;
    const int slot = int(pageNumber % capacity);
    return m_pageNumbers[slot] == pageNumber
        && std::memcmp(m_images + size_t(slot) * pageSize, stored, pageSize) == 0;
}

void AuthenticatedPages::remember(std::uint32_t pageNumber, const unsigned char *stored, const unsigned char *plain,
                                  std::uint64_t generation)
{
    if (!isBtreePage(pageNumber, plain) || (!m_images && !reserve()))
        return;
    if (generation != m_generation) {
        // Another key or salt: nothing remembered under the old one holds.
        std::memset(m_pageNumbers.get(), 0, sizeof(std::uint32_t) * capacity);
        m_generation = generation;
    }
    const int slot = int(pageNumber % capacity);
    m_pageNumbers[slot] = pageNumber;
    std::memcpy(m_images + size_t(slot) * pageSize, stored, pageSize);
}
