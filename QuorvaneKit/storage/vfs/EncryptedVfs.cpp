/*
 * Puts a SQLite VFS on top of the platform's own one and sorts files by the role SQLite gives
 * them. Databases, journals and WALs open as EncryptedFile over the base VFS, temporary files open
 * as MemoryFile, and super-journals go straight to the base. The remaining callbacks mostly
 * forward to g_base, which ensureRegistered() sets before it registers the table, so they use it
 * unchecked. Built against a system SQLCipher, none of this is compiled and the default VFS serves
 * instead.
 */
#include "storage/vfs/EncryptedVfs.h"

#ifdef QUORVANE_SYSTEM_SQLCIPHER

const char *EncryptedVfs::name()
{
    // sqlite3_open_v2() takes a null VFS name to mean the default VFS.
    return nullptr;
}

void EncryptedVfs::ensureRegistered()
{
}

#else

#include "storage/vfs/EncryptedFile.h"
#include "storage/vfs/MemoryFile.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

constexpr const char *vfsName = "quorvane-crypt";

sqlite3_vfs g_vfs;
sqlite3_vfs *g_base = nullptr;

constexpr int temporaryFiles =
    SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TRANSIENT_DB;

int vfsOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    // SQLite calls xClose after a failed open if pMethods is set, so it must be null before any
    // early return.
    file->pMethods = nullptr;
    if (flags & SQLITE_OPEN_MAIN_DB)
        return EncryptedFile::open(g_base, name, file, flags, outFlags, EncryptedFile::Kind::database, nullptr);
    if (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) {
        // The pager names its journal and WAL after the database, which lets us
        // find the database's file and share its key.
        EncryptedFile *database = EncryptedFile::database(sqlite3_database_file_object(name));
        // Without its database there is no key to share, so the log is refused.
        if (!database)
            return SQLITE_CANTOPEN;
        const auto kind = (flags & SQLITE_OPEN_WAL) ? EncryptedFile::Kind::wal : EncryptedFile::Kind::journal;
        return EncryptedFile::open(g_base, name, file, flags, outFlags, kind, database);
    }
    // SQLite may pass a null name for a temporary file; this branch does not use it.
    if (flags & temporaryFiles)
        return MemoryFile::open(file, flags, outFlags);
    if (flags & SQLITE_OPEN_SUPER_JOURNAL) // holds journal names only
        return g_base->xOpen(g_base, name, file, flags, outFlags);
    // An unlisted file type is refused rather than passed to the base VFS, which would store it
    // unencrypted.
    return SQLITE_CANTOPEN;
}

int vfsDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return g_base->xDelete(g_base, name, syncDir);
}

int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *result)
{
    return g_base->xAccess(g_base, name, flags, result);
}

int vfsFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    // A path through an open folder's descriptor is kept as it is: resolved to the
    // folder's name of the moment, the log, the shared memory and later connections
    // would miss the folder once it is moved.
    static constexpr std::string_view throughDescriptor = "/proc/self/fd/";
    if (std::string_view(name).starts_with(throughDescriptor)) {
        const size_t length = std::strlen(name);
        // The terminator needs room too: with size 512, a length of 511 fits and 512 is refused.
        if (length >= size_t(size))
            return SQLITE_CANTOPEN;
        std::memcpy(out, name, length + 1);
        return SQLITE_OK;
    }
    return g_base->xFullPathname(g_base, name, size, out);
}

void *vfsDlOpen(sqlite3_vfs *, const char *name)
{
    return g_base->xDlOpen(g_base, name);
}

void vfsDlError(sqlite3_vfs *, int size, char *message)
{
    g_base->xDlError(g_base, size, message);
}

void (*vfsDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return g_base->xDlSym(g_base, handle, symbol);
}

void vfsDlClose(sqlite3_vfs *, void *handle)
{
    g_base->xDlClose(g_base, handle);
}

int vfsRandomness(sqlite3_vfs *, int size, char *out)
{
    return g_base->xRandomness(g_base, size, out);
}

int vfsSleep(sqlite3_vfs *, int microseconds)
{
    return g_base->xSleep(g_base, microseconds);
}

int vfsCurrentTime(sqlite3_vfs *, double *now)
{
    return g_base->xCurrentTime(g_base, now);
}

int vfsGetLastError(sqlite3_vfs *, int size, char *message)
{
    return g_base->xGetLastError ? g_base->xGetLastError(g_base, size, message) : 0;
}

int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *now)
{
    // A version 1 VFS structure ends before this member, so the version is tested first.
    if (g_base->iVersion >= 2 && g_base->xCurrentTimeInt64)
        return g_base->xCurrentTimeInt64(g_base, now);
    // The fallback turns Julian days into milliseconds: 2440587.5 days, the Unix epoch, gives
    // 210866760000000.
    double days = 0;
    const int rc = g_base->xCurrentTime(g_base, &days);
    *now = sqlite3_int64(days * 86400000.0);
    return rc;
}

} // namespace

const char *EncryptedVfs::name()
{
    ensureRegistered();
    return vfsName;
}

void EncryptedVfs::ensureRegistered()
{
    static std::once_flag once;
    // An early return also counts as done: setup is not retried, and opening by this name then
    // fails.
    std::call_once(once, [] {
        // Initialization registers the built-in VFSes that the lookups below search.
        if (sqlite3_initialize() != SQLITE_OK)
            return;
        g_base = sqlite3_vfs_find("unix");
        if (!g_base)
            g_base = sqlite3_vfs_find(nullptr);
        if (!g_base)
            return;
        g_vfs.iVersion = 2;
        // SQLite allocates this many bytes per file before xOpen picks the type, so the larger one
        // must fit.
        g_vfs.szOsFile = std::max<int>(EncryptedFile::storageSize(g_base), int(sizeof(MemoryFile)));
        g_vfs.mxPathname = g_base->mxPathname;
        g_vfs.zName = vfsName;
        g_vfs.xOpen = vfsOpen;
        g_vfs.xDelete = vfsDelete;
        g_vfs.xAccess = vfsAccess;
        g_vfs.xFullPathname = vfsFullPathname;
        g_vfs.xDlOpen = vfsDlOpen;
        g_vfs.xDlError = vfsDlError;
        g_vfs.xDlSym = vfsDlSym;
        g_vfs.xDlClose = vfsDlClose;
        g_vfs.xRandomness = vfsRandomness;
        g_vfs.xSleep = vfsSleep;
        g_vfs.xCurrentTime = vfsCurrentTime;
        g_vfs.xGetLastError = vfsGetLastError;
        g_vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        // Registered last, once the table is complete; 0 keeps the default VFS as it is.
        sqlite3_vfs_register(&g_vfs, 0);
    });
}

#endif
