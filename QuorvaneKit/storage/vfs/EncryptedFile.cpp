#include "storage/vfs/EncryptedFile.h"

#include "storage/vfs/WalChecksum.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int pageSize = SqlCipherPageCodec::pageSize;
constexpr sqlite3_int64 walHeaderSize = 32;
constexpr sqlite3_int64 frameHeaderSize = 24;
constexpr sqlite3_int64 frameSize = frameHeaderSize + pageSize;
// SQLite's first read of a database, made while opening it, is its 100-byte header.
constexpr int headerProbeSize = 100;
constexpr int workAreaSize = 4 * frameSize;

std::uint32_t bigEndian32(const unsigned char *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

sqlite3_int64 frameOffset(sqlite3_int64 frame)
{
    return walHeaderSize + frame * frameSize;
}

// A journal record is 4 + page size + 4 bytes and records follow headers whose
// size is a power of two of at least 512, so a page image always starts 4 bytes
// past a multiple of 8 while headers start on a multiple of 512.
bool isJournalPageImage(int amount, sqlite3_int64 offset)
{
    return amount == pageSize && offset >= 4 && offset % 8 == 4;
}

const char *kindName(EncryptedFile::Kind kind)
{
    switch (kind) {
    case EncryptedFile::Kind::database:
        return "database";
    case EncryptedFile::Kind::journal:
        return "journal";
    case EncryptedFile::Kind::wal:
        return "WAL";
    }
    return "file";
}

constexpr int alignedObjectSize()
{
    return int((sizeof(EncryptedFile) + 15) / 16 * 16);
}

} // namespace

const sqlite3_io_methods EncryptedFile::s_methods = {
    2, // no xFetch: memory-mapped pages would bypass decryption
    &EncryptedFile::xClose,
    &EncryptedFile::xRead,
    &EncryptedFile::xWrite,
    &EncryptedFile::xTruncate,
    &EncryptedFile::xSync,
    &EncryptedFile::xFileSize,
    &EncryptedFile::xLock,
    &EncryptedFile::xUnlock,
    &EncryptedFile::xCheckReservedLock,
    &EncryptedFile::xFileControl,
    &EncryptedFile::xSectorSize,
    &EncryptedFile::xDeviceCharacteristics,
    &EncryptedFile::xShmMap,
    &EncryptedFile::xShmLock,
    &EncryptedFile::xShmBarrier,
    &EncryptedFile::xShmUnmap,
    nullptr,
    nullptr,
};

int EncryptedFile::storageSize(const sqlite3_vfs *base)
{
    return alignedObjectSize() + base->szOsFile;
}

EncryptedFile::EncryptedFile(Kind kind, EncryptedFile *database, sqlite3_file *base)
    : m_base(base)
    , m_kind(kind)
    , m_database(database ? database : this)
    , m_codec(database ? database->m_codec : std::make_shared<SqlCipherPageCodec>())
    , m_work(new unsigned char[workAreaSize])
{
    pMethods = nullptr;
}

EncryptedFile::~EncryptedFile()
{
    OPENSSL_cleanse(m_work.get(), workAreaSize);
}

int EncryptedFile::open(sqlite3_vfs *base, const char *name, sqlite3_file *self, int flags, int *outFlags, Kind kind,
                        EncryptedFile *database)
{
    self->pMethods = nullptr;
    auto *baseFile = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(self) + alignedObjectSize());
    std::memset(baseFile, 0, size_t(base->szOsFile));
    EncryptedFile *file = nullptr;
    try {
        file = new (self) EncryptedFile(kind, database, baseFile);
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    }
    const int rc = base->xOpen(base, name, baseFile, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (baseFile->pMethods)
            baseFile->pMethods->xClose(baseFile);
        file->~EncryptedFile();
        self->pMethods = nullptr;
        return rc;
    }
    file->pMethods = &s_methods;
    return SQLITE_OK;
}

EncryptedFile *EncryptedFile::database(sqlite3_file *file)
{
    if (!file || file->pMethods != &s_methods)
        return nullptr;
    EncryptedFile *encrypted = self(file);
    return encrypted->m_kind == Kind::database ? encrypted : nullptr;
}

// ---- plumbing ---------------------------------------------------------------

int EncryptedFile::rawRead(void *buffer, int amount, sqlite3_int64 offset)
{
    return m_base->pMethods->xRead(m_base, buffer, amount, offset);
}

int EncryptedFile::rawWrite(const void *buffer, int amount, sqlite3_int64 offset)
{
    return m_base->pMethods->xWrite(m_base, buffer, amount, offset);
}

int EncryptedFile::fileSize(sqlite3_int64 &size)
{
    return m_base->pMethods->xFileSize(m_base, &size);
}

int EncryptedFile::refuseWithoutKey(const char *what)
{
    sqlite3_log(SQLITE_NOTADB, "encrypted %s: %s before PRAGMA key succeeded", kindName(m_kind), what);
    return SQLITE_NOTADB;
}

int EncryptedFile::settleSalt()
{
    return m_codec->saltIsProvisional() ? m_database->adoptSaltOfFirstPage() : SQLITE_OK;
}

int EncryptedFile::adoptSaltOfFirstPage()
{
    sqlite3_int64 size = 0;
    int rc = fileSize(size);
    if (rc != SQLITE_OK || size < pageSize)
        return rc; // still empty: the salt chosen at PRAGMA key stands
    unsigned char page[pageSize];
    rc = rawRead(page, pageSize, 0);
    // An authentic page 1 hands over its salt; anything else leaves the salt as
    // it is, and the pages that follow fail authentication.
    if (rc == SQLITE_OK)
        m_codec->decryptPage(1, page);
    OPENSSL_cleanse(page, sizeof page);
    return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_OK : rc;
}

