#include "storage/vfs/EncryptedWal.h"

#include "storage/vfs/EncryptedFile.h"
#include "storage/vfs/WalChecksum.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int pageSize = SqlCipherPageCodec::pageSize;
// Frames held back at most; a larger transaction is written in pieces of this many.
constexpr int mostHeldFrames = 16;

std::uint32_t bigEndian32(const unsigned char *p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

sqlite3_int64 frameOffset(sqlite3_int64 frame)
{
    return EncryptedWal::headerSize + frame * EncryptedWal::frameSize;
}

} // namespace

EncryptedWal::EncryptedWal(EncryptedFile &file)
    : m_file(file)
{
}

int EncryptedWal::read(unsigned char *out, int amount, sqlite3_int64 offset)
{
    m_rawFrame = -1;
    if (const int rc = flush(); rc != SQLITE_OK)
        return rc;
    if (offset + amount <= headerSize)
        return m_file.rawRead(out, amount, offset);
    if (offset >= headerSize) {
        const sqlite3_int64 frame = (offset - headerSize) / frameSize;
        const sqlite3_int64 within = (offset - headerSize) % frameSize;
        if (within == frameHeaderSize && amount == pageSize)
            return readPage(frame, out); // a page read or a checkpoint
        if (within == 0 && amount == frameSize)
            return readFrame(frame, out); // recovery or checksum rewrite
        if (within + amount <= frameHeaderSize)
            return m_file.rawRead(out, amount, offset);
    }

    // Anything else: split into header pieces and page pieces.
    bool beyondEnd = false;
    unsigned char *page = m_file.m_work.get() + 2 * frameSize;
    for (sqlite3_int64 position = offset, end = offset + amount; position < end;) {
        unsigned char *target = out + (position - offset);
        int count;
        int rc;
        if (position < headerSize) {
            count = int(std::min(headerSize - position, end - position));
            rc = m_file.rawRead(target, count, position);
        } else {
            const sqlite3_int64 frame = (position - headerSize) / frameSize;
            const sqlite3_int64 within = (position - headerSize) % frameSize;
            if (within < frameHeaderSize) {
                count = int(std::min(frameHeaderSize - within, end - position));
                rc = m_file.rawRead(target, count, position);
            } else {
                count = int(std::min(frameSize - within, end - position));
                rc = readPage(frame, page);
                if (rc == SQLITE_OK)
                    std::memcpy(target, page + (within - frameHeaderSize), size_t(count));
            }
        }
        if (rc == SQLITE_IOERR_SHORT_READ) {
            beyondEnd = true;
        } else if (rc != SQLITE_OK) {
            std::memset(out, 0, size_t(amount));
            return rc;
        }
        position += count;
    }
    return beyondEnd ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int EncryptedWal::readPage(sqlite3_int64 frame, unsigned char *page)
{
    if (!m_file.m_codec->hasKey()) {
        std::memset(page, 0, pageSize);
        return m_file.refuseWithoutKey("read");
    }
    int rc = m_file.settleSalt();
    if (rc != SQLITE_OK)
        return rc;
    unsigned char *buffer = m_file.m_work.get();
    rc = m_file.rawRead(buffer, frameSize, frameOffset(frame));
    if (rc == SQLITE_IOERR_SHORT_READ) {
        // SQLite reads only frames it has indexed; a missing one is damage, and
        // reporting it short would make SQLite use a page of zeros.
        sqlite3_log(SQLITE_IOERR_DATA, "encrypted WAL: frame %lld is incomplete", frame + 1);
        rc = SQLITE_IOERR_DATA;
    } else if (rc == SQLITE_OK) {
        const std::uint32_t pageNumber = bigEndian32(buffer);
        unsigned char *stored = buffer + frameHeaderSize;
        if (m_file.m_database->copiesCheckpoint()) {
            // A checkpoint copies this page into the database file and nowhere
            // else: it gets the image as stored, which the database file writes
            // as it is, as SQLCipher's checkpoint does. Every frame was
            // authenticated when the log was recovered or written by this key,
            // and the page is authenticated again whenever it is read.
            std::memcpy(page, stored, pageSize);
            m_file.m_codec->rememberWalImage(pageNumber, page);
            return SQLITE_OK;
        }
        if (m_file.m_codec->decryptPage(pageNumber, stored)) {
            std::memcpy(page, stored, pageSize);
            return SQLITE_OK;
        }
        sqlite3_log(SQLITE_IOERR_DATA, "encrypted WAL: frame %lld (page %u) failed authentication", frame + 1,
                    pageNumber);
        rc = SQLITE_IOERR_DATA;
    }
    std::memset(page, 0, pageSize);
    return rc;
}

bool EncryptedWal::chainContinues(sqlite3_int64 frame, const unsigned char *salt) const
{
    return frame > 0 && m_chain.frame == frame - 1 && m_chain.epoch == m_file.m_database->m_writeLockEpoch
        && std::memcmp(m_chain.salt, salt, 8) == 0;
}

int EncryptedWal::headerFor(const unsigned char *salt, const unsigned char *&header)
{
    header = m_header;
    if (m_headerKnown && std::memcmp(m_header + 16, salt, 8) == 0)
        return SQLITE_OK;
    const int rc = m_file.rawRead(m_header, int(headerSize), 0);
    m_headerKnown = rc == SQLITE_OK;
    return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_DATA : rc;
}

int EncryptedWal::checksumBefore(sqlite3_int64 frame, const unsigned char *salt, ChainPoint &before)
{
    const unsigned char *header = nullptr;
    if (const int rc = headerFor(salt, header); rc != SQLITE_OK)
        return rc;
    if (chainContinues(frame, salt) || lastCommitIsOurs(frame, salt)) {
        before = m_chain;
        return SQLITE_OK;
    }
    before = ChainPoint{};
    before.bigEndian = (bigEndian32(header) & 1) != 0;
    if (frame == 0) {
        // The chain starts from the header's own checksum, which covers no page.
        std::memcpy(before.onDisk, header + 24, 8);
        std::memcpy(before.stored, header + 24, 8);
        std::memcpy(before.plain, header + 24, 8);
        before.plainKnown = true;
        return SQLITE_OK;
    }
    const int rc = m_file.rawRead(before.onDisk, 8, frameOffset(frame - 1) + 16);
    std::memcpy(before.stored, before.onDisk, 8);
    return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_DATA : rc;
}

bool EncryptedWal::lastCommitIsOurs(sqlite3_int64 frame, const unsigned char *salt) const
{
    // A committed frame never changes until the log restarts with new salts. When
    // the frame before this one is the last committed frame and this connection
    // wrote it, its checksum is still the one written; the index's header (at the
    // start of its first region, stable while this connection holds the write
    // lock) says which frame is the last committed one.
    const volatile unsigned char *index = m_file.m_database->m_walIndex;
    if (!index || frame <= 0 || m_chain.frame != frame - 1 || !m_chain.committedHere
        || std::memcmp(m_chain.salt, salt, 8) != 0 || !(m_file.m_database->m_exclusiveShmLocks & 1u))
        return false;
    std::uint32_t lastCommitted = 0;
    unsigned char indexSalt[8];
    for (int i = 0; i < 4; ++i)
        reinterpret_cast<unsigned char *>(&lastCommitted)[i] = index[16 + i];
    for (int i = 0; i < 8; ++i)
        indexSalt[i] = index[32 + i];
    return lastCommitted == std::uint64_t(frame) && std::memcmp(indexSalt, salt, 8) == 0;
}

void EncryptedWal::rememberFrame(sqlite3_int64 frame, const unsigned char *frameHeader, const ChainPoint &point)
{
    m_chain = point;
    m_chain.frame = frame;
    m_chain.epoch = m_file.m_database->m_writeLockEpoch;
    std::memcpy(m_chain.salt, frameHeader + 8, 8);
}

bool EncryptedWal::holdsRecoveryLock() const
{
    // SQLite's shared-memory lock 2 is held exclusively only while a connection
    // rebuilds the log's index, and then every other lock is held as well.
    constexpr unsigned recoveryLock = 1u << 2;
    return (m_file.m_database->m_exclusiveShmLocks & recoveryLock) != 0;
}

int EncryptedWal::readFrame(sqlite3_int64 frame, unsigned char *out)
{
    if (!m_file.m_codec->hasKey()) {
        std::memset(out, 0, frameSize);
        return m_file.refuseWithoutKey("read");
    }
    if (const int rc = m_file.settleSalt(); rc != SQLITE_OK)
        return rc;
    // SQLite reads whole frames to rebuild the log's index after a crash, checking
    // each frame's checksum against the chain it computed over what it read, and to
    // recompute checksums after rewriting a frame inside a transaction.
    unsigned char *raw = m_file.m_work.get() + 3 * frameSize;
    const int rc = m_file.rawRead(raw, frameSize, frameOffset(frame));
    std::memcpy(out, raw, frameHeaderSize);
    std::memset(out + frameHeaderSize, 0, pageSize);
    if (rc != SQLITE_OK)
        return rc;
    m_rawFrame = frame;
    m_rawFrameStamp = m_file.m_database->m_databaseCalls;
    const std::uint32_t pageNumber = bigEndian32(raw);
    const unsigned char *salt = raw + 8;
    ChainPoint before;
    if (const int chainRc = checksumBefore(frame, salt, before); chainRc != SQLITE_OK)
        return chainRc;
    if (pageNumber == 0 || std::memcmp(salt, m_header + 16, 8) != 0) {
        m_chain.frame = -1;
        return SQLITE_OK; // another generation: SQLite rejects it by its salt
    }

    unsigned char *page = out + frameHeaderSize;
    std::memcpy(page, raw + frameHeaderSize, pageSize);
    const bool authentic = m_file.m_codec->decryptPage(pageNumber, page);
    const unsigned char *stored = raw + 16;
    auto chains = [&](const unsigned char *from, const unsigned char *content) {
        WalChecksum checksum(before.bigEndian, from);
        checksum.addFrame(raw, content, pageSize);
        return checksum.matches(stored);
    };
    // The log's own form: the checksum continues the one stored in the frame before
    // over the encrypted page. Frames appended to an older log continued its
    // plaintext chain, which is the chain SQLite itself sees.
    bool valid = chains(before.stored, raw + frameHeaderSize)
        || (before.plainKnown && chains(before.plain, raw + frameHeaderSize));
    if (valid && !authentic) {
        // A frame that belongs to this log yet fails authentication was written
        // with another key or for another database, or forged.
        std::memset(page, 0, pageSize);
        m_chain.frame = -1;
        sqlite3_log(SQLITE_IOERR_DATA, "encrypted WAL: frame %lld (page %u) failed authentication", frame + 1,
                    pageNumber);
        return SQLITE_IOERR_DATA;
    }
    // Logs of earlier builds chained their checksums over the plaintext.
    if (!valid)
        valid = authentic && before.plainKnown && chains(before.plain, page);
    if (!valid) {
        // A frame whose checksum does not continue the chain ends the log, as
        // SQLite ends it: a write cut short by a crash, or a changed byte.
        std::memset(page, 0, pageSize);
        m_chain.frame = -1;
        for (int i = 8; i < 16; ++i)
            out[i] = static_cast<unsigned char>(m_header[8 + i] ^ 0xff); // a salt that cannot match
        return SQLITE_OK;
    }

    ChainPoint point;
    point.bigEndian = before.bigEndian;
    std::memcpy(point.stored, stored, 8);
    std::memcpy(point.onDisk, stored, 8);
    // What SQLite checks: its own chain over the plaintext, continued from what it
    // was shown for the frame before.
    WalChecksum plain(before.bigEndian, before.plainKnown ? before.plain : stored);
    plain.addFrame(raw, page, pageSize);
    plain.store(point.plain);
    point.plainKnown = before.plainKnown;
    if (before.plainKnown)
        plain.store(out + 16);

    // While the log's index is rebuilt nobody else reads or writes the log: frames of
    // an older log get their checksum in this form, so that the whole log is.
    WalChecksum sealed(before.bigEndian, before.onDisk);
    sealed.addFrame(raw, raw + frameHeaderSize, pageSize);
    if (!sealed.matches(stored) && holdsRecoveryLock()) {
        unsigned char checksum[8];
        sealed.store(checksum);
        if (m_file.rawWrite(checksum, 8, frameOffset(frame) + 16) == SQLITE_OK)
            std::memcpy(point.onDisk, checksum, 8);
    }
    rememberFrame(frame, raw, point);
    return SQLITE_OK;
}

int EncryptedWal::sealFrame(sqlite3_int64 frame, unsigned char *frameHeader, const unsigned char *cipher)
{
    ChainPoint before;
    if (const int rc = checksumBefore(frame, frameHeader + 8, before); rc != SQLITE_OK)
        return rc;
    WalChecksum checksum(before.bigEndian, before.onDisk);
    checksum.addFrame(frameHeader, cipher, pageSize);
    checksum.store(frameHeader + 16);
    ChainPoint point;
    point.bigEndian = before.bigEndian;
    std::memcpy(point.onDisk, frameHeader + 16, 8);
    std::memcpy(point.stored, frameHeader + 16, 8);
    rememberFrame(frame, frameHeader, point);
    return SQLITE_OK;
}

int EncryptedWal::flush()
{
    const int rc = writeHeldFrames();
    const int headerRc = flushFrameHeader();
    return rc != SQLITE_OK ? rc : headerRc;
}

int EncryptedWal::flushFrameHeader()
{
    if (m_pendingFrame < 0)
        return SQLITE_OK;
    // Its checksum continues the chain of the frames before it.
    int rc = writeHeldFrames();
    // A frame header whose page never came (its write failed): whatever lies where
    // the page belongs must not pass for it, so the frame gets a checksum that
    // cannot continue the chain, and the log ends before it.
    const sqlite3_int64 frame = m_pendingFrame;
    m_pendingFrame = -1;
    unsigned char *cipher = m_file.m_work.get() + frameSize;
    if (rc == SQLITE_OK)
        rc = m_file.rawRead(cipher, pageSize, frameOffset(frame) + frameHeaderSize);
    if (rc == SQLITE_IOERR_SHORT_READ)
        rc = SQLITE_OK;
    if (rc == SQLITE_OK)
        rc = sealFrame(frame, m_pendingHeader, cipher);
    m_chain.frame = -1;
    for (int i = 16; i < 24; ++i)
        m_pendingHeader[i] = static_cast<unsigned char>(~m_pendingHeader[i]);
    if (rc == SQLITE_OK)
        rc = m_file.rawWrite(m_pendingHeader, int(frameHeaderSize), frameOffset(frame));
    return rc;
}

int EncryptedWal::writeFrameHeader(sqlite3_int64 frame, const unsigned char *frameHeader, sqlite3_int64 justRead)
{
    // Only the next frame of those held back joins them.
    const bool joinsHeld = m_heldCount == 0 || (frame == heldEnd() && justRead != frame);
    if (const int rc = joinsHeld ? flushFrameHeader() : flush(); rc != SQLITE_OK)
        return rc;
    if (justRead == frame) {
        // SQLite read this whole frame and now rewrites its checksum: the page it
        // read is on disk as it was.
        unsigned char header[frameHeaderSize];
        std::memcpy(header, frameHeader, frameHeaderSize);
        const unsigned char *raw = m_file.m_work.get() + 3 * frameSize;
        if (const int rc = sealFrame(frame, header, raw + frameHeaderSize); rc != SQLITE_OK)
            return rc;
        const int rc = m_file.rawWrite(header, int(frameHeaderSize), frameOffset(frame));
        m_chain.committedHere = rc == SQLITE_OK && bigEndian32(header + 4) != 0;
        return rc;
    }
    // A new frame: its page comes next, and both are written together.
    m_pendingFrame = frame;
    std::memcpy(m_pendingHeader, frameHeader, frameHeaderSize);
    return SQLITE_OK;
}

int EncryptedWal::writePage(sqlite3_int64 frame, const unsigned char *plain, int within, int amount)
{
    if (!m_file.m_codec->hasKey())
        return m_file.refuseWithoutKey("write");
    int rc = m_file.settleSalt();
    if (rc != SQLITE_OK)
        return rc;
    if (m_pendingFrame == frame && within == 0 && amount == pageSize)
        return holdFrame(frame, plain);
    if (rc = writeHeldFrames(); rc != SQLITE_OK)
        return rc;
    // Header and page go out as one write.
    unsigned char *out = m_file.m_work.get() + frameSize;
    if (m_pendingFrame == frame) {
        std::memcpy(out, m_pendingHeader, frameHeaderSize);
        m_pendingFrame = -1;
    } else {
        // A page rewritten inside its transaction, under the header it has.
        if (rc = flushFrameHeader(); rc != SQLITE_OK)
            return rc;
        rc = m_file.rawRead(out, int(frameHeaderSize), frameOffset(frame));
        if (rc != SQLITE_OK)
            return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_WRITE : rc;
    }
    const std::uint32_t pageNumber = bigEndian32(out);
    if (amount != pageSize) {
        // SQLite splits a frame at a sync point when the device does not promise
        // power-safe overwrites; keep what the earlier part put there.
        unsigned char *page = m_file.m_work.get();
        rc = m_file.rawRead(page, pageSize, frameOffset(frame) + frameHeaderSize);
        if (rc != SQLITE_OK || !m_file.m_codec->decryptPage(pageNumber, page))
            std::memset(page, 0, pageSize);
        std::memcpy(page + within, plain, size_t(amount));
        plain = page;
    }
    unsigned char *cipher = out + frameHeaderSize;
    if (!m_file.m_codec->encryptPage(pageNumber, plain, cipher))
        return SQLITE_IOERR_WRITE;
    if (rc = sealFrame(frame, out, cipher); rc != SQLITE_OK)
        return rc;
    rc = m_file.rawWrite(out, int(frameSize), frameOffset(frame));
    m_chain.committedHere = rc == SQLITE_OK && bigEndian32(out + 4) != 0;
    return rc;
}

int EncryptedWal::holdFrame(sqlite3_int64 frame, const unsigned char *plain)
{
    if (m_heldCount > 0 && (frame != heldEnd() || m_heldCount == mostHeldFrames)) {
        if (const int rc = writeHeldFrames(); rc != SQLITE_OK)
            return rc;
    }
    if (!m_held) {
        m_held.reset(new (std::nothrow) unsigned char[size_t(mostHeldFrames) * frameSize]);
        if (!m_held)
            return SQLITE_IOERR_NOMEM;
    }
    if (m_heldCount == 0)
        m_heldFirst = frame;
    unsigned char *slot = m_held.get() + sqlite3_int64(m_heldCount) * frameSize;
    std::memcpy(slot, m_pendingHeader, frameHeaderSize);
    m_pendingFrame = -1;
    if (!m_file.m_codec->encryptPage(bigEndian32(slot), plain, slot + frameHeaderSize))
        return SQLITE_IOERR_WRITE;
    ++m_heldCount;
    // SQLite makes the transaction visible to others as soon as its commit frame
    // is written: by then every frame must be on disk.
    return bigEndian32(slot + 4) != 0 ? writeHeldFrames() : SQLITE_OK;
}

int EncryptedWal::writeHeldFrames()
{
    if (m_heldCount == 0)
        return SQLITE_OK;
    const int count = m_heldCount;
    m_heldCount = 0;
    unsigned char *frames = m_held.get();
    int rc = SQLITE_OK;
    for (int i = 0; i < count && rc == SQLITE_OK; ++i) {
        unsigned char *frame = frames + sqlite3_int64(i) * frameSize;
        rc = sealFrame(m_heldFirst + i, frame, frame + frameHeaderSize);
    }
    if (rc == SQLITE_OK)
        rc = m_file.rawWrite(frames, int(count * frameSize), frameOffset(m_heldFirst));
    if (rc != SQLITE_OK) {
        m_chain.frame = -1; // what is on disk is not what the chain says
        return rc;
    }
    m_chain.committedHere = bigEndian32(frames + sqlite3_int64(count - 1) * frameSize + 4) != 0;
    return SQLITE_OK;
}

int EncryptedWal::write(const unsigned char *in, int amount, sqlite3_int64 offset)
{
    // Only a frame read just now, with no call on the database in between, is the
    // frame whose checksum SQLite rewrites.
    const sqlite3_int64 justRead = m_rawFrameStamp == m_file.m_database->m_databaseCalls ? m_rawFrame : -1;
    m_rawFrame = -1;
    if (offset >= headerSize) {
        const sqlite3_int64 frame = (offset - headerSize) / frameSize;
        const sqlite3_int64 within = (offset - headerSize) % frameSize;
        if (within == 0 && amount == frameHeaderSize)
            return writeFrameHeader(frame, in, justRead);
        if (within == frameHeaderSize && amount == pageSize)
            return writePage(frame, in, 0, pageSize);
    }
    for (sqlite3_int64 position = offset, end = offset + amount; position < end;) {
        const unsigned char *source = in + (position - offset);
        int count;
        int rc;
        if (position < headerSize) {
            count = int(std::min(headerSize - position, end - position));
            rc = flush();
            if (rc == SQLITE_OK)
                rc = m_file.rawWrite(source, count, position);
            // A new header starts a new chain; keep it when it is whole.
            m_headerKnown = rc == SQLITE_OK && position == 0 && count == headerSize;
            if (m_headerKnown)
                std::memcpy(m_header, source, headerSize);
        } else {
            const sqlite3_int64 frame = (position - headerSize) / frameSize;
            const sqlite3_int64 within = (position - headerSize) % frameSize;
            if (within < frameHeaderSize) {
                // Part of a frame header (a write split at a sync point): merge it
                // into the header as it stands.
                count = int(std::min(frameHeaderSize - within, end - position));
                unsigned char header[frameHeaderSize];
                if (m_pendingFrame == frame) {
                    std::memcpy(header, m_pendingHeader, frameHeaderSize);
                    rc = SQLITE_OK;
                } else {
                    rc = flush();
                    if (rc == SQLITE_OK)
                        rc = m_file.rawRead(header, int(frameHeaderSize), frameOffset(frame));
                    if (rc == SQLITE_IOERR_SHORT_READ) {
                        std::memset(header, 0, sizeof header);
                        rc = SQLITE_OK;
                    }
                }
                std::memcpy(header + within, source, size_t(count));
                if (rc == SQLITE_OK)
                    rc = writeFrameHeader(frame, header, -1);
            } else {
                count = int(std::min(frameSize - within, end - position));
                rc = writePage(frame, source, int(within - frameHeaderSize), count);
            }
        }
        if (rc != SQLITE_OK)
            return rc;
        position += count;
    }
    return SQLITE_OK;
}
