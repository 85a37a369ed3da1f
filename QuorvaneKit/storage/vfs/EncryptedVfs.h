#pragma once

// The SQLite VFS that stores databases in SQLCipher 4's encrypted page format
// (see SqlCipherPageCodec). Open a database with
//     sqlite3_open_v2(path, flags, EncryptedVfs::name())
// and run PRAGMA key = "x'<64 hex digits>'" before any other statement; until
// then the file can be neither read nor written. A wrong key, or a file that is
// not a database in this format, makes PRAGMA key fail with SQLITE_NOTADB and
// leaves the file untouched.
//
// When the program is built against a system SQLCipher, SQLCipher itself takes
// the key: name() is null (the default VFS) and registration does nothing.
class EncryptedVfs
{
public:
    // "quorvane-crypt"; registers the VFS on first use.
    static const char *name();

    // Registers the VFS once (thread-safe). It never becomes the default VFS.
    static void ensureRegistered();
};
