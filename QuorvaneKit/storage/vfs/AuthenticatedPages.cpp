#include "storage/vfs/AuthenticatedPages.h"

#include "storage/vfs/SqlCipherPageCodec.h"

#include <pthread.h>
#include <sys/mman.h>

#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int pageSize = SqlCipherPageCodec::pageSize;
constexpr size_t mappingSize = size_t(AuthenticatedPages::capacity) * pageSize;
// Pages nobody used for this long, and at most twice as long, are given back.
constexpr auto quietPeriod = std::chrono::seconds(2);

bool isBtreePage(std::uint32_t pageNumber, const unsigned char *plain)
{
    // Interior and leaf pages of indexes and tables; page 1 stays in SQLite's cache.
    const unsigned char type = plain[0];
    return pageNumber > 1 && (type == 0x02 || type == 0x05 || type == 0x0a || type == 0x0d);
}

} // namespace

// Every key's pages that some file still uses, and the thread that gives back the
// memory of those left unused while any holds memory. Never destroyed: a connection
// may close after static destruction has begun.
struct AuthenticatedPages::Registry
{
    std::mutex mutex;
    std::vector<std::weak_ptr<AuthenticatedPages>> pages;
    int holdingMemory = 0;
    bool sweeping = false;
};

AuthenticatedPages::Registry &AuthenticatedPages::registry()
{
    static Registry *const instance = [] {
        auto *registry = new Registry;
        // A child made by fork() has only the thread that forked: no sweeping thread,
        // and the lock of a cache may have been held by a thread it does not have. Its
        // files start caches of their own.
        pthread_atfork([] { AuthenticatedPages::registry().mutex.lock(); },
                       [] { AuthenticatedPages::registry().mutex.unlock(); },
                       [] {
                           Registry &all = AuthenticatedPages::registry();
                           all.pages.clear();
                           all.sweeping = false;
                           all.mutex.unlock();
                       });
        return registry;
    }();
    return *instance;
}

std::shared_ptr<AuthenticatedPages> AuthenticatedPages::forKey(const SqlCipherPageCodec &codec)
{
    if (!codec.hasKey())
        return nullptr;
    Registry &all = registry();
    // Dropped once the lock is released: dropping a cache's last holder takes the lock.
    std::vector<std::shared_ptr<AuthenticatedPages>> looked;
    std::lock_guard lock(all.mutex);
    std::erase_if(all.pages, [](const auto &pages) { return pages.expired(); });
    for (const auto &weak : all.pages) {
        looked.push_back(weak.lock());
        if (looked.back() && looked.back()->m_keyedAs->sameKeyAndSalt(codec))
            return looked.back();
    }
    auto keyedAs = codec.clone();
    if (!keyedAs)
        return nullptr;
    std::shared_ptr<AuthenticatedPages> pages(new AuthenticatedPages(std::move(keyedAs)));
    all.pages.push_back(pages);
    return pages;
}

void AuthenticatedPages::sweep()
{
    Registry &all = registry();
    for (;;) {
        std::this_thread::sleep_for(quietPeriod);
        // Dropped once the lock is released, as in forKey().
        std::vector<std::shared_ptr<AuthenticatedPages>> live;
        {
            std::lock_guard lock(all.mutex);
            if (all.holdingMemory <= 0) {
                all.sweeping = false;
                return;
            }
            for (const auto &weak : all.pages) {
                if (auto pages = weak.lock())
                    live.push_back(std::move(pages));
            }
        }
        for (const auto &pages : live)
            pages->releaseUnlessUsed();
    }
}

AuthenticatedPages::AuthenticatedPages(std::unique_ptr<SqlCipherPageCodec> keyedAs)
    : m_keyedAs(std::move(keyedAs))
{
}

AuthenticatedPages::~AuthenticatedPages()
{
    release();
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
    Registry &all = registry();
    std::lock_guard lock(all.mutex);
    ++all.holdingMemory;
    if (!all.sweeping) {
        try {
            std::thread(&AuthenticatedPages::sweep).detach();
            all.sweeping = true;
        } catch (const std::system_error &) {
            // Without the thread the memory stays until the last file closes.
        }
    }
    return true;
}

void AuthenticatedPages::release()
{
    if (!m_images)
        return;
    munmap(m_images, mappingSize);
    m_images = nullptr;
    m_pageNumbers.reset();
    Registry &all = registry();
    std::lock_guard lock(all.mutex);
    --all.holdingMemory;
}

void AuthenticatedPages::releaseUnlessUsed()
{
    std::lock_guard lock(m_mutex);
    if (!std::exchange(m_used, false))
        release();
}

bool AuthenticatedPages::contains(std::uint32_t pageNumber, const unsigned char *stored) const
{
    const int slot = int(pageNumber % capacity);
    std::lock_guard lock(m_mutex);
    m_used = true;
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
    m_used = true;
    m_pageNumbers[slot] = pageNumber;
    std::memcpy(m_images + size_t(slot) * pageSize, stored, pageSize);
}
