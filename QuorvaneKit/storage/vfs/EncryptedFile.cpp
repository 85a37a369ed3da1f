#include "storage/vfs/EncryptedFile.h"

#include "storage/vfs/EncryptedJournal.h"
#include "storage/vfs/EncryptedWal.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr int pageSize = SqlCipherPageCodec::pageSize;
constexpr sqlite3_int64 frameSize = EncryptedWal::frameSize;
// SQLite's first read of a database, made while opening it, is its 100-byte header.
constexpr int headerProbeSize = 100;
// In a database file, area 0 holds the plain page of a partial read or write, area 1 the encrypted
// page about to be written and area 2 the stored page just read. A partial write uses all three in
// one call, so none of them may be shared.
constexpr int workAreaSize = 4 * frameSize;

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

// Rounds the object size up to a multiple of 16 so that the base file placed behind it is suitably
// aligned: 200 bytes become 215 / 16 * 16 = 208, while 208 stays 208.
constexpr int alignedObjectSize()
{
    return int((sizeof(EncryptedFile) + 15) / 16 * 16);
}

} // namespace

// Version 2 makes SQLite use the shared-memory methods, which WAL mode needs. The two null entries
// at the end are the fetch methods, which SQLite looks at only from version 3 on.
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

// SQLite allocates one block of this size per open file. open() puts the base file at the same
// aligned offset, so both must use alignedObjectSize().
int EncryptedFile::storageSize(const sqlite3_vfs *base)
{
    return alignedObjectSize() + base->szOsFile;
}

// A database passes null for `database`, owns a new codec and points m_database at itself. A
// journal or WAL takes the codec of its database and keeps a plain pointer to it. The allocations
// here can throw, which open() turns into SQLITE_NOMEM.
EncryptedFile::EncryptedFile(Kind kind, EncryptedFile *database, sqlite3_file *base)
    : m_base(base)
    , m_kind(kind)
    , m_database(database ? database : this)
    , m_codec(database ? database->m_codec : std::make_shared<SqlCipherPageCodec>())
    , m_work(new unsigned char[workAreaSize])
    , m_journal(kind == Kind::journal ? std::make_unique<EncryptedJournal>(*this) : nullptr)
    , m_wal(kind == Kind::wal ? std::make_unique<EncryptedWal>(*this) : nullptr)
{
    // SQLite closes a file only when pMethods is set, so it stays null until open() has succeeded.
    pMethods = nullptr;
}

EncryptedFile::~EncryptedFile()
{
    // The pointer is cleared only if it still names this file, because a WAL opened later may have
    // replaced it. The database object must outlive its WAL, since it is written to here.
    if (m_kind == Kind::wal && m_database->m_walFile == this)
        m_database->m_walFile = nullptr;
    // The work areas have held decrypted pages, and freeing memory does not erase it.
    OPENSSL_cleanse(m_work.get(), workAreaSize);
}

int EncryptedFile::open(sqlite3_vfs *base, const char *name, sqlite3_file *self, int flags, int *outFlags, Kind kind,
                        EncryptedFile *database)
{
    // SQLite calls xClose even after a failed open if pMethods is not null, so it is cleared
    // before anything can fail.
    self->pMethods = nullptr;
    auto *baseFile = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(self) + alignedObjectSize());
    // Zeroing the base file makes its pMethods a reliable sign, after a failed xOpen, of whether
    // the base VFS set it.
    std::memset(baseFile, 0, size_t(base->szOsFile));
    EncryptedFile *file = nullptr;
    try {
        file = new (self) EncryptedFile(kind, database, baseFile);
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    }
    const int rc = base->xOpen(base, name, baseFile, flags, outFlags);
    if (rc != SQLITE_OK) {
        // A base VFS may fail to open and still set its methods, and by SQLite's rules such a file
        // must be closed.
        if (baseFile->pMethods)
            baseFile->pMethods->xClose(baseFile);
        // The memory belongs to SQLite, so the object is destroyed in place and not deleted.
        file->~EncryptedFile();
        self->pMethods = nullptr;
        return rc;
    }
    // From here on SQLite may call the methods and will call xClose, which takes over destroying
    // the object.
    file->pMethods = &s_methods;
    if (kind == Kind::wal)
        file->m_database->m_walFile = file;
    return SQLITE_OK;
}

// The address of the method table identifies the class, so a file of another VFS is recognised
// before any cast is made.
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
    // A successful system call does not reset errno, so without this an old EDQUOT or EFBIG could
    // turn an unrelated write error into SQLITE_FULL.
    errno = 0;
    const int rc = m_base->pMethods->xWrite(m_base, buffer, amount, offset);
    // SQLite calls only ENOSPC a full disk; a full quota or the largest file allowed
    // leave no room just the same, and say so instead of an I/O error.
    if (rc == SQLITE_IOERR_WRITE && (errno == EDQUOT || errno == EFBIG))
        return SQLITE_FULL;
    return rc;
}

