#pragma once

#include "storage/DeletionCheckpoint.h"
#include "storage/EncryptedImageStore.h"
#include "storage/database/DatabaseMigrator.h"
#include "storage/database/DatabasePool.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class Clock;
class DatabaseKeyProvider;

// The opened, encrypted store of the whole history: "clips.sqlite" in the program's
// data folder, opened through the encrypting VFS with the provider's raw key on every
// connection, its schema brought up to date by ordered migrations. One per process,
// shared by reference; the pool closes its connections when this object goes. Every
// write transaction is followed by settling an owed deletion checkpoint.
class ClipDatabase
{
public:
    // Opens (creating when missing) the store at `path`; a key is made only for a new
    // (missing or empty) file, an existing history needs its stored key; the folder is
    // made only once the key is in hand. Throws, from the first step that fails:
    // DatabaseError (an unencrypted SQLite database, refused before anything changes),
    // what the key provider throws (KeyProviderError), std::system_error (the data
    // folder), DatabaseError (a wrong key, a file that is not a database, a failing
    // migration). A new history whose opening fails is removed again, with the folder
    // when the opening made it. `clock` times the checkpoint's retries and must
    // outlive this.
    ClipDatabase(const QString &path, const DatabaseKeyProvider &keyProvider, const Clock &clock);
    // The same at defaultURL().
    ClipDatabase(const DatabaseKeyProvider &keyProvider, const Clock &clock);

    ~ClipDatabase();

    ClipDatabase(const ClipDatabase &) = delete;
    ClipDatabase &operator=(const ClipDatabase &) = delete;

    // "<generic data folder>/Quorvane/clips.sqlite" (~/.local/share on Linux). Creates the
    // generic data folder when missing; throws std::system_error when that fails.
    static QString defaultURL();

    // Throws DatabaseError (SQLITE_NOTADB) when `path` is an unencrypted SQLite
    // database: another program's file, never a history.
    static void refusePlainDatabase(const QString &path);

    // The key as 64 lower-case hexadecimal digits, two per byte.
    static QString hexKey(const QByteArray &key);

    // Runs first on every connection: the raw key, then secure deletion, then temporary
    // tables and sort files kept in memory. Throws the first failing statement's
    // DatabaseError (never with the key in it).
    static void prepareConnection(Connection &connection, const QString &hexKey);

    // The schema migrations, in the order they are applied.
    static DatabaseMigrator migrator(const Clock &clock);

    // Copies the write-ahead log into the database file and truncates the log to zero
    // bytes. Throws DatabaseError, SQLITE_BUSY when a reader kept the log in use past
    // the busy timeout.
    void checkpoint() const;
    // The same without waiting: SQLITE_BUSY at once while another write runs or a reader
    // uses the log.
    void tryCheckpoint() const;

    // A new image store over dataDirectory() and imageKeyData().
    EncryptedImageStore imageStore() const;

    // The checkpoint owed after clips were deleted (see DeletionCheckpoint); the
    // repository reports its deletions here.
    DeletionCheckpoint &deletionCheckpoint() const { return *m_deletionCheckpoint; }

    // Where the erasing of deleted clips runs once their deletion has committed (see
    // ClipRepository): `dispatcher` is given the erasing, which throws DatabaseError on
    // failure, to run later (such as on a writer that lets it give way); an empty one
    // (the default) erases at once, in the deleting call. Any thread.
    using ErasingDispatcher = std::function<void(std::function<void()> erase)>;
    void setErasingDispatcher(ErasingDispatcher dispatcher);
    // False when there is no dispatcher: the caller erases at once.
    bool dispatchErasing(std::function<void()> erase) const;

    DatabasePool &pool() const { return *m_pool; }
    const Clock &clock() const { return *m_clock; }
    const QString &path() const { return m_path; }
    // The folder holding the database file.
    QString dataDirectory() const;
    const QByteArray &imageKeyData() const { return m_imageKeyData; }

private:
    // The opening proper, once the key is in hand and the folder made.
    void open(const QString &absolutePath, const QByteArray &key, const Clock &clock);

    const Clock *m_clock;
    std::unique_ptr<DatabasePool> m_pool;
    QString m_path;
    QByteArray m_imageKeyData;
    std::unique_ptr<DeletionCheckpoint> m_deletionCheckpoint;
    mutable std::mutex m_erasingMutex;
    ErasingDispatcher m_erasingDispatcher;
};
