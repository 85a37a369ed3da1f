#pragma once

#include "storage/vfs/SqlCipherPageCodec.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>

class EncryptedFile;

// The WAL of an encrypted database: a 32-byte header, then frames of a 24-byte
// header and a page image. Page images are encrypted like the database's; headers
// pass through as SQLite wrote them, except the frame checksums.
//
// Frame checksums on disk are SQLCipher 4's: the chain SQLite defines, over the
// encrypted page. SQLite computes and checks its own chain over the plaintext it
// sees, so they are translated: written frames are sealed over what reaches the
// disk, and frames read to rebuild the log's index are checked against the stored
// chain and shown to SQLite with the checksum its chain expects.
class EncryptedWal
{
public:
    static constexpr sqlite3_int64 headerSize = 32;
    static constexpr sqlite3_int64 frameHeaderSize = 24;
    static constexpr sqlite3_int64 frameSize = frameHeaderSize + SqlCipherPageCodec::pageSize;

    // `file` is the WAL file this serves; its database gives the key and locks.
    explicit EncryptedWal(EncryptedFile &file);

    int read(unsigned char *out, int amount, sqlite3_int64 offset);
    int write(const unsigned char *in, int amount, sqlite3_int64 offset);
    // Writes every frame still held back: those of the transaction being written,
    // and a frame header still waiting for its page.
    int flush();
    // After a truncation no frame read before is the one SQLite rewrites next.
    void truncated() { m_rawFrame = -1; }

private:
    // A point of the checksum chain: the checksum of one frame, as stored on disk,
    // as it was read before being rewritten, and as SQLite's plaintext chain has it.
    struct ChainPoint
    {
        sqlite3_int64 frame = -1;
        std::uint64_t epoch = 0;
        bool bigEndian = false;
        bool plainKnown = false;
        bool committedHere = false; // a commit frame this connection wrote
        unsigned char salt[8]{};
        unsigned char onDisk[8]{};
        unsigned char stored[8]{};
        unsigned char plain[8]{};
    };
    int readPage(sqlite3_int64 frame, unsigned char *page);
    int readFrame(sqlite3_int64 frame, unsigned char *out);
    int writeFrameHeader(sqlite3_int64 frame, const unsigned char *frameHeader, sqlite3_int64 justRead);
    // Writes the frame header whose page never came, if any.
    int flushFrameHeader();
    // Encrypts a whole new frame and holds it back; its transaction's commit frame
    // writes them all.
    int holdFrame(sqlite3_int64 frame, const unsigned char *plain);
    // Seals the frames held back, in order, and writes them with one call.
    int writeHeldFrames();
    sqlite3_int64 heldEnd() const { return m_heldFirst + m_heldCount; }
    int writePage(sqlite3_int64 frame, const unsigned char *plain, int within, int amount);
    // Puts the checksum of the frame whose header and encrypted page are given
    // into bytes 16-23 of the header.
    int sealFrame(sqlite3_int64 frame, unsigned char *frameHeader, const unsigned char *cipher);
    int checksumBefore(sqlite3_int64 frame, const unsigned char *salt, ChainPoint &before);
    int headerFor(const unsigned char *salt, const unsigned char *&header);
    bool chainContinues(sqlite3_int64 frame, const unsigned char *salt) const;
    bool lastCommitIsOurs(sqlite3_int64 frame, const unsigned char *salt) const;
    void rememberFrame(sqlite3_int64 frame, const unsigned char *frameHeader, const ChainPoint &point);
    bool holdsRecoveryLock() const;

    EncryptedFile &m_file;
    // The frame header waiting for its page, the frame whose stored bytes are in
    // the file's last work area (valid until the next call), the header last seen
    // and the chain point of the frame last written or checked.
    sqlite3_int64 m_pendingFrame = -1;
    unsigned char m_pendingHeader[frameHeaderSize]{};
    sqlite3_int64 m_rawFrame = -1;
    std::uint64_t m_rawFrameStamp = 0;
    unsigned char m_header[headerSize]{};
    bool m_headerKnown = false;
    ChainPoint m_chain;
    // Frames of the transaction being written, encrypted, waiting for their
    // checksums: one write per commit instead of one per frame. Nobody reads a
    // frame before its commit frame is written, except this connection, whose
    // every other call on the log writes them first.
    std::unique_ptr<unsigned char[]> m_held;
    sqlite3_int64 m_heldFirst = 0;
    int m_heldCount = 0;
};
