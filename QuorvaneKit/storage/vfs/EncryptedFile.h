#pragma once

#include "storage/vfs/AuthenticatedPages.h"
#include "storage/vfs/PageReadAhead.h"
#include "storage/vfs/SqlCipherPageCodec.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>

class EncryptedJournal;
class EncryptedWal;

// A database, rollback journal or WAL file of the encrypting VFS, over a file of
// the underlying VFS. Page images are encrypted on write and authenticated and
// decrypted on read; the journal's records and the log's frames are the work of
// EncryptedJournal and EncryptedWal.
//
// The journal and WAL of a database share its codec, so they are readable exactly
// when the database is keyed.
class EncryptedFile : public sqlite3_file
{
public:
    enum class Kind { database, journal, wal };

    // Bytes SQLite must allocate per file (EncryptedFile plus the underlying file).
    static int storageSize(const sqlite3_vfs *base);

    // Opens `name` through `base` into `self`; a journal or WAL belongs to
    // `database`. On failure `self->pMethods` is null.
    static int open(sqlite3_vfs *base, const char *name, sqlite3_file *self, int flags, int *outFlags, Kind kind,
                    EncryptedFile *database);

    // The encrypted database file behind `file`, or null when it is not one.
    static EncryptedFile *database(sqlite3_file *file);

private:
    // The journal and log reach the file they serve, and its database, directly.
    friend class EncryptedJournal;
    friend class EncryptedWal;

    EncryptedFile(Kind kind, EncryptedFile *database, sqlite3_file *base);
    ~EncryptedFile();

    static EncryptedFile *self(sqlite3_file *file) { return static_cast<EncryptedFile *>(file); }
    static int xClose(sqlite3_file *file);
    static int xRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset);
    static int xWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset);
    static int xTruncate(sqlite3_file *file, sqlite3_int64 size);
    static int xSync(sqlite3_file *file, int flags);
    static int xFileSize(sqlite3_file *file, sqlite3_int64 *size);
    static int xLock(sqlite3_file *file, int level);
    static int xUnlock(sqlite3_file *file, int level);
    static int xCheckReservedLock(sqlite3_file *file, int *result);
    static int xFileControl(sqlite3_file *file, int op, void *arg);
    static int xSectorSize(sqlite3_file *file);
    static int xDeviceCharacteristics(sqlite3_file *file);
    static int xShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **memory);
    static int xShmLock(sqlite3_file *file, int offset, int count, int flags);
    static void xShmBarrier(sqlite3_file *file);
    static int xShmUnmap(sqlite3_file *file, int deleteFlag);
    static const sqlite3_io_methods s_methods;

    int rawRead(void *buffer, int amount, sqlite3_int64 offset);
    int rawWrite(const void *buffer, int amount, sqlite3_int64 offset);
    int fileSize(sqlite3_int64 &size);
    int refuseWithoutKey(const char *what);
    // A WAL writes out the frames it holds back.
    int flushWal();
    // A connection keyed while the file was empty learns the file's salt from
    // page 1 before it touches any other page, the log's included.
    int settleSalt();
    int adoptSaltOfFirstPage();

    // Database file: page n lives at (n - 1) * page size.
    int readDatabase(unsigned char *out, int amount, sqlite3_int64 offset);
    int readDatabasePage(std::uint32_t pageNumber, unsigned char *page);
    AuthenticatedPages *authenticatedPages();
    int writeDatabase(const unsigned char *in, int amount, sqlite3_int64 offset);
    int writeDatabasePage(std::uint32_t pageNumber, const unsigned char *plain);
    int truncateDatabase(sqlite3_int64 size);
    void fillProbedHeader(unsigned char *out, int amount) const;

    // Database: whether this connection is copying the log into the database.
    bool copiesCheckpoint() const;

    int fileControl(int op, void *arg);
    int handlePragma(char **args);
    int applyKey(const SqlCipherPageCodec::Key &key, char **message);
    int readFirstPageForKeyCheck(unsigned char *page);

    sqlite3_file *m_base;
    Kind m_kind;
    EncryptedFile *m_database; // this file, or the database a journal or WAL belongs to
    std::shared_ptr<SqlCipherPageCodec> m_codec;
    int m_lockLevel = SQLITE_LOCK_NONE;
    // Four frame-sized work areas, allocated once per file; in a WAL the last holds
    // the frame read last, as stored, in a database the third the page read last.
    std::unique_ptr<unsigned char[]> m_work;
    PageReadAhead m_readAhead;
    // Database: the pages authenticated under its key and salt, shared with the
    // other connections keyed so, and the codec generation they were found for.
    std::shared_ptr<AuthenticatedPages> m_authenticated;
    std::uint64_t m_authenticatedGeneration = 0;

    // Database: the shared-memory locks this connection holds exclusively, a
    // count of the times it took the log's write lock, and a count of calls on it.
    unsigned m_exclusiveShmLocks = 0;
    std::uint64_t m_writeLockEpoch = 0;
    std::uint64_t m_databaseCalls = 0;
    // The start of the log's shared index, while it is mapped.
    const volatile unsigned char *m_walIndex = nullptr;
    // Database: its open log.
    EncryptedFile *m_walFile = nullptr;

    std::unique_ptr<EncryptedJournal> m_journal; // for a journal
    std::unique_ptr<EncryptedWal> m_wal;         // for a WAL
};