// Asks the base file directly and does not count frames a WAL still holds back; xFileSize flushes
// those first.
int EncryptedFile::fileSize(sqlite3_int64 &size)
{
    return m_base->pMethods->xFileSize(m_base, &size);
}

int EncryptedFile::refuseWithoutKey(const char *what)
{
    sqlite3_log(SQLITE_NOTADB, "encrypted %s: %s before PRAGMA key succeeded", kindName(m_kind), what);
    return SQLITE_NOTADB;
}

int EncryptedFile::flushWal()
{
    return m_wal ? m_wal->flush() : SQLITE_OK;
}

// Called before page content is coded in any kind of file. A journal or WAL goes through
// m_database, because the salt is in page 1 of the database and not in its own file.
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
    // decryptPage works in place here, so the stack buffer may now hold plain text.
    OPENSSL_cleanse(page, sizeof page);
    // A short read means the file shrank after its size was taken; it is treated like a file that
    // is still empty.
    return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_OK : rc;
}

int EncryptedFile::xClose(sqlite3_file *file)
{
    EncryptedFile *encrypted = self(file);
    // Held-back frames need the base file open, so they go out first; then the base is closed, and
    // the destructor runs last because the steps before it use the members.
    encrypted->flushWal();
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
        return encrypted->m_journal->read(out, amount, offset);
    case Kind::wal:
        return encrypted->m_wal->read(out, amount, offset);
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
        return encrypted->m_journal->write(in, amount, offset);
    case Kind::wal:
        return encrypted->m_wal->write(in, amount, offset);
    }
    return SQLITE_IOERR_WRITE;
}

int EncryptedFile::xTruncate(sqlite3_file *file, sqlite3_int64 size)
{
    EncryptedFile *encrypted = self(file);
    if (encrypted->m_kind == Kind::database)
        return encrypted->truncateDatabase(size);
    // Frames still held back would otherwise be written after the truncation and make the log grow
    // again.
    if (const int rc = encrypted->flushWal(); rc != SQLITE_OK)
        return rc;
    if (encrypted->m_wal)
        encrypted->m_wal->truncated();
    return encrypted->m_base->pMethods->xTruncate(encrypted->m_base, size);
}

int EncryptedFile::xSync(sqlite3_file *file, int flags)
{
    // A sync covers only what has reached the base file, so held-back frames must be written
    // before it.
    if (const int rc = self(file)->flushWal(); rc != SQLITE_OK)
        return rc;
    sqlite3_file *base = self(file)->m_base;
    return base->pMethods->xSync(base, flags);
}

int EncryptedFile::xFileSize(sqlite3_file *file, sqlite3_int64 *size)
{
    // Without the flush the reported size would leave out frames that SQLite has already written.
    if (const int rc = self(file)->flushWal(); rc != SQLITE_OK)
        return rc;
    return self(file)->fileSize(*size);
}

