#pragma once

#include <sqlite3.h>

#include <vector>

// A temporary file (temporary database, statement journal, sorter spill,
// transient table) kept in process memory, so that plaintext never reaches the
// disk whatever temp_store says. Wiped when closed.
class MemoryFile : public sqlite3_file
{
public:
    // Opens into `self`, which has room for the object. Never touches the disk.
    static int open(sqlite3_file *self, int flags, int *outFlags);

private:
    MemoryFile() = default;
    ~MemoryFile();

    static MemoryFile *self(sqlite3_file *file) { return static_cast<MemoryFile *>(file); }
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
    static const sqlite3_io_methods s_methods;

    std::vector<unsigned char> m_data;
};
