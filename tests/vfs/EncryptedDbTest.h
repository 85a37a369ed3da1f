#pragma once

// Helpers shared by the suites of the encrypting VFS: a raw connection, keys and
// file damage.

#include "TestFiles.h"

#include "storage/vfs/EncryptedVfs.h"
#include "storage/vfs/SqlCipherPageCodec.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cstring>

inline constexpr int pageSize = SqlCipherPageCodec::pageSize;
inline constexpr qint64 walHeaderSize = 32;
inline constexpr qint64 frameSize = 24 + pageSize;

inline const QByteArray fixtureKey = "x'000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f'";

inline QByteArray rawKey(quint8 seed)
{
    QByteArray bytes;
    for (int i = 0; i < 32; ++i)
        bytes.append(char(seed * 31 + i * 7));
    return "x'" + bytes.toHex() + "'";
}

inline QByteArray keyPragma(const QByteArray &key)
{
    return "PRAGMA key = \"" + key + "\"";
}

// A raw sqlite3 connection that reports extended result codes.
class Db
{
public:
    explicit Db(const QString &path, const char *vfs = EncryptedVfs::name())
    {
        m_rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs);
        sqlite3_extended_result_codes(m_db, 1);
    }
    ~Db() { close(); }
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    void close()
    {
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
    }

    sqlite3 *handle() const { return m_db; }
    int openResult() const { return m_rc; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    int exec(const QByteArray &sql) { return sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr); }

    // Rows of one statement, columns joined by '|'; `rc` is the final step result.
    QStringList rows(const QByteArray &sql, int *rc = nullptr)
    {
        QStringList result;
        sqlite3_stmt *statement = nullptr;
        int status = sqlite3_prepare_v2(m_db, sql.constData(), -1, &statement, nullptr);
        while (status == SQLITE_OK || status == SQLITE_ROW) {
            status = sqlite3_step(statement);
            if (status != SQLITE_ROW)
                break;
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                columns.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            result.append(columns.join(QLatin1Char('|')));
        }
        sqlite3_finalize(statement);
        if (rc)
            *rc = status;
        return result;
    }

    QString one(const QByteArray &sql, int *rc = nullptr) { return rows(sql, rc).value(0); }

    int insertBlob(const QByteArray &sql, const QByteArray &blob)
    {
        sqlite3_stmt *statement = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql.constData(), -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_blob(statement, 1, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(statement);
        }
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

private:
    sqlite3 *m_db = nullptr;
    int m_rc = SQLITE_OK;
};

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline bool flipByte(const QString &path, qint64 offset)
{
    QByteArray bytes = readFile(path);
    if (offset >= bytes.size())
        return false;
    bytes[offset] = char(bytes[offset] ^ 0x20);
    return writeAll(path, bytes);
}

// Hashes of a database's own files (the shared-memory index is rebuilt by every
// recovery and holds no content, so it is not part of the file).
inline QMap<QString, QByteArray> snapshot(const QString &path)
{
    QMap<QString, QByteArray> hashes;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        if (QFile::exists(path + suffix))
            hashes.insert(suffix, fileHash(path + suffix));
    }
    return hashes;
}

inline bool isReadFailure(int rc)
{
    return (rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}


// What a write-ahead log holds by the file format alone: the chain of checksums
// from the header over each frame's first 8 header bytes and its page as stored,
// with the header's salts in every frame.
struct LogScan
{
    bool headerValid = false;
    quint32 salt1 = 0;
    quint32 salt2 = 0;
    int framesInFile = 0;
    int validFrames = 0; // frames before the first that breaks the chain
    int committedFrames = 0; // valid frames up to the last commit frame
    int commits = 0;
    QList<quint32> pages; // page numbers of the valid frames
};

inline quint32 bigEndianWord(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

inline void putBigEndianWord(char *p, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char(value >> (24 - 8 * i));
}

// SQLite's WAL checksum over `size` bytes (a multiple of 8), continuing s0, s1.
inline void walChecksum(bool bigEndian, const char *data, int size, quint32 &s0, quint32 &s1)
{
    for (int i = 0; i < size; i += 8) {
        quint32 x0 = bigEndianWord(data + i);
        quint32 x1 = bigEndianWord(data + i + 4);
        if (!bigEndian) {
            const auto *u = reinterpret_cast<const unsigned char *>(data + i);
            x0 = quint32(u[3]) << 24 | quint32(u[2]) << 16 | quint32(u[1]) << 8 | quint32(u[0]);
            x1 = quint32(u[7]) << 24 | quint32(u[6]) << 16 | quint32(u[5]) << 8 | quint32(u[4]);
        }
        s0 += x0 + s1;
        s1 += x1 + s0;
    }
}

inline LogScan scanLog(const QByteArray &log)
{
    LogScan scan;
    if (log.size() < walHeaderSize)
        return scan;
    const char *header = log.constData();
    const quint32 magic = bigEndianWord(header);
    const bool bigEndian = (magic & 1) != 0;
    quint32 s0 = 0;
    quint32 s1 = 0;
    walChecksum(bigEndian, header, 24, s0, s1);
    scan.headerValid = (magic & ~1u) == 0x377f0682 && bigEndianWord(header + 4) == 3007000
        && bigEndianWord(header + 8) == quint32(pageSize) && s0 == bigEndianWord(header + 24)
        && s1 == bigEndianWord(header + 28);
    scan.salt1 = bigEndianWord(header + 16);
    scan.salt2 = bigEndianWord(header + 20);
    scan.framesInFile = int((log.size() - walHeaderSize) / frameSize);
    if (!scan.headerValid)
        return scan;
    for (int frame = 0; frame < scan.framesInFile; ++frame) {
        const char *f = log.constData() + walHeaderSize + frame * frameSize;
        if (bigEndianWord(f) == 0 || std::memcmp(f + 8, header + 16, 8) != 0)
            break;
        walChecksum(bigEndian, f, 8, s0, s1);
        walChecksum(bigEndian, f + 24, pageSize, s0, s1);
        if (s0 != bigEndianWord(f + 16) || s1 != bigEndianWord(f + 20))
            break;
        scan.validFrames = frame + 1;
        scan.pages.append(bigEndianWord(f));
        if (bigEndianWord(f + 4) != 0) {
            scan.committedFrames = frame + 1;
            ++scan.commits;
        }
    }
    return scan;
}