int EncryptedFile::xClose(sqlite3_file *file)
{
    EncryptedFile *encrypted = self(file);
    if (encrypted->m_kind == Kind::wal)
        encrypted->flushWalFrameHeader();
    const int rc = encrypted->m_base->pMethods ? encrypted->m_base->pMethods->xClose(encrypted->m_base) : SQLITE_OK;
    encrypted->~EncryptedFile();
    return rc;
}

int EncryptedFile::xRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset)
{
    EncryptedFile *encrypted = self(file);
    ++encrypted->m_databaseCalls;
    auto *out = static_cast<unsigned char *>(buffer);
    switch (encrypted->m_kind) {
    case Kind::database:
        return encrypted->readDatabase(out, amount, offset);
    case Kind::journal:
        return encrypted->readJournal(out, amount, offset);
    case Kind::wal:
        return encrypted->readWal(out, amount, offset);
    }
    return SQLITE_IOERR_READ;
}

int EncryptedFile::xWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
{
    EncryptedFile *encrypted = self(file);
    ++encrypted->m_databaseCalls;
    const auto *in = static_cast<const unsigned char *>(buffer);
    switch (encrypted->m_kind) {
    case Kind::database:
        return encrypted->writeDatabase(in, amount, offset);
    case Kind::journal:
        return encrypted->writeJournal(in, amount, offset);
    case Kind::wal:
        return encrypted->writeWal(in, amount, offset);
    }
    return SQLITE_IOERR_WRITE;
}

int EncryptedFile::xTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    EncryptedFile *encrypted = self(file);
    if (encrypted->m_kind == Kind::database)
        return encrypted->truncateDatabase(size);
    if (const int rc = encrypted->flushWalFrameHeader(); rc != SQLITE_OK)
        return rc;
    encrypted->m_rawFrame = -1;
    return encrypted->m_base->pMethods->xTruncate(encrypted->m_base, size);
}

int EncryptedFile::xSync(sqlite3_file *file, int flags)
{
    if (const int rc = self(file)->flushWalFrameHeader(); rc != SQLITE_OK)
        return rc;
    sqlite3_file *base = self(file)->m_base;
    return base->pMethods->xSync(base, flags);
}

int EncryptedFile::xFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    if (const int rc = self(file)->flushWalFrameHeader(); rc != SQLITE_OK)
        return rc;
    return self(file)->fileSize(*size);
}

int EncryptedFile::xLock(sqlite3_file *file, int level)
{
    EncryptedFile *encrypted = self(file);
    ++encrypted->m_databaseCalls;
    encrypted->m_readAhead.forget();
    const int rc = encrypted->m_base->pMethods->xLock(encrypted->m_base, level);
    if (rc == SQLITE_OK)
        encrypted->m_lockLevel = std::max(encrypted->m_lockLevel, level);
    return rc;
}

int EncryptedFile::xUnlock(sqlite3_file *file, int level)
{
    EncryptedFile *encrypted = self(file);
    ++encrypted->m_databaseCalls;
    encrypted->m_readAhead.forget();
    const int rc = encrypted->m_base->pMethods->xUnlock(encrypted->m_base, level);
    if (rc == SQLITE_OK)
        encrypted->m_lockLevel = std::min(encrypted->m_lockLevel, level);
    return rc;
}

int EncryptedFile::xCheckReservedLock(sqlite3_file *file, int *result)
{
    sqlite3_file *base = self(file)->m_base;
    return base->pMethods->xCheckReservedLock(base, result);
}

int EncryptedFile::xFileControl(sqlite3_file *file, int op, void *arg)
{
    return self(file)->fileControl(op, arg);
}

int EncryptedFile::xSectorSize(sqlite3_file *file)
{
    sqlite3_file *base = self(file)->m_base;
    return base->pMethods->xSectorSize(base);
}

int EncryptedFile::xDeviceCharacteristics(sqlite3_file *file)
{
    sqlite3_file *base = self(file)->m_base;
    return base->pMethods->xDeviceCharacteristics(base);
}

// The shared-memory file holds only the WAL index (frame numbers, page numbers,
// salts and checksums), never page content, so it passes through.
int EncryptedFile::xShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **memory)
{
    EncryptedFile *encrypted = self(file);
    sqlite3_file *base = encrypted->m_base;
    const int rc = base->pMethods->xShmMap(base, region, size, extend, memory);
    if (region == 0)
        encrypted->m_walIndex = (rc == SQLITE_OK && size >= 48) ? static_cast<volatile unsigned char *>(*memory) : nullptr;
    return rc;
}

int EncryptedFile::xShmLock(sqlite3_file *file, int offset, int count, int flags)
{
    // WAL transactions begin and end with these locks.
    EncryptedFile *encrypted = self(file);
    ++encrypted->m_databaseCalls;
    encrypted->m_readAhead.forget();
    sqlite3_file *base = encrypted->m_base;
    const int rc = base->pMethods->xShmLock(base, offset, count, flags);
    if (rc == SQLITE_OK && offset >= 0 && count > 0 && offset + count <= 32) {
        const unsigned locks = ((count == 32 ? 0u : 1u << count) - 1u) << offset;
        if (flags & SQLITE_SHM_UNLOCK) {
            encrypted->m_exclusiveShmLocks &= ~locks;
        } else if (flags & SQLITE_SHM_EXCLUSIVE) {
            encrypted->m_exclusiveShmLocks |= locks;
            // Lock 0 is the log's write lock: while another connection held it,
            // frames this one wrote or read may have been written again.
            if (offset == 0)
                ++encrypted->m_writeLockEpoch;
        }
    }
    return rc;
}

