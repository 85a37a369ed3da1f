#include "storage/vfs/PageReadAhead.h"

#include "storage/vfs/PageWorkers.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int pageSize = SqlCipherPageCodec::pageSize;
// Pages read one after another before reading ahead pays off.
constexpr int runBeforeReadAhead = 2;
// A scan that keeps going gets larger batches.
constexpr int firstBatch = 8;
constexpr int largestBatch = 64;
// Page memory kept for reuse: the current batch, the next one, and those the
// workers have not let go of yet.
constexpr size_t keptBuffers = 4;
// How long a reader waits for a page a worker is decrypting before it reads the
// page again itself: a worker needs a few microseconds, unless it lost its core.
constexpr auto longestWaitForWorker = std::chrono::microseconds(50);

// Waits a moment without giving the core away: on a busy machine it may not come
// back soon.
inline void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

enum PageState : int { waiting, taken, authentic, failed, dropped };

} // namespace

// Codecs of their own for the workers, with the reader's key and salt.
struct PageReadAhead::Helpers
{
    std::uint64_t generation = 0;
    std::vector<std::unique_ptr<SqlCipherPageCodec>> codecs; // one per worker
};

// Page memory of finished batches, kept for the next ones: fresh memory costs a
// page fault per page. A batch may end on a worker, hence the lock.
struct PageReadAhead::Buffers
{
    std::mutex mutex;
    std::vector<std::unique_ptr<unsigned char[]>> free;
};

class PageReadAhead::Batch final : public PageWorkers::Job
{
public:
    Batch(std::uint32_t firstPage, int count, std::shared_ptr<Helpers> helpers, std::shared_ptr<Buffers> buffers)
        : m_firstPage(firstPage)
        , m_count(count)
        , m_helpers(std::move(helpers))
        , m_buffers(std::move(buffers))
    {
        {
            std::lock_guard<std::mutex> lock(m_buffers->mutex);
            if (!m_buffers->free.empty()) {
                m_pages = std::move(m_buffers->free.back());
                m_buffers->free.pop_back();
            }
        }
        if (!m_pages)
            m_pages.reset(new unsigned char[size_t(largestBatch) * pageSize]);
        for (int i = 0; i < count; ++i)
            m_states[i].store(waiting, std::memory_order_relaxed);
    }
    ~Batch() override
    {
        OPENSSL_cleanse(m_pages.get(), size_t(m_count) * pageSize);
        std::lock_guard<std::mutex> lock(m_buffers->mutex);
        if (m_buffers->free.size() < keptBuffers)
            m_buffers->free.push_back(std::move(m_pages));
    }

    unsigned char *pages() { return m_pages.get(); }
    const Helpers &helpers() const { return *m_helpers; }
    std::uint32_t firstPage() const { return m_firstPage; }
    int count() const { return m_count; }
    bool holds(std::uint32_t pageNumber) const
    {
        return pageNumber >= m_firstPage && pageNumber - m_firstPage < std::uint32_t(m_count);
    }

    bool runTask(int participant) override
    {
        const int task = m_nextTask.fetch_add(1);
        if (task >= m_count)
            return false;
        int expected = waiting;
        if (!m_states[task].compare_exchange_strong(expected, taken))
            return true; // the reader got there first, or the batch was dropped
        SqlCipherPageCodec &codec = *m_helpers->codecs[size_t(participant - 1)];
        const bool ok = codec.decryptPage(m_firstPage + std::uint32_t(task), page(task));
        m_states[task].store(ok ? authentic : failed, std::memory_order_release);
        return true;
    }

    // The reader's side: copies the plaintext of page `index` to `out`; false when
    // the page failed, or a worker still holds it after the reader's patience.
    bool take(int index, unsigned char *out, SqlCipherPageCodec &codec)
    {
        int state = m_states[index].load(std::memory_order_acquire);
        if (state == waiting && m_states[index].compare_exchange_strong(state, taken)) {
            state = codec.decryptPage(m_firstPage + std::uint32_t(index), page(index)) ? authentic : failed;
            m_states[index].store(state, std::memory_order_relaxed);
        }
        if (state == taken) {
            const auto deadline = std::chrono::steady_clock::now() + longestWaitForWorker;
            while ((state = m_states[index].load(std::memory_order_acquire)) == taken) {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                spinPause();
            }
        }
        if (state != authentic)
            return false;
        std::memcpy(out, page(index), pageSize);
        return true;
    }

