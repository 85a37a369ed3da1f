#pragma once

#include "storage/vfs/SqlCipherPageCodec.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>

// When a database file is read page after page (a scan), the pages ahead are
// read with one system call, and the shared workers (PageWorkers) authenticate
// and decrypt them while the scan goes on; the next batch is read once the scan
// is half-way through the current one. A page no worker has started yet is done
// by the reader itself when it gets there, so a busy machine never makes a scan
// wait for a worker that has no core.
//
// Pages read ahead are used only until the file's locks change: while SQLite
// holds a shared lock (or, in WAL mode, a read lock) no other connection may
// write the pages it reads from the database file, and this connection's own
// writes drop them too.
class PageReadAhead
{
public:
    PageReadAhead();
    ~PageReadAhead();
    PageReadAhead(const PageReadAhead &) = delete;
    PageReadAhead &operator=(const PageReadAhead &) = delete;

    // For a whole-page read of `pageNumber` from `file`: true when `page` now
    // holds the authentic plaintext. False leaves the read to the caller, which
    // also reports a page that failed authentication.
    bool read(std::uint32_t pageNumber, unsigned char *page, sqlite3_file *file, SqlCipherPageCodec &codec);

    // Drops every page read ahead.
    void forget();

private:
    class Batch;
    struct Helpers;
    struct Buffers;

    std::shared_ptr<Batch> startBatch(std::uint32_t firstPage, int pages, sqlite3_file *file,
                                      SqlCipherPageCodec &codec);
    std::shared_ptr<Helpers> helpersFor(const SqlCipherPageCodec &codec);

    std::uint32_t m_lastPage = 0;
    int m_run = 0;
    std::shared_ptr<Batch> m_current;
    std::shared_ptr<Batch> m_next;
    std::shared_ptr<Buffers> m_buffers;
    std::shared_ptr<Helpers> m_helpers;
};
