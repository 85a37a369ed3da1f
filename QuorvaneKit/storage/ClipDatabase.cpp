#include "storage/ClipDatabase.h"

#include "storage/ClipSchema.h"
#include "storage/DatabaseKeyProvider.h"
#include "storage/KeyProviderError.h"
#include "storage/PrivateFolder.h"
#include "storage/vfs/EncryptedVfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QStandardPaths>

#include <cerrno>
#include <system_error>

namespace {

constexpr qsizetype keyLength = 32;

} // namespace

QString ClipDatabase::defaultURL()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        throw std::system_error(ENOENT, std::generic_category(), "no user data folder");
    if (!QDir().mkpath(base))
        throw std::system_error(errno ? errno : EACCES, std::generic_category(), "cannot create the user data folder");
    return QDir(base).filePath(QStringLiteral("Quorvane/clips.sqlite"));
}

ClipDatabase::~ClipDatabase()
{
    // The pool first: its threads, until they end, tell the checkpoint of readers that left.
    m_pool.reset();
}

ClipDatabase::ClipDatabase(const DatabaseKeyProvider &keyProvider, const Clock &clock)
    : ClipDatabase(defaultURL(), keyProvider, clock)
{
}

ClipDatabase::ClipDatabase(const QString &path, const DatabaseKeyProvider &keyProvider, const Clock &clock)
    : m_clock(&clock)
{
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    // Another program's database is refused before anything is asked or changed.
    refusePlainDatabase(absolutePath);

    // A key is made only for a new history (an empty file holds none yet): a new key
    // could never open an existing one, and would stand in the way of the restored item.
    const QByteArray key = QFileInfo(absolutePath).size() > 0 ? keyProvider.existingKey() : keyProvider.key();
    // The caller reports a provider's error to the user; stopping here would not.
    if (key.size() != keyLength)
        throw KeyProviderError::malformedStoredKey();
    // Only once the key is in hand: a start given up at the keyring's prompt leaves no
    // folder behind.
    const QString folder = QFileInfo(absolutePath).path();
    const bool madeFolder = !QFileInfo::exists(folder);
    createPrivateFolder(folder);

    // A new history whose opening fails (a full disk) is removed again, with what the
    // opening made beside it: one never written is none to leave behind. An existing
    // one is left as it is.
    QStringList madeFiles;
    if (!QFileInfo::exists(absolutePath)) {
        for (const QString &file : {absolutePath, absolutePath + QStringLiteral("-wal"), absolutePath + QStringLiteral("-shm")}) {
            if (!QFileInfo::exists(file))
                madeFiles.append(file);
        }
    }
    try {
        open(absolutePath, key, clock);
    } catch (...) {
        m_deletionCheckpoint.reset();
        m_pool.reset();
        for (const QString &file : std::as_const(madeFiles))
            QFile::remove(file);
        if (madeFolder)
            QDir().rmdir(folder);
        throw;
    }
}

void ClipDatabase::open(const QString &absolutePath, const QByteArray &key, const Clock &clock)
{
    // SQLite gives its log and shared-memory files the database file's mode.
    makePrivateFile(absolutePath, true);
    makePrivateFile(absolutePath + QStringLiteral("-wal"), false);
    makePrivateFile(absolutePath + QStringLiteral("-shm"), false);

    DatabaseConfiguration configuration;
    EncryptedVfs::ensureRegistered();
    // None when a system SQLCipher does the encryption itself.
    if (const char *vfs = EncryptedVfs::name())
        configuration.vfsName = QString::fromLatin1(vfs);
    configuration.preparationSteps.append([hex = hexKey(key)](Connection &connection) { prepareConnection(connection, hex); });

    m_path = absolutePath;
    m_imageKeyData = EncryptedImageStore::deriveImageKey(key);

    m_pool = std::make_unique<DatabasePool>(m_path, std::move(configuration));
    migrator(clock).migrate(*m_pool);
    m_deletionCheckpoint = std::make_unique<DeletionCheckpoint>([this] { tryCheckpoint(); }, clock);
    // Whoever writes (the repositories, capture, the side tables), an owed checkpoint
    // is settled right after, so the log is truncated with what the write added.
    m_pool->setAfterWrite([checkpoint = m_deletionCheckpoint.get()] { checkpoint->settle(); });
    // Readers are what usually holds it back (those that a deletion's own commit woke
    // up among them): it goes again as soon as the last of them is done.
    m_pool->setWhenReadersIdle([checkpoint = m_deletionCheckpoint.get()] { checkpoint->readersLeft(); });
}

void ClipDatabase::refusePlainDatabase(const QString &path)
{
    // Every page of an encrypted history is ciphertext, its first bytes too: this
    // header only ever begins a database written without encryption.
    static const QByteArray plainHeader("SQLite format 3\0", 16);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.read(plainHeader.size()) == plainHeader)
        throw DatabaseError{SQLITE_NOTADB, QStringLiteral("%1 is an unencrypted SQLite database").arg(path), {}};
}

QString ClipDatabase::hexKey(const QByteArray &key)
{
    return QString::fromLatin1(key.toHex());
}

void ClipDatabase::prepareConnection(Connection &connection, const QString &hexKey)
{
    // The key goes into the statement text, so it must be nothing but hex digits.
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hexDigits.match(hexKey).hasMatch())
        throw DatabaseError{SQLITE_MISUSE, QStringLiteral("the key is not 64 lower-case hexadecimal digits"), {}};
    try {
        // Not cached: the statement text holds the key.
        Statement keyStatement(connection, QStringLiteral("PRAGMA key = \"x'%1'\"").arg(hexKey));
        keyStatement.execute();
    } catch (DatabaseError &error) {
        error.sql = QStringLiteral("PRAGMA key = <hidden>");
        if (error.message.contains(hexKey))
            error.message = QStringLiteral("the key was refused");
        throw;
    }
    connection.execute(QStringLiteral("PRAGMA secure_delete = ON"));
    connection.execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
    ClipSchema::addFunctions(connection);
}

DatabaseMigrator ClipDatabase::migrator(const Clock &clock)
{
    DatabaseMigrator migrator;
    ClipSchema::registerMigrations(migrator, clock);
    return migrator;
}

void ClipDatabase::checkpoint() const
{
    m_pool->writeWithoutTransaction(
        [](Connection &connection) { connection.checkpoint(Connection::CheckpointMode::truncate); });
}

void ClipDatabase::tryCheckpoint() const
{
    const int busyTimeout = m_pool->configuration().busyTimeoutMilliseconds;
    m_pool->tryWriteWithoutTransaction([busyTimeout](Connection &connection) {
        connection.setBusyTimeout(0);
        try {
            connection.checkpoint(Connection::CheckpointMode::truncate);
        } catch (...) {
            connection.setBusyTimeout(busyTimeout);
            throw;
        }
        connection.setBusyTimeout(busyTimeout);
    });
}

EncryptedImageStore ClipDatabase::imageStore() const
{
    return EncryptedImageStore(dataDirectory(), m_imageKeyData);
}

QString ClipDatabase::dataDirectory() const
{
    return QFileInfo(m_path).path();
}

void ClipDatabase::setErasingDispatcher(ErasingDispatcher dispatcher)
{
    std::lock_guard lock(m_erasingMutex);
    m_erasingDispatcher = std::move(dispatcher);
}

bool ClipDatabase::dispatchErasing(std::function<void()> erase) const
{
    std::lock_guard lock(m_erasingMutex);
    if (!m_erasingDispatcher)
        return false;
    m_erasingDispatcher(std::move(erase));
    return true;
}
