#pragma once

#include <sqlite3.h>

#include <cstdint>

class EncryptedFile;

// The rollback journal of an encrypted database: a record is a page number, a page
// image and a checksum. Page images are encrypted like the database's; headers,
// numbers and checksums pass through as SQLite wrote them.
class EncryptedJournal
{
public:
    // `file` is the journal file this serves; its database gives the key.
    explicit EncryptedJournal(EncryptedFile &file);

    int read(unsigned char *out, int amount, sqlite3_int64 offset);
    int write(const unsigned char *in, int amount, sqlite3_int64 offset);

private:
    EncryptedFile &m_file;
    // The record number SQLite wrote last, so that the page image written next
    // needs no read-back.
    sqlite3_int64 m_numberOffset = -1;
    std::uint32_t m_number = 0;
};
