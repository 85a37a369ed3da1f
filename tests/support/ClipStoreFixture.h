#pragma once

// A real encrypted store in a temporary folder, plus what the tests need to look
// inside it: files at an earlier schema version, raw SQL on the writer, the rows each
// full-text table holds.

#include "FakeClock.h"

#include "storage/ClipDatabase.h"
#include "storage/ClipSchema.h"
#include "storage/InMemoryKeyProvider.h"
#include "storage/database/Connection.h"
#include "storage/database/DatabaseMigrator.h"
#include "storage/database/DatabasePool.h"
#include "storage/database/Row.h"
#include "storage/vfs/EncryptedVfs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <memory>

struct ClipStoreFixture
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x5a')};
    FakeClock clock;

    QString databasePath() const
    {
        if (!folder.isValid())
            qFatal("cannot create a temporary folder");
        return folder.filePath(QStringLiteral("data/clips.sqlite"));
    }
    QString walPath() const { return databasePath() + QStringLiteral("-wal"); }

    // The store as the application opens it.
    std::unique_ptr<ClipDatabase> open() const
    {
        return std::make_unique<ClipDatabase>(databasePath(), keys, clock);
    }

    // A pool on the same encrypted file without any migration.
    std::unique_ptr<DatabasePool> openRawPool(int busyTimeoutMilliseconds = 5000) const
    {
        QDir().mkpath(QFileInfo(databasePath()).path());
        DatabaseConfiguration configuration;
        EncryptedVfs::ensureRegistered();
        if (const char *vfs = EncryptedVfs::name())
            configuration.vfsName = QString::fromLatin1(vfs);
        configuration.busyTimeoutMilliseconds = busyTimeoutMilliseconds;
        const QString hex = ClipDatabase::hexKey(keys.key());
        configuration.preparationSteps.append([hex](Connection &c) { ClipDatabase::prepareConnection(c, hex); });
        return std::make_unique<DatabasePool>(databasePath(), configuration);
    }

    // The file as an earlier release left it: the migrations up to `version` only.
    std::unique_ptr<DatabasePool> openAtVersion(const QString &version) const
    {
        auto pool = openRawPool();
        DatabaseMigrator migrator;
        ClipSchema::registerMigrations(migrator, clock, version);
        migrator.migrate(*pool);
        return pool;
    }

    qint64 walSize() const { return QFileInfo(walPath()).exists() ? QFileInfo(walPath()).size() : 0; }
};

// The row ids a full-text table's index holds (not what its content table holds).
inline QSet<qint64> indexedRowIds(DatabasePool &pool, const QString &table)
{
    return pool.writeWithoutTransaction([&](Connection &db) {
        db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.indexed_terms"));
        db.execute(QStringLiteral("CREATE VIRTUAL TABLE temp.indexed_terms USING fts5vocab(main, %1, instance)").arg(table));
        QSet<qint64> ids;
        db.forEachRow(QStringLiteral("SELECT DISTINCT doc FROM temp.indexed_terms"), {},
                      [&](const Row &row) { ids.insert(row.int64(0)); });
        db.execute(QStringLiteral("DROP TABLE temp.indexed_terms"));
        return ids;
    });
}

// Row ids whose indexed text matches an FTS5 query on `table`.
inline QList<qint64> matchingRowIds(DatabasePool &pool, const QString &table, const QString &query)
{
    return pool.read([&](Connection &db) {
        return db.fetchAll(QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ? ORDER BY rowid").arg(table), {query},
                           [](const Row &row) { return row.int64(0); });
    });
}

// FTS5's own consistency check of a full-text index; throws DatabaseError when broken.
inline void checkIndexIntegrity(DatabasePool &pool, const QString &table)
{
    pool.write([&](Connection &db) {
        db.execute(QStringLiteral("INSERT INTO %1(%1) VALUES ('integrity-check')").arg(table));
    });
}

// A file of exactly `size` bytes at a relative image path under the store's folder.
inline QString writeImageFile(const ClipDatabase &database, const QString &name, qint64 size)
{
    const QString relative = QStringLiteral("images/") + name;
    QDir(database.dataDirectory()).mkpath(QStringLiteral("images"));
    QFile file(QDir(database.dataDirectory()).filePath(relative));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'i'));
    return relative;
}

inline bool imageFileExists(const ClipDatabase &database, const QString &relative)
{
    return QFileInfo::exists(QDir(database.dataDirectory()).filePath(relative));
}