    // Pages no worker has started are left alone from now on.
    void drop()
    {
        for (int i = 0; i < m_count; ++i) {
            int expected = waiting;
            m_states[i].compare_exchange_strong(expected, dropped);
        }
    }

private:
    unsigned char *page(int index) { return m_pages.get() + size_t(index) * pageSize; }

    const std::uint32_t m_firstPage;
    const int m_count;
    const std::shared_ptr<Helpers> m_helpers;
    const std::shared_ptr<Buffers> m_buffers;
    std::unique_ptr<unsigned char[]> m_pages;
    std::atomic<int> m_states[largestBatch];
    std::atomic<int> m_nextTask{0};
};

PageReadAhead::PageReadAhead()
    : m_buffers(std::make_shared<Buffers>())
{
}

PageReadAhead::~PageReadAhead()
{
    forget();
}

void PageReadAhead::forget()
{
    for (std::shared_ptr<Batch> *batch : {&m_current, &m_next}) {
        if (!*batch)
            continue;
        (*batch)->drop();
        batch->reset();
    }
}

std::shared_ptr<PageReadAhead::Helpers> PageReadAhead::helpersFor(const SqlCipherPageCodec &codec)
{
    if (m_helpers && m_helpers->generation == codec.generation())
        return m_helpers;
    // Batches still in the workers' hands keep the codecs they started with.
    auto helpers = std::make_shared<Helpers>();
    helpers->generation = codec.generation();
    for (int i = 0; i < PageWorkers::shared().helpers(); ++i) {
        auto helper = codec.clone();
        if (!helper) {
            helpers->codecs.clear();
            break;
        }
        helpers->codecs.push_back(std::move(helper));
    }
    m_helpers = helpers;
    return helpers;
}

std::shared_ptr<PageReadAhead::Batch> PageReadAhead::startBatch(std::uint32_t firstPage, int pages,
                                                               sqlite3_file *file, SqlCipherPageCodec &codec)
{
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return nullptr;
    const std::int64_t wholePages = size / pageSize - std::int64_t(firstPage - 1);
    const int count = int(std::min<std::int64_t>(pages, wholePages));
    if (count < 2)
        return nullptr;
    auto batch = std::make_shared<Batch>(firstPage, count, helpersFor(codec), m_buffers);
    if (file->pMethods->xRead(file, batch->pages(), count * pageSize, std::int64_t(firstPage - 1) * pageSize)
        != SQLITE_OK) {
        batch->drop();
        return nullptr;
    }
    const bool withHelpers = !batch->helpers().codecs.empty();
    if (withHelpers)
        PageWorkers::shared().post(batch);
    return batch;
}

bool PageReadAhead::read(std::uint32_t pageNumber, unsigned char *page, sqlite3_file *file,
                         SqlCipherPageCodec &codec)
{
    const bool continuesRun = pageNumber == m_lastPage + 1;
    m_run = continuesRun ? m_run + 1 : 0;
    m_lastPage = pageNumber;

    if (m_next && m_next->holds(pageNumber)) {
        if (m_current)
            m_current->drop();
        m_current = std::move(m_next);
        m_next.reset();
    }
    if (!m_current || !m_current->holds(pageNumber)) {
        if (m_run < runBeforeReadAhead || pageNumber < 2)
            return false;
        forget();
        m_current = startBatch(pageNumber, firstBatch, file, codec);
        if (!m_current)
            return false;
    }
    Batch &batch = *m_current;
    const int index = int(pageNumber - batch.firstPage());
    // Half-way through a batch the next one is read, so that the workers stay ahead.
    if (!m_next && 2 * index >= batch.count()) {
        const int size = std::min(2 * batch.count(), largestBatch);
        m_next = startBatch(batch.firstPage() + std::uint32_t(batch.count()), size, file, codec);
    }
    return batch.take(index, page, codec);
}
