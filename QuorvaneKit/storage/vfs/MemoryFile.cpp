/*
 * Implements SQLite's file interface on a byte vector, whose size is the file size. SQLite calls
 * in through the method table that open installs, and each callback that needs the contents casts
 * the handle back to the object. Reads, writes and truncation work on the vector, while syncing
 * and locking have nothing to do and report success. Bytes are wiped before their memory is given
 * up, whether by growing, truncating or closing.
 */
#include "storage/vfs/MemoryFile.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <new>

// Interface version 1 has no shared-memory or memory-mapping methods, so SQLite does not call the
// null entries.
const sqlite3_io_methods MemoryFile::s_methods = {
    1,
    &MemoryFile::xClose,
    &MemoryFile::xRead,
    &MemoryFile::xWrite,
    &MemoryFile::xTruncate,
    &MemoryFile::xSync,
    &MemoryFile::xFileSize,
    &MemoryFile::xLock,
    &MemoryFile::xUnlock,
    &MemoryFile::xCheckReservedLock,
    &MemoryFile::xFileControl,
    &MemoryFile::xSectorSize,
    &MemoryFile::xDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

MemoryFile::~MemoryFile()
{
    if (!m_data.empty())
        OPENSSL_cleanse(m_data.data(), m_data.size());
}

int MemoryFile::open(sqlite3_file *self, int flags, int *outFlags)
{
    MemoryFile *file = new (self) MemoryFile;
    file->pMethods = &s_methods;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

int MemoryFile::xClose(sqlite3_file *file)
{
    // SQLite owns the memory under the handle, so the object is destroyed in place and not
    // deleted.
    self(file)->~MemoryFile();
    return SQLITE_OK;
}

int MemoryFile::xRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    const std::vector<unsigned char> &data = self(file)->m_data;
    const sqlite3_int64 size = sqlite3_int64(data.size());
    // With 10 bytes stored, a read of 4 at offset 8 finds 2 available; at offset 10 or beyond it
    // finds none.
    const sqlite3_int64 available = offset < size ? std::min<sqlite3_int64>(amount, size - offset) : 0;
    if (available > 0)
        std::memcpy(buffer, data.data() + offset, size_t(available));
    if (available == amount)
        return SQLITE_OK;
    // SQLite requires the missing part of a short read to be zeroed.
    std::memset(static_cast<unsigned char *>(buffer) + available, 0, size_t(amount - available));
    return SQLITE_IOERR_SHORT_READ;
}

int MemoryFile::xWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    std::vector<unsigned char> &data = self(file)->m_data;
    const auto end = size_t(offset + amount);
    try {
        if (end > data.size()) {
            if (end > data.capacity()) {
                // Grow by hand so that the old buffer is wiped, not just released.
                std::vector<unsigned char> larger;
                // At least doubling keeps repeated appends cheap: from a capacity of 100, an end
                // of 120 reserves 200 and an end of 500 reserves 500. If this throws, the old
                // contents are still in place.
                larger.reserve(std::max(end, 2 * data.capacity()));
                larger.assign(data.begin(), data.end());
                if (!data.empty())
                    OPENSSL_cleanse(data.data(), data.size());
                data.swap(larger);
            }
            // Capacity suffices by now, so nothing is reallocated behind the wipe's back. A write
            // that starts past the old end leaves zeros in the gap.
            data.resize(end);
        }
    } catch (const std::bad_alloc &) {
        return SQLITE_IOERR_NOMEM;
    }
    std::memcpy(data.data() + offset, buffer, size_t(amount));
    return SQLITE_OK;
}

int MemoryFile::xTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    std::vector<unsigned char> &data = self(file)->m_data;
    if (size_t(size) < data.size()) {
        // Shrinking a vector keeps its memory, so the cut-off tail is wiped while it still counts
        // as contents.
        OPENSSL_cleanse(data.data() + size, data.size() - size_t(size));
        data.resize(size_t(size));
    }
    return SQLITE_OK;
}

int MemoryFile::xSync(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int MemoryFile::xFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    *size = sqlite3_int64(self(file)->m_data.size());
    return SQLITE_OK;
}

int MemoryFile::xLock(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int MemoryFile::xUnlock(sqlite3_file *, int)
{
    return SQLITE_OK;
}

int MemoryFile::xCheckReservedLock(sqlite3_file *, int *result)
{
    *result = 0;
    return SQLITE_OK;
}

int MemoryFile::xFileControl(sqlite3_file *, int, void *)
{
    // Tells SQLite that the operation is not handled here.
    return SQLITE_NOTFOUND;
}

int MemoryFile::xSectorSize(sqlite3_file *)
{
    return 512;
}

int MemoryFile::xDeviceCharacteristics(sqlite3_file *)
{
    return 0;
}