int EncryptedFile::xLock(sqlite3_file *file, int level)
{
    EncryptedFile *encrypted = self(file);
    ++encrypted->m_databaseCalls;
    // Another connection may change the file around a lock change, so pages read ahead under the
    // old lock must not be served under the new one.
    encrypted->m_readAhead.forget();
    const int rc = encrypted->m_base->pMethods->xLock(encrypted->m_base, level);
    // Locking only ever raises the level: asking for SHARED (1) while holding RESERVED (2) leaves
    // 2. xUnlock lowers it with min in the same way, and readFirstPageForKeyCheck relies on the
    // result.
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
    // The index starts in region 0, so later regions leave the pointer alone. It is kept only if
    // at least 48 bytes are mapped, and a failed or smaller mapping clears it. When the region
    // does not exist and extend is 0, SQLite's convention is success with null memory, which is
    // stored as null.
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
    // Bit 0 is tested so that this runs only when the connection really holds the write lock
    // exclusively. The flush comes before the base call because the lock must still be held while
    // the frames are written.
    if ((flags & SQLITE_SHM_UNLOCK) && offset == 0 && (encrypted->m_exclusiveShmLocks & 1u) && encrypted->m_walFile) {
        // Frames held back past the log's write lock could land on frames another
        // writer puts there next. Those still held belong to a transaction that
        // was not committed (a commit writes them), so a failure here loses nothing.
        encrypted->m_walFile->flushWal();
    }
    sqlite3_file *base = encrypted->m_base;
    const int rc = base->pMethods->xShmLock(base, offset, count, flags);
    // The mask has 32 bits, so only ranges that fit are recorded, and only once the base call has
    // succeeded.
    if (rc == SQLITE_OK && offset >= 0 && count > 0 && offset + count <= 32) {
        // Builds count one-bits starting at offset: offset 3 and count 5 give (32 - 1) << 3 =
        // 0xF8. A shift by 32 would be undefined, so a count of 32 starts from 0, and 0 - 1 wraps
        // to all ones.
        const unsigned locks = ((count == 32 ? 0u : 1u << count) - 1u) << offset;
        if (flags & SQLITE_SHM_UNLOCK) {
            // Shared locks never set bits here, so releasing one clears bits that are already
            // zero.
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
    // The pointer is dropped before the memory is unmapped, so that it never refers to a region
    // that is gone.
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
    // SQLite stores the page size big-endian in bytes 16 and 17. 4096 is 0x1000, so byte 16
    // becomes 0x10 and byte 17 stays 0; 65536 is encoded as the value 1, which the second shift
    // would give.
    header[16] = pageSize >> 8 & 0xff;
    header[17] = pageSize >> 16 & 0xff;
    // Byte 20 is the number of bytes SQLite leaves unused at the end of each page, which is the
    // room the codec needs.
    header[20] = SqlCipherPageCodec::reserveSize;
    // The caller must keep amount within headerProbeSize, since nothing here limits the copy.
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
        // Zeros with a short read are how SQLite recognises an empty file, so a new database can
        // be opened before it is keyed.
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
    // Splits the request at page borders. Offset 4000 with 200 bytes takes 96 bytes from position
    // 4000 of page 1, then 104 bytes from the start of page 2. SQLite's 16-byte read at offset 24
    // stays within page 1 and goes through the work area.
    for (sqlite3_int64 position = offset, end = offset + amount; position < end;) {
        const auto pageNumber = std::uint32_t(position / pageSize + 1);
        const int within = int(position % pageSize);
        const int count = int(std::min<sqlite3_int64>(pageSize - within, end - position));
        unsigned char *target = out + (position - offset);
        const bool whole = within == 0 && count == pageSize;
        // Read-ahead serves whole pages only; when it declines, the page is read and checked
        // singly below.
        if (whole && m_readAhead.read(pageNumber, target, m_base, *m_codec)) {
            position += count;
            continue;
        }
        const int rc = readDatabasePage(pageNumber, whole ? target : page);
        // readDatabasePage has already zeroed its destination, so only a partial request still
        // needs its part of the output cleared.
        if (rc == SQLITE_IOERR_SHORT_READ) {
            beyondEnd = true;
            if (!whole)
                std::memset(target, 0, size_t(count));
        } else if (rc != SQLITE_OK) {
            // Clears pages decrypted earlier in the loop too, so a failed read hands out no
            // partial content.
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
    // Page numbers start at 1; 0 would wrap around. The cast comes before the multiplication
    // because page 1048577 starts at 1048576 * 4096 = 4294967296, which does not fit in 32 bits.
    const sqlite3_int64 start = sqlite3_int64(pageNumber - 1) * pageSize;
    // The stored image stays apart from the decrypted page because remember() below needs both.
    unsigned char *stored = m_work.get() + 2 * frameSize;
    int rc = rawRead(stored, pageSize, start);
    if (rc == SQLITE_IOERR_SHORT_READ) {
        std::memset(page, 0, pageSize);
        // The size tells the two cases apart. Page 3 starts at 8192: in a file of 8192 bytes it
        // lies wholly past the end, while in one of 10000 bytes it has been cut short.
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
    // A page already found authentic with these stored bytes can skip the full check. If the
    // lookup or the decryption declines, the full check below decides.
    if (AuthenticatedPages *authenticated = authenticatedPages();
        authenticated && authenticated->contains(pageNumber, stored)
        && m_codec->decryptAuthenticPage(pageNumber, stored, page))
        return SQLITE_OK;
    if (!m_codec->decryptPage(pageNumber, stored, page)) {
        // The destination may be SQLite's own buffer, so nothing from a page that failed the check
        // is left in it.
        std::memset(page, 0, pageSize);
        sqlite3_log(SQLITE_IOERR_DATA, "encrypted database: page %u failed authentication", pageNumber);
        return SQLITE_IOERR_DATA;
    }
    // Page 1 may have brought another salt.
    if (AuthenticatedPages *authenticated = authenticatedPages())
        authenticated->remember(pageNumber, stored, page);
    return SQLITE_OK;
}

AuthenticatedPages *EncryptedFile::authenticatedPages()
{
    // The set belongs to one key and salt, so it is fetched again whenever the codec's generation
    // has moved on. The result can be null, and callers test for that.
    if (m_authenticatedGeneration != m_codec->generation()) {
        m_authenticated = AuthenticatedPages::forKey(*m_codec);
        m_authenticatedGeneration = m_codec->generation();
    }
    return m_authenticated.get();
}

int EncryptedFile::writeDatabasePage(std::uint32_t pageNumber, const unsigned char *plain)
{
    const sqlite3_int64 offset = sqlite3_int64(pageNumber - 1) * pageSize;
    if (m_codec->isWalImage(pageNumber, plain))
        return rawWrite(plain, pageSize, offset); // a checkpoint's copy, already encrypted
    // The plain page may be SQLite's buffer or work area 0 and must stay intact, so the encrypted
    // page gets an area of its own.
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
    // Pages read ahead before this write could otherwise be returned later with their old content.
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
            // A page past the end comes back as zeros and is patched like any other. On any other
            // error, such as failed authentication, nothing is written, so a damaged page is not
            // sealed again as a valid one.
            if (rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ) {
                std::memcpy(page + within, source, size_t(count));
                rc = writeDatabasePage(pageNumber, page);
            }
        }
        // Stops at the first failure; pages written earlier in the loop stay written.
        if (rc != SQLITE_OK)
            return rc;
        position += count;
    }
    return SQLITE_OK;
}

int EncryptedFile::truncateDatabase(sqlite3_int64 size)
{
    // Without a key only two truncations pass: to the size the file already has, and of a file
    // that is empty. Neither removes data.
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

bool EncryptedFile::copiesCheckpoint() const
{
    // SQLite's shared-memory lock 1 is held exclusively while a connection copies
    // the log into the database (and while it rebuilds the log's index, which
    // reads whole frames instead).
    constexpr unsigned checkpointLock = 1u << 1;
    constexpr unsigned recoveryLock = 1u << 2;
    // The recovery bit must be clear as well. Locks 0 and 1 held give 3 & 6 = 2, a checkpoint;
    // locks 0 to 2 held give 7 & 6 = 6, which is not one.
    return (m_exclusiveShmLocks & (checkpointLock | recoveryLock)) == checkpointLock;
}

// ---- file controls and the key ------------------------------------------------------

int EncryptedFile::fileControl(int op, void *arg)
{
    if (op == SQLITE_FCNTL_PRAGMA && m_kind == Kind::database)
        return handlePragma(static_cast<char **>(arg));
    const int rc = m_base->pMethods->xFileControl(m_base, op, arg);
    if (op == SQLITE_FCNTL_VFSNAME && rc == SQLITE_OK) {
        // The %z format appends the old name and then frees it, so the caller ends up owning just
        // the new string.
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
        // Erases the parsed key from the stack whether or not applyKey accepted it.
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
    // The read goes ahead even if the lock was refused; applyKey's authentication decides whether
    // the page is usable.
    const int rc = rawRead(page, pageSize, 0);
    // Only a lock taken here is released, so one that SQLite already holds survives. Both calls go
    // straight to the base file and leave m_lockLevel unchanged.
    if (takeLock)
        m_base->pMethods->xUnlock(m_base, SQLITE_LOCK_NONE);
    return rc;
}

int EncryptedFile::applyKey(const SqlCipherPageCodec::Key &key, char **message)
{
    // Giving the same key again is harmless. A different one is refused, since the codec is shared
    // with the journal and WAL and pages may already have been coded with the first key.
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
            // A short or unauthentic page leads to the second attempt, while any other read error
            // has already returned.
            authentic = rc == SQLITE_OK && SqlCipherPageCodec::isFirstPageOf(page, key);
        }
        // A file smaller than one page also ends here, because the loop above never runs for it:
        // 1000 bytes cannot hold page 1.
        if (!authentic) {
            *message = sqlite3_mprintf("file is not a database, or the key is wrong");
            return SQLITE_NOTADB;
        }
        // The file format keeps the salt unencrypted at the very start of page 1, so it can be
        // copied from the stored page.
        std::memcpy(salt.data(), page, salt.size());
    }
    // The last argument marks the salt as provisional for an empty file. Another connection may
    // write page 1 first with a different salt, and settleSalt() then takes over that one.
    if (!m_codec->setKey(key, salt, size == 0)) {
        *message = sqlite3_mprintf("PRAGMA key: the cipher could not be set up");
        return SQLITE_ERROR;
    }
    *message = sqlite3_mprintf("ok");
    return SQLITE_OK;
}
