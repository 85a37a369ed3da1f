#include "storage/vfs/PageReadAhead.h"

#include "storage/vfs/PageWorkers.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int pageSize = SqlCipherPageCodec::pageSize;
// Pages read one after another before reading ahead pays off.
constexpr int runBeforeReadAhead = 2;
// A scan that keeps going gets larger batches.
constexpr int firstBatch = 8;
constexpr int largestBatch = 64;

} // namespace

PageReadAhead::~PageReadAhead()
{
    forget();
}

void PageReadAhead::forget()
{
    if (m_count > 0)
        OPENSSL_cleanse(m_pages.data(), size_t(m_count) * pageSize);
    m_count = 0;
}

bool PageReadAhead::read(std::uint32_t pageNumber, unsigned char *page, sqlite3_file *file,
                         SqlCipherPageCodec &codec)
{
    const bool continuesRun = pageNumber == m_lastPage + 1;
    m_run = continuesRun ? m_run + 1 : 0;
    m_lastPage = pageNumber;

    const auto index = std::int64_t(pageNumber) - std::int64_t(m_firstPage);
    if (m_count > 0 && index >= 0 && index < m_count) {
        if (!m_authentic[size_t(index)])
            return false; // the caller reads it again and reports the failure
        std::memcpy(page, m_pages.data() + index * pageSize, pageSize);
        return true;
    }
    if (m_run < runBeforeReadAhead || pageNumber < 2)
        return false;
    const bool afterBatch = m_count > 0 && pageNumber == m_firstPage + std::uint32_t(m_count);
    m_batch = afterBatch ? std::min(2 * m_batch, largestBatch) : firstBatch;
    if (!readAhead(pageNumber, m_batch, file, codec) || !m_authentic[0])
        return false;
    std::memcpy(page, m_pages.data(), pageSize);
    return true;
}

bool PageReadAhead::readAhead(std::uint32_t firstPage, int pages, sqlite3_file *file, SqlCipherPageCodec &codec)
{
    forget();
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return false;
    const std::int64_t wholePages = size / pageSize - std::int64_t(firstPage - 1);
    const int count = int(std::min<std::int64_t>(pages, wholePages));
    if (count < 2)
        return false;
    if (m_pages.size() < size_t(count) * pageSize) {
        m_pages.resize(size_t(largestBatch) * pageSize);
        m_authentic.resize(largestBatch);
    }
    if (file->pMethods->xRead(file, m_pages.data(), count * pageSize, std::int64_t(firstPage - 1) * pageSize)
        != SQLITE_OK)
        return false;

    PageWorkers &workers = PageWorkers::shared();
    const int helpers = workers.participants() - 1;
    if (m_helpersGeneration != codec.generation() || int(m_helpers.size()) != helpers) {
        m_helpers.clear();
        for (int i = 0; i < helpers; ++i) {
            auto helper = codec.clone();
            if (!helper) {
                m_helpers.clear();
                break;
            }
            m_helpers.push_back(std::move(helper));
        }
        m_helpersGeneration = codec.generation();
    }
    const PageWorkers::Job decode = [&](int task, int participant) {
        SqlCipherPageCodec &decoder = participant == 0 ? codec : *m_helpers[size_t(participant - 1)];
        m_authentic[size_t(task)] = decoder.decryptPage(firstPage + std::uint32_t(task),
                                                        m_pages.data() + size_t(task) * pageSize);
    };
    if (int(m_helpers.size()) != helpers || !workers.run(count, decode)) {
        for (int task = 0; task < count; ++task)
            decode(task, 0);
    }
    m_firstPage = firstPage;
    m_count = count;
    return true;
}
