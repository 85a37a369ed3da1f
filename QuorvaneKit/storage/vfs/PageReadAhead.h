#pragma once

#include "storage/vfs/SqlCipherPageCodec.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <vector>

// When a database file is read page after page (a scan), the pages ahead are
// read with one system call and authenticated and decrypted together, on the
// shared workers (PageWorkers) where there are spare cores.
//
// Pages read ahead are used only until the file's locks change: while SQLite
// holds a shared lock (or, in WAL mode, a read lock) no other connection may
// write the pages it reads from the database file, and this connection's own
// writes drop them too.
class PageReadAhead
{
public:
    PageReadAhead() = default;
    ~PageReadAhead();
    PageReadAhead(const PageReadAhead &) = delete;
    PageReadAhead &operator=(const PageReadAhead &) = delete;

    // For a whole-page read of `pageNumber` from `file`: true when `page` now
    // holds the authentic plaintext. False leaves the read to the caller.
    bool read(std::uint32_t pageNumber, unsigned char *page, sqlite3_file *file, SqlCipherPageCodec &codec);

    // Drops every page read ahead.
    void forget();

private:
    bool readAhead(std::uint32_t firstPage, int pages, sqlite3_file *file, SqlCipherPageCodec &codec);

    std::uint32_t m_lastPage = 0;
    int m_run = 0;
    int m_batch = 0;
    std::uint32_t m_firstPage = 0;
    int m_count = 0;
    std::vector<unsigned char> m_pages;
    std::vector<char> m_authentic;
    std::vector<std::unique_ptr<SqlCipherPageCodec>> m_helpers;
    std::uint64_t m_helpersGeneration = 0;
};