void EncryptedFile::xShmBarrier(sqlite3_file *file)
{
    ++self(file)->m_databaseCalls;
    sqlite3_file *base = self(file)->m_base;
    base->pMethods->xShmBarrier(base);
}

int EncryptedFile::xShmUnmap(sqlite3_file *file, int deleteFlag)
{
    self(file)->m_walIndex = nullptr;
    sqlite3_file *base = self(file)->m_base;
    return base->pMethods->xShmUnmap(base, deleteFlag);
}

// ---- database file ------------------------------------------------------------

void EncryptedFile::fillProbedHeader(unsigned char *out, int amount) const
{
    // Page geometry is fixed by the file format. Telling SQLite so while it opens
    // the file makes a new database get 4096-byte pages with 80 reserved bytes
    // without any further statement; for an existing file the real page 1 is read
    // and checked once the key is known.
    unsigned char header[headerProbeSize] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', 0};
    header[16] = pageSize >> 8 & 0xff;
    header[17] = pageSize >> 16 & 0xff;
    header[20] = SqlCipherPageCodec::reserveSize;
    std::memcpy(out, header, size_t(amount));
}

int EncryptedFile::readDatabase(unsigned char *out, int amount, sqlite3_int64 offset)
{
    if (!m_codec->hasKey()) {
        if (offset == 0 && amount <= headerProbeSize) {
            fillProbedHeader(out, amount);
            return SQLITE_OK;
        }
        sqlite3_int64 size = 0;
        const int rc = fileSize(size);
        if (rc != SQLITE_OK)
            return rc;
        if (size == 0) {
            std::memset(out, 0, size_t(amount));
            return SQLITE_IOERR_SHORT_READ;
        }
        std::memset(out, 0, size_t(amount));
        return refuseWithoutKey("read");
    }

    if (const int rc = settleSalt(); rc != SQLITE_OK)
        return rc;
    bool beyondEnd = false;
    unsigned char *page = m_work.get();
    for (sqlite3_int64 position = offset, end = offset + amount; position < end;) {
        const auto pageNumber = std::uint32_t(position / pageSize + 1);
        const int within = int(position % pageSize);
        const int count = int(std::min<sqlite3_int64>(pageSize - within, end - position));
        unsigned char *target = out + (position - offset);
        const bool whole = within == 0 && count == pageSize;
        if (whole && m_readAhead.read(pageNumber, target, m_base, *m_codec)) {
            position += count;
            continue;
        }
        const int rc = readDatabasePage(pageNumber, whole ? target : page);
        if (rc == SQLITE_IOERR_SHORT_READ) {
            beyondEnd = true;
            if (!whole)
                std::memset(target, 0, size_t(count));
        } else if (rc != SQLITE_OK) {
            std::memset(out, 0, size_t(amount));
            return rc;
        } else if (!whole) {
            std::memcpy(target, page + within, size_t(count));
        }
        position += count;
    }
    return beyondEnd ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int EncryptedFile::readDatabasePage(std::uint32_t pageNumber, unsigned char *page)
{
    const sqlite3_int64 start = sqlite3_int64(pageNumber - 1) * pageSize;
    unsigned char *stored = m_work.get() + 2 * frameSize;
    int rc = rawRead(stored, pageSize, start);
    if (rc == SQLITE_IOERR_SHORT_READ) {
        std::memset(page, 0, pageSize);
        sqlite3_int64 size = 0;
        rc = fileSize(size);
        if (rc != SQLITE_OK)
            return rc;
        // A page wholly past the end reads as zeros, as SQLite expects; a page cut
        // short is damage.
        if (size <= start)
            return SQLITE_IOERR_SHORT_READ;
        sqlite3_log(SQLITE_IOERR_DATA, "encrypted database: page %u is incomplete", pageNumber);
        return SQLITE_IOERR_DATA;
    }
    if (rc != SQLITE_OK)
        return rc;
    const std::uint64_t generation = m_codec->generation();
    if (m_authenticated.contains(pageNumber, stored, generation)
        && m_codec->decryptAuthenticPage(pageNumber, stored, page))
        return SQLITE_OK;
    if (!m_codec->decryptPage(pageNumber, stored, page)) {
        std::memset(page, 0, pageSize);
        sqlite3_log(SQLITE_IOERR_DATA, "encrypted database: page %u failed authentication", pageNumber);
        return SQLITE_IOERR_DATA;
    }
    m_authenticated.remember(pageNumber, stored, page, m_codec->generation());
    return SQLITE_OK;
}

int EncryptedFile::writeDatabasePage(std::uint32_t pageNumber, const unsigned char *plain)
{
    const sqlite3_int64 offset = sqlite3_int64(pageNumber - 1) * pageSize;
    if (m_codec->isWalImage(pageNumber, plain))
        return rawWrite(plain, pageSize, offset); // a checkpoint's copy, already encrypted
    unsigned char *cipher = m_work.get() + frameSize;
    if (!m_codec->encryptPage(pageNumber, plain, cipher))
        return SQLITE_IOERR_WRITE;
    return rawWrite(cipher, pageSize, offset);
}

int EncryptedFile::writeDatabase(const unsigned char *in, int amount, sqlite3_int64 offset)
{
    if (!m_codec->hasKey())
        return refuseWithoutKey("write");
    if (const int rc = settleSalt(); rc != SQLITE_OK)
        return rc;
    m_readAhead.forget();
    unsigned char *page = m_work.get();
    for (sqlite3_int64 position = offset, end = offset + amount; position < end;) {
        const auto pageNumber = std::uint32_t(position / pageSize + 1);
        const int within = int(position % pageSize);
        const int count = int(std::min<sqlite3_int64>(pageSize - within, end - position));
        const unsigned char *source = in + (position - offset);
        int rc;
        if (within == 0 && count == pageSize) {
            rc = writeDatabasePage(pageNumber, source);
        } else {
            // SQLite writes whole pages; a partial write still keeps the rest.
            rc = readDatabasePage(pageNumber, page);
            if (rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ) {
                std::memcpy(page + within, source, size_t(count));
                rc = writeDatabasePage(pageNumber, page);
            }
        }
        if (rc != SQLITE_OK)
            return rc;
        position += count;
    }
    return SQLITE_OK;
}

int EncryptedFile::truncateDatabase(sqlite3_int64 size)
{
    if (!m_codec->hasKey()) {
        sqlite3_int64 current = 0;
        const int rc = fileSize(current);
        if (rc != SQLITE_OK)
            return rc;
        // Rolling back a hot journal starts by truncating; without a verified key
        // the file must stay as it is.
        if (current != size && current != 0)
            return refuseWithoutKey("truncate");
    }
    m_readAhead.forget();
    return m_base->pMethods->xTruncate(m_base, size);
}

// ---- rollback journal ----------------------------------------------------------

int EncryptedFile::readJournal(unsigned char *out, int amount, sqlite3_int64 offset)
{
    if (!isJournalPageImage(amount, offset))
        return rawRead(out, amount, offset);
    if (!m_codec->hasKey()) {
        std::memset(out, 0, size_t(amount));
        return refuseWithoutKey("read");
    }
    if (const int rc = settleSalt(); rc != SQLITE_OK)
        return rc;
    unsigned char *record = m_work.get();
    const int rc = rawRead(record, pageSize + 4, offset - 4);
    if (rc != SQLITE_OK) {
        // A record cut short ends the journal, as SQLite treats it.
        std::memset(out, 0, size_t(amount));
        return rc;
    }
    const std::uint32_t pageNumber = bigEndian32(record);
    if (!m_codec->decryptPage(pageNumber, record + 4)) {
        std::memset(out, 0, size_t(amount));
        sqlite3_log(SQLITE_IOERR_DATA, "encrypted journal: image of page %u failed authentication", pageNumber);
        return SQLITE_IOERR_DATA;
    }
    std::memcpy(out, record + 4, pageSize);
    return SQLITE_OK;
}

int EncryptedFile::writeJournal(const unsigned char *in, int amount, sqlite3_int64 offset)
{
    if (amount == 4) {
        m_numberOffset = offset;
        m_number = bigEndian32(in);
    }
    if (!isJournalPageImage(amount, offset))
        return rawWrite(in, amount, offset);
    if (!m_codec->hasKey())
        return refuseWithoutKey("write");
    if (const int rc = settleSalt(); rc != SQLITE_OK)
        return rc;
    std::uint32_t pageNumber = m_number;
    if (m_numberOffset != offset - 4) {
        unsigned char number[4];
        const int rc = rawRead(number, 4, offset - 4);
        if (rc != SQLITE_OK)
            return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_WRITE : rc;
        pageNumber = bigEndian32(number);
    }
    unsigned char *cipher = m_work.get();
    if (!m_codec->encryptPage(pageNumber, in, cipher))
        return SQLITE_IOERR_WRITE;
    return rawWrite(cipher, pageSize, offset);
}

// ---- WAL ------------------------------------------------------------------------

int EncryptedFile::readWal(unsigned char *out, int amount, sqlite3_int64 offset)
{
    m_rawFrame = -1;
    if (const int rc = flushWalFrameHeader(); rc != SQLITE_OK)
        return rc;
    if (offset + amount <= walHeaderSize)
        return rawRead(out, amount, offset);
    if (offset >= walHeaderSize) {
        const sqlite3_int64 frame = (offset - walHeaderSize) / frameSize;
        const sqlite3_int64 within = (offset - walHeaderSize) % frameSize;
        if (within == frameHeaderSize && amount == pageSize)
            return readWalPage(frame, out); // a page read or a checkpoint
        if (within == 0 && amount == frameSize)
            return readWalFrame(frame, out); // recovery or checksum rewrite
        if (within + amount <= frameHeaderSize)
            return rawRead(out, amount, offset);
    }

    // Anything else: split into header pieces and page pieces.
    bool beyondEnd = false;
    unsigned char *page = m_work.get() + 2 * frameSize;
    for (sqlite3_int64 position = offset, end = offset + amount; position < end;) {
        unsigned char *target = out + (position - offset);
        int count;
        int rc;
        if (position < walHeaderSize) {
            count = int(std::min(walHeaderSize - position, end - position));
            rc = rawRead(target, count, position);
        } else {
            const sqlite3_int64 frame = (position - walHeaderSize) / frameSize;
            const sqlite3_int64 within = (position - walHeaderSize) % frameSize;
            if (within < frameHeaderSize) {
                count = int(std::min(frameHeaderSize - within, end - position));
                rc = rawRead(target, count, position);
            } else {
                count = int(std::min(frameSize - within, end - position));
                rc = readWalPage(frame, page);
                if (rc == SQLITE_OK)
                    std::memcpy(target, page + (within - frameHeaderSize), size_t(count));
            }
        }
        if (rc == SQLITE_IOERR_SHORT_READ) {
            beyondEnd = true;
        } else if (rc != SQLITE_OK) {
            std::memset(out, 0, size_t(amount));
            return rc;
        }
        position += count;
    }
    return beyondEnd ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int EncryptedFile::readWalPage(sqlite3_int64 frame, unsigned char *page)
{
    if (!m_codec->hasKey()) {
        std::memset(page, 0, pageSize);
        return refuseWithoutKey("read");
    }
    int rc = settleSalt();
    if (rc != SQLITE_OK)
        return rc;
    unsigned char *buffer = m_work.get();
    rc = rawRead(buffer, frameSize, frameOffset(frame));
    if (rc == SQLITE_IOERR_SHORT_READ) {
        // SQLite reads only frames it has indexed; a missing one is damage, and
        // reporting it short would make SQLite use a page of zeros.
        sqlite3_log(SQLITE_IOERR_DATA, "encrypted WAL: frame %lld is incomplete", frame + 1);
        rc = SQLITE_IOERR_DATA;
    } else if (rc == SQLITE_OK) {
        const std::uint32_t pageNumber = bigEndian32(buffer);
        unsigned char *stored = buffer + frameHeaderSize;
        if (m_database->copiesCheckpoint()) {
            // A checkpoint copies this page into the database file and nowhere
            // else: it gets the image as stored, which the database file writes
            // as it is, as SQLCipher's checkpoint does. Every frame was
            // authenticated when the log was recovered or written by this key,
            // and the page is authenticated again whenever it is read.
            std::memcpy(page, stored, pageSize);
            m_codec->rememberWalImage(pageNumber, page);
            return SQLITE_OK;
        }
        if (m_codec->decryptPage(pageNumber, stored)) {
            std::memcpy(page, stored, pageSize);
            return SQLITE_OK;
        }
        sqlite3_log(SQLITE_IOERR_DATA, "encrypted WAL: frame %lld (page %u) failed authentication", frame + 1,
                    pageNumber);
        rc = SQLITE_IOERR_DATA;
    }
    std::memset(page, 0, pageSize);
    return rc;
}

bool EncryptedFile::walChainContinues(sqlite3_int64 frame, const unsigned char *salt) const
{
    return frame > 0 && m_walChain.frame == frame - 1 && m_walChain.epoch == m_database->m_writeLockEpoch
        && std::memcmp(m_walChain.salt, salt, 8) == 0;
}

int EncryptedFile::walHeaderFor(const unsigned char *salt, const unsigned char *&header)
{
    header = m_walHeader;
    if (m_walHeaderKnown && std::memcmp(m_walHeader + 16, salt, 8) == 0)
        return SQLITE_OK;
    const int rc = rawRead(m_walHeader, int(walHeaderSize), 0);
    m_walHeaderKnown = rc == SQLITE_OK;
    return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_DATA : rc;
}

int EncryptedFile::walChecksumBefore(sqlite3_int64 frame, const unsigned char *salt, WalChainPoint &before)
{
    const unsigned char *header = nullptr;
    if (const int rc = walHeaderFor(salt, header); rc != SQLITE_OK)
        return rc;
    if (walChainContinues(frame, salt) || lastCommitIsOurs(frame, salt)) {
        before = m_walChain;
        return SQLITE_OK;
    }
    before = WalChainPoint{};
    before.bigEndian = (bigEndian32(header) & 1) != 0;
    if (frame == 0) {
        // The chain starts from the header's own checksum, which covers no page.
        std::memcpy(before.onDisk, header + 24, 8);
        std::memcpy(before.stored, header + 24, 8);
        std::memcpy(before.plain, header + 24, 8);
        before.plainKnown = true;
        return SQLITE_OK;
    }
    const int rc = rawRead(before.onDisk, 8, frameOffset(frame - 1) + 16);
    std::memcpy(before.stored, before.onDisk, 8);
    return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_DATA : rc;
}

bool EncryptedFile::lastCommitIsOurs(sqlite3_int64 frame, const unsigned char *salt) const
{
    // A committed frame never changes until the log restarts with new salts. When
    // the frame before this one is the last committed frame and this connection
    // wrote it, its checksum is still the one written; the index's header (at the
    // start of its first region, stable while this connection holds the write
    // lock) says which frame is the last committed one.
    const volatile unsigned char *index = m_database->m_walIndex;
    if (!index || frame <= 0 || m_walChain.frame != frame - 1 || !m_walChain.committedHere
        || std::memcmp(m_walChain.salt, salt, 8) != 0 || !(m_database->m_exclusiveShmLocks & 1u))
        return false;
    std::uint32_t lastCommitted = 0;
    unsigned char indexSalt[8];
    for (int i = 0; i < 4; ++i)
        reinterpret_cast<unsigned char *>(&lastCommitted)[i] = index[16 + i];
    for (int i = 0; i < 8; ++i)
        indexSalt[i] = index[32 + i];
    return lastCommitted == std::uint64_t(frame) && std::memcmp(indexSalt, salt, 8) == 0;
}

void EncryptedFile::rememberWalFrame(sqlite3_int64 frame, const unsigned char *frameHeader, const WalChainPoint &point)
{
    m_walChain = point;
    m_walChain.frame = frame;
    m_walChain.epoch = m_database->m_writeLockEpoch;
    std::memcpy(m_walChain.salt, frameHeader + 8, 8);
}

bool EncryptedFile::copiesCheckpoint() const
{
    // SQLite's shared-memory lock 1 is held exclusively while a connection copies
    // the log into the database (and while it rebuilds the log's index, which
    // reads whole frames instead).
    constexpr unsigned checkpointLock = 1u << 1;
    constexpr unsigned recoveryLock = 1u << 2;
    return (m_exclusiveShmLocks & (checkpointLock | recoveryLock)) == checkpointLock;
}

bool EncryptedFile::holdsWalRecoveryLock() const
{
    // SQLite's shared-memory lock 2 is held exclusively only while a connection
    // rebuilds the log's index, and then every other lock is held as well.
    constexpr unsigned recoveryLock = 1u << 2;
    return (m_database->m_exclusiveShmLocks & recoveryLock) != 0;
}

int EncryptedFile::readWalFrame(sqlite3_int64 frame, unsigned char *out)
{
    if (!m_codec->hasKey()) {
        std::memset(out, 0, frameSize);
        return refuseWithoutKey("read");
    }
    if (const int rc = settleSalt(); rc != SQLITE_OK)
        return rc;
    // SQLite reads whole frames to rebuild the log's index after a crash, checking
    // each frame's checksum against the chain it computed over what it read, and to
    // recompute checksums after rewriting a frame inside a transaction.
    unsigned char *raw = m_work.get() + 3 * frameSize;
    const int rc = rawRead(raw, frameSize, frameOffset(frame));
    std::memcpy(out, raw, frameHeaderSize);
    std::memset(out + frameHeaderSize, 0, pageSize);
    if (rc != SQLITE_OK)
        return rc;
    m_rawFrame = frame;
    m_rawFrameStamp = m_database->m_databaseCalls;
    const std::uint32_t pageNumber = bigEndian32(raw);
    const unsigned char *salt = raw + 8;
    WalChainPoint before;
    if (const int chainRc = walChecksumBefore(frame, salt, before); chainRc != SQLITE_OK)
        return chainRc;
    if (pageNumber == 0 || std::memcmp(salt, m_walHeader + 16, 8) != 0) {
        m_walChain.frame = -1;
        return SQLITE_OK; // another generation: SQLite rejects it by its salt
    }

    unsigned char *page = out + frameHeaderSize;
    std::memcpy(page, raw + frameHeaderSize, pageSize);
    const bool authentic = m_codec->decryptPage(pageNumber, page);
    const unsigned char *stored = raw + 16;
    auto chains = [&](const unsigned char *from, const unsigned char *content) {
        WalChecksum checksum(before.bigEndian, from);
        checksum.addFrame(raw, content, pageSize);
        return checksum.matches(stored);
    };
    // The log's own form: the checksum continues the one stored in the frame before
    // over the encrypted page. Frames appended to an older log continued its
    // plaintext chain, which is the chain SQLite itself sees.
    bool valid = chains(before.stored, raw + frameHeaderSize)
        || (before.plainKnown && chains(before.plain, raw + frameHeaderSize));
    if (valid && !authentic) {
        // A frame that belongs to this log yet fails authentication was written
        // with another key or for another database, or forged.
        std::memset(page, 0, pageSize);
        m_walChain.frame = -1;
        sqlite3_log(SQLITE_IOERR_DATA, "encrypted WAL: frame %lld (page %u) failed authentication", frame + 1,
                    pageNumber);
        return SQLITE_IOERR_DATA;
    }
    // Logs of earlier builds chained their checksums over the plaintext.
    if (!valid)
        valid = authentic && before.plainKnown && chains(before.plain, page);
    if (!valid) {
        // A frame whose checksum does not continue the chain ends the log, as
        // SQLite ends it: a write cut short by a crash, or a changed byte.
        std::memset(page, 0, pageSize);
        m_walChain.frame = -1;
        for (int i = 8; i < 16; ++i)
            out[i] = static_cast<unsigned char>(m_walHeader[8 + i] ^ 0xff); // a salt that cannot match
        return SQLITE_OK;
    }

    WalChainPoint point;
    point.bigEndian = before.bigEndian;
    std::memcpy(point.stored, stored, 8);
    std::memcpy(point.onDisk, stored, 8);
    // What SQLite checks: its own chain over the plaintext, continued from what it
    // was shown for the frame before.
    WalChecksum plain(before.bigEndian, before.plainKnown ? before.plain : stored);
    plain.addFrame(raw, page, pageSize);
    plain.store(point.plain);
    point.plainKnown = before.plainKnown;
    if (before.plainKnown)
        plain.store(out + 16);

    // While the log's index is rebuilt nobody else reads or writes the log: frames of
    // an older log get their checksum in this form, so that the whole log is.
    WalChecksum sealed(before.bigEndian, before.onDisk);
    sealed.addFrame(raw, raw + frameHeaderSize, pageSize);
    if (!sealed.matches(stored) && holdsWalRecoveryLock()) {
        unsigned char checksum[8];
        sealed.store(checksum);
        if (rawWrite(checksum, 8, frameOffset(frame) + 16) == SQLITE_OK)
            std::memcpy(point.onDisk, checksum, 8);
    }
    rememberWalFrame(frame, raw, point);
    return SQLITE_OK;
}

int EncryptedFile::sealWalFrame(sqlite3_int64 frame, unsigned char *frameHeader, const unsigned char *cipher)
{
    WalChainPoint before;
    if (const int rc = walChecksumBefore(frame, frameHeader + 8, before); rc != SQLITE_OK)
        return rc;
    WalChecksum checksum(before.bigEndian, before.onDisk);
    checksum.addFrame(frameHeader, cipher, pageSize);
    checksum.store(frameHeader + 16);
    WalChainPoint point;
    point.bigEndian = before.bigEndian;
    std::memcpy(point.onDisk, frameHeader + 16, 8);
    std::memcpy(point.stored, frameHeader + 16, 8);
    rememberWalFrame(frame, frameHeader, point);
    return SQLITE_OK;
}

int EncryptedFile::flushWalFrameHeader()
{
    if (m_pendingFrame < 0)
        return SQLITE_OK;
    // A frame header whose page never came (its write failed): whatever lies where
    // the page belongs must not pass for it, so the frame gets a checksum that
    // cannot continue the chain, and the log ends before it.
    const sqlite3_int64 frame = m_pendingFrame;
    m_pendingFrame = -1;
    unsigned char *cipher = m_work.get() + frameSize;
    int rc = rawRead(cipher, pageSize, frameOffset(frame) + frameHeaderSize);
    if (rc == SQLITE_IOERR_SHORT_READ)
        rc = SQLITE_OK;
    if (rc == SQLITE_OK)
        rc = sealWalFrame(frame, m_pendingHeader, cipher);
    m_walChain.frame = -1;
    for (int i = 16; i < 24; ++i)
        m_pendingHeader[i] = static_cast<unsigned char>(~m_pendingHeader[i]);
    if (rc == SQLITE_OK)
        rc = rawWrite(m_pendingHeader, int(frameHeaderSize), frameOffset(frame));
    return rc;
}

int EncryptedFile::writeWalFrameHeader(sqlite3_int64 frame, const unsigned char *frameHeader, sqlite3_int64 justRead)
{
    if (const int rc = flushWalFrameHeader(); rc != SQLITE_OK)
        return rc;
    if (justRead == frame) {
        // SQLite read this whole frame and now rewrites its checksum: the page it
        // read is on disk as it was.
        unsigned char header[frameHeaderSize];
        std::memcpy(header, frameHeader, frameHeaderSize);
        const unsigned char *raw = m_work.get() + 3 * frameSize;
        if (const int rc = sealWalFrame(frame, header, raw + frameHeaderSize); rc != SQLITE_OK)
            return rc;
        const int rc = rawWrite(header, int(frameHeaderSize), frameOffset(frame));
        m_walChain.committedHere = rc == SQLITE_OK && bigEndian32(header + 4) != 0;
        return rc;
    }
    // A new frame: its page comes next, and both are written together.
    m_pendingFrame = frame;
    std::memcpy(m_pendingHeader, frameHeader, frameHeaderSize);
    return SQLITE_OK;
}

int EncryptedFile::writeWalPage(sqlite3_int64 frame, const unsigned char *plain, int within, int amount)
{
    if (!m_codec->hasKey())
        return refuseWithoutKey("write");
    int rc = settleSalt();
    if (rc != SQLITE_OK)
        return rc;
    // Header and page go out as one write.
    unsigned char *out = m_work.get() + frameSize;
    if (m_pendingFrame == frame) {
        std::memcpy(out, m_pendingHeader, frameHeaderSize);
        m_pendingFrame = -1;
    } else {
        // A page rewritten inside its transaction, under the header it has.
        if (rc = flushWalFrameHeader(); rc != SQLITE_OK)
            return rc;
        rc = rawRead(out, int(frameHeaderSize), frameOffset(frame));
        if (rc != SQLITE_OK)
            return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_WRITE : rc;
    }
    const std::uint32_t pageNumber = bigEndian32(out);
    if (amount != pageSize) {
        // SQLite splits a frame at a sync point when the device does not promise
        // power-safe overwrites; keep what the earlier part put there.
        unsigned char *page = m_work.get();
        rc = rawRead(page, pageSize, frameOffset(frame) + frameHeaderSize);
        if (rc != SQLITE_OK || !m_codec->decryptPage(pageNumber, page))
            std::memset(page, 0, pageSize);
        std::memcpy(page + within, plain, size_t(amount));
        plain = page;
    }
    unsigned char *cipher = out + frameHeaderSize;
    if (!m_codec->encryptPage(pageNumber, plain, cipher))
        return SQLITE_IOERR_WRITE;
    if (rc = sealWalFrame(frame, out, cipher); rc != SQLITE_OK)
        return rc;
    rc = rawWrite(out, int(frameSize), frameOffset(frame));
    m_walChain.committedHere = rc == SQLITE_OK && bigEndian32(out + 4) != 0;
    return rc;
}

int EncryptedFile::writeWal(const unsigned char *in, int amount, sqlite3_int64 offset)
{
    // Only a frame read just now, with no call on the database in between, is the
    // frame whose checksum SQLite rewrites.
    const sqlite3_int64 justRead = m_rawFrameStamp == m_database->m_databaseCalls ? m_rawFrame : -1;
    m_rawFrame = -1;
    if (offset >= walHeaderSize) {
        const sqlite3_int64 frame = (offset - walHeaderSize) / frameSize;
        const sqlite3_int64 within = (offset - walHeaderSize) % frameSize;
        if (within == 0 && amount == frameHeaderSize)
            return writeWalFrameHeader(frame, in, justRead);
        if (within == frameHeaderSize && amount == pageSize)
            return writeWalPage(frame, in, 0, pageSize);
    }
    for (sqlite3_int64 position = offset, end = offset + amount; position < end;) {
        const unsigned char *source = in + (position - offset);
        int count;
        int rc;
        if (position < walHeaderSize) {
            count = int(std::min(walHeaderSize - position, end - position));
            rc = flushWalFrameHeader();
            if (rc == SQLITE_OK)
                rc = rawWrite(source, count, position);
            // A new header starts a new chain; keep it when it is whole.
            m_walHeaderKnown = rc == SQLITE_OK && position == 0 && count == walHeaderSize;
            if (m_walHeaderKnown)
                std::memcpy(m_walHeader, source, walHeaderSize);
        } else {
            const sqlite3_int64 frame = (position - walHeaderSize) / frameSize;
            const sqlite3_int64 within = (position - walHeaderSize) % frameSize;
            if (within < frameHeaderSize) {
                // Part of a frame header (a write split at a sync point): merge it
                // into the header as it stands.
                count = int(std::min(frameHeaderSize - within, end - position));
                unsigned char header[frameHeaderSize];
                if (m_pendingFrame == frame) {
                    std::memcpy(header, m_pendingHeader, frameHeaderSize);
                    rc = SQLITE_OK;
                } else {
                    rc = flushWalFrameHeader();
                    if (rc == SQLITE_OK)
                        rc = rawRead(header, int(frameHeaderSize), frameOffset(frame));
                    if (rc == SQLITE_IOERR_SHORT_READ) {
                        std::memset(header, 0, sizeof header);
                        rc = SQLITE_OK;
                    }
                }
                std::memcpy(header + within, source, size_t(count));
                if (rc == SQLITE_OK)
                    rc = writeWalFrameHeader(frame, header, -1);
            } else {
                count = int(std::min(frameSize - within, end - position));
                rc = writeWalPage(frame, source, int(within - frameHeaderSize), count);
            }
        }
        if (rc != SQLITE_OK)
            return rc;
        position += count;
    }
    return SQLITE_OK;
}

// ---- file controls and the key ------------------------------------------------------

int EncryptedFile::fileControl(int op, void *arg)
{
    if (op == SQLITE_FCNTL_PRAGMA && m_kind == Kind::database)
        return handlePragma(static_cast<char **>(arg));
    const int rc = m_base->pMethods->xFileControl(m_base, op, arg);
    if (op == SQLITE_FCNTL_VFSNAME && rc == SQLITE_OK) {
        char **name = static_cast<char **>(arg);
        *name = sqlite3_mprintf("quorvane-crypt/%z", *name);
    }
    return rc;
}

int EncryptedFile::handlePragma(char **args)
{
    const char *name = args[1];
    const char *value = args[2];
    if (sqlite3_stricmp(name, "key") == 0) {
        SqlCipherPageCodec::Key key;
        if (!value || !SqlCipherPageCodec::parseRawKey(value, key)) {
            args[0] = sqlite3_mprintf("PRAGMA key: the key must be a raw key written as x'<64 hexadecimal digits>'");
            return SQLITE_ERROR;
        }
        const int rc = applyKey(key, &args[0]);
        OPENSSL_cleanse(key.data(), key.size());
        return rc;
    }
    // A silently ignored rekey would leave the data under the old key.
    static const char *const unsupported[] = {"rekey", "hexkey", "hexrekey", "textkey", "textrekey"};
    for (const char *pragma : unsupported) {
        if (sqlite3_stricmp(name, pragma) == 0) {
            args[0] = sqlite3_mprintf("PRAGMA %s is not supported; use PRAGMA key with a raw key", pragma);
            return SQLITE_ERROR;
        }
    }
    return m_base->pMethods->xFileControl(m_base, SQLITE_FCNTL_PRAGMA, args);
}

int EncryptedFile::readFirstPageForKeyCheck(unsigned char *page)
{
    // Hold a shared lock so that a writer in rollback mode cannot be half-way
    // through page 1 while it is checked.
    const bool takeLock = m_lockLevel == SQLITE_LOCK_NONE
        && m_base->pMethods->xLock(m_base, SQLITE_LOCK_SHARED) == SQLITE_OK;
    const int rc = rawRead(page, pageSize, 0);
    if (takeLock)
        m_base->pMethods->xUnlock(m_base, SQLITE_LOCK_NONE);
    return rc;
}

int EncryptedFile::applyKey(const SqlCipherPageCodec::Key &key, char **message)
{
    if (m_codec->hasKey()) {
        if (m_codec->sameKey(key)) {
            *message = sqlite3_mprintf("ok");
            return SQLITE_OK;
        }
        *message = sqlite3_mprintf("PRAGMA key: this connection already has another key");
        return SQLITE_ERROR;
    }
    sqlite3_int64 size = 0;
    int rc = fileSize(size);
    if (rc != SQLITE_OK)
        return rc;

    SqlCipherPageCodec::Salt salt;
    if (size == 0) {
        // A new database: its salt is chosen now and written with page 1.
        if (RAND_bytes(salt.data(), int(salt.size())) != 1) {
            *message = sqlite3_mprintf("PRAGMA key: no random bytes for the salt");
            return SQLITE_ERROR;
        }
    } else {
        bool authentic = false;
        unsigned char *page = m_work.get();
        // A checkpoint may be rewriting page 1 under a reader; look twice before
        // calling the key wrong.
        for (int attempt = 0; attempt < 2 && !authentic && size >= pageSize; ++attempt) {
            rc = readFirstPageForKeyCheck(page);
            if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
                return rc;
            authentic = rc == SQLITE_OK && SqlCipherPageCodec::isFirstPageOf(page, key);
        }
        if (!authentic) {
            *message = sqlite3_mprintf("file is not a database, or the key is wrong");
            return SQLITE_NOTADB;
        }
        std::memcpy(salt.data(), page, salt.size());
    }
    if (!m_codec->setKey(key, salt, size == 0)) {
        *message = sqlite3_mprintf("PRAGMA key: the cipher could not be set up");
        return SQLITE_ERROR;
    }
    *message = sqlite3_mprintf("ok");
    return SQLITE_OK;
}
