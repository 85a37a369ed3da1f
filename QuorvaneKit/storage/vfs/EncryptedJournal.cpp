#include "storage/vfs/EncryptedJournal.h"

#include "storage/vfs/EncryptedFile.h"

#include <cstring>

namespace {

constexpr int pageSize = SqlCipherPageCodec::pageSize;

std::uint32_t bigEndian32(const unsigned char *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

// A journal record is 4 + page size + 4 bytes and records follow headers whose
// size is a power of two of at least 512, so a page image always starts 4 bytes
// past a multiple of 8 while headers start on a multiple of 512.
bool isJournalPageImage(int amount, sqlite3_int64 offset)
{
    return amount == pageSize && offset >= 4 && offset % 8 == 4;
}

} // namespace

EncryptedJournal::EncryptedJournal(EncryptedFile &file)
    : m_file(file)
{
}

int EncryptedJournal::read(unsigned char *out, int amount, sqlite3_int64 offset)
{
    if (!isJournalPageImage(amount, offset))
        return m_file.rawRead(out, amount, offset);
    if (!m_file.m_codec->hasKey()) {
        std::memset(out, 0, size_t(amount));
        return m_file.refuseWithoutKey("read");
    }
    if (const int rc = m_file.settleSalt(); rc != SQLITE_OK)
        return rc;
    unsigned char *record = m_file.m_work.get();
    const int rc = m_file.rawRead(record, pageSize + 4, offset - 4);
    if (rc != SQLITE_OK) {
        // A record cut short ends the journal, as SQLite treats it.
        std::memset(out, 0, size_t(amount));
        return rc;
    }
    const std::uint32_t pageNumber = bigEndian32(record);
    if (!m_file.m_codec->decryptPage(pageNumber, record + 4)) {
        std::memset(out, 0, size_t(amount));
        sqlite3_log(SQLITE_IOERR_DATA, "encrypted journal: image of page %u failed authentication", pageNumber);
        return SQLITE_IOERR_DATA;
    }
    std::memcpy(out, record + 4, pageSize);
    return SQLITE_OK;
}

int EncryptedJournal::write(const unsigned char *in, int amount, sqlite3_int64 offset)
{
    if (amount == 4) {
        m_numberOffset = offset;
        m_number = bigEndian32(in);
    }
    if (!isJournalPageImage(amount, offset))
        return m_file.rawWrite(in, amount, offset);
    if (!m_file.m_codec->hasKey())
        return m_file.refuseWithoutKey("write");
    if (const int rc = m_file.settleSalt(); rc != SQLITE_OK)
        return rc;
    std::uint32_t pageNumber = m_number;
    if (m_numberOffset != offset - 4) {
        unsigned char number[4];
        const int rc = m_file.rawRead(number, 4, offset - 4);
        if (rc != SQLITE_OK)
            return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_WRITE : rc;
        pageNumber = bigEndian32(number);
    }
    unsigned char *cipher = m_file.m_work.get();
    if (!m_file.m_codec->encryptPage(pageNumber, in, cipher))
        return SQLITE_IOERR_WRITE;
    return m_file.rawWrite(cipher, pageSize, offset);
}
