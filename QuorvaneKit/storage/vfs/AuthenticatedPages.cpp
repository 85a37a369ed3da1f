#include "storage/vfs/AuthenticatedPages.h"

#include "storage/vfs/SqlCipherPageCodec.h"

#include <sys/mman.h>

#include <cstring>
#include <vector>

namespace {

constexpr int pageSize = SqlCipherPageCodec::pageSize;
constexpr size_t mappingSize = size_t(AuthenticatedPages::capacity) * pageSize;

bool isBtreePage(std::uint32_t pageNumber, const unsigned char *plain)
{
    // Interior and leaf pages of indexes and tables; page 1 stays in SQLite's cache.
    const unsigned char type = plain[0];
    return pageNumber > 1 && (type == 0x02 || type == 0x05 || type == 0x0a || type == 0x0d);
}

// Every key's pages that some file still uses. Never destroyed: a connection may
// close after static destruction has begun.
struct Registry
{
    std::mutex mutex;
    std::vector<std::weak_ptr<AuthenticatedPages>> pages;
};

Registry &registry()
{
    static auto *instance = new Registry;
    return *instance;
}

} // namespace

std::shared_ptr<AuthenticatedPages> AuthenticatedPages::forKey(const SqlCipherPageCodec &codec)
{
    if (!codec.hasKey())
        return nullptr;
    Registry &all = registry();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.pages, [](const auto &pages) { return pages.expired(); });
    for (const auto &weak : all.pages) {
        if (auto pages = weak.lock(); pages && pages->m_keyedAs->sameKeyAndSalt(codec))
            return pages;
    }
    auto keyedAs = codec.clone();
    if (!keyedAs)
        return nullptr;
    std::shared_ptr<AuthenticatedPages> pages(new AuthenticatedPages(std::move(keyedAs)));
    all.pages.push_back(pages);
    return pages;
}

AuthenticatedPages::AuthenticatedPages(std::unique_ptr<SqlCipherPageCodec> keyedAs)
    : m_keyedAs(std::move(keyedAs))
{
}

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

bool AuthenticatedPages::contains(std::uint32_t pageNumber, const unsigned char *stored) const
{
    const int slot = int(pageNumber % capacity);
    std::lock_guard lock(m_mutex);
    return m_images && m_pageNumbers[slot] == pageNumber
        && std::memcmp(m_images + size_t(slot) * pageSize, stored, pageSize) == 0;
}

void AuthenticatedPages::remember(std::uint32_t pageNumber, const unsigned char *stored, const unsigned char *plain)
{
    if (!isBtreePage(pageNumber, plain))
        return;
    const int slot = int(pageNumber % capacity);
    std::lock_guard lock(m_mutex);
    if (!m_images && !reserve())
        return;
    m_pageNumbers[slot] = pageNumber;
    std::memcpy(m_images + size_t(slot) * pageSize, stored, pageSize);
}
