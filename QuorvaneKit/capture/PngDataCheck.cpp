/*
 * Decides whether a PNG byte string holds all its pixel rows, without building an image. The chunk
 * loop checks lengths, and the checksums of the chunks it uses, turns the header into expected row
 * sizes, and sends IDAT data through one Inflater into a RowWalker that counts the bytes off. The
 * header must come first because the rows cannot be measured without it. Inflater and walker keep
 * their state between chunks, since a row may straddle two of them. The answer is yes as soon as
 * the walker has passed its last row.
 */
#include "capture/PngDataCheck.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

namespace {

constexpr std::array<unsigned char, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr int lastFilter = 4;

// The caller must have four bytes left at `at`; they need no alignment, as chunks start at any
// offset.
quint32 bigEndian(const char *at)
{
    return qFromBigEndian<quint32>(at);
}

// Bits per pixel of a colour type and bit depth the format allows; 0 for any other.
int bitsPerPixel(int colourType, int depth)
{
    const auto allowed = [depth](std::initializer_list<int> depths) {
        return std::find(depths.begin(), depths.end(), depth) != depths.end();
    };
    // The factor is the number of samples per pixel, so type 6 at depth 8 gives 4 * 8 = 32. Types
    // 0 and 3 store one sample, a grey value or a palette index.
    switch (colourType) {
    case 0:
        return allowed({1, 2, 4, 8, 16}) ? depth : 0;
    case 2:
        return allowed({8, 16}) ? 3 * depth : 0;
    case 3:
        return allowed({1, 2, 4, 8}) ? depth : 0;
    case 4:
        return allowed({8, 16}) ? 2 * depth : 0;
    case 6:
        return allowed({8, 16}) ? 4 * depth : 0;
    default:
        return 0;
    }
}

// The rows the inflated data holds: per pass (one, or Adam7's seven), their count and
// their length in bytes without the filter byte.
struct Rows
{
    std::vector<std::pair<qint64, qint64>> passes;

    // Whether the rows with their filter bytes take at most `limit` bytes.
    bool fitIn(qint64 limit) const
    {
        // Divides rather than multiplies, because 2^31 rows of 2^34 bytes would overflow qint64.
        // With a limit of 100, ten rows of 9 bytes need 10 each, which is not more than 100 / 10,
        // and leave 0. The count must not be zero here.
        qint64 left = limit;
        for (const auto &[count, length] : passes) {
            if (length + 1 > left / count)
                return false;
            left -= count * (length + 1);
        }
        return true;
    }
};

Rows rowsOf(qint64 width, qint64 height, int bits, bool interlaced)
{
    // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2.
    const auto rowBytes = [bits](qint64 pixels) { return (pixels * bits + 7) / 8; };
    Rows rows;
    if (!interlaced) {
        rows.passes.emplace_back(height, rowBytes(width));
        return rows;
    }
    // Adam7: the first column and row of each pass, and their steps.
    constexpr std::array<std::array<int, 4>, 7> adam7{{
        {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
    }};
    for (const auto &[x0, y0, dx, dy] : adam7) {
        // Rounds up the number of steps: at width 5 the sixth pass, from column 1 in steps of 2,
        // has (5 - 1 + 1) / 2 = 2 columns. A width of 3 does not reach the second pass's column 4,
        // so that pass is empty.
        const qint64 passWidth = width > x0 ? (width - x0 + dx - 1) / dx : 0;
        const qint64 passHeight = height > y0 ? (height - y0 + dy - 1) / dy : 0;
        // An empty pass has no filter bytes in the data, and its zero count would break the
        // division in fitIn and the countdown in nextRow.
        if (passWidth > 0 && passHeight > 0)
            rows.passes.emplace_back(passHeight, rowBytes(passWidth));
    }
    return rows;
}

// Walks the inflated bytes row by row, checking each row's filter byte.
class RowWalker
{
public:
    explicit RowWalker(Rows rows) : m_rows(std::move(rows)) { startPass(); }

    bool done() const { return m_pass >= m_rows.passes.size(); }

    // False at a filter byte the format does not know.
    bool take(const unsigned char *bytes, qint64 size)
    {
        qint64 at = 0;
        while (at < size && !done()) {
            if (m_leftInRow < 0) { // at a row's filter byte
                if (bytes[at] > lastFilter)
                    return false;
                ++at;
                m_leftInRow = m_rows.passes[m_pass].second;
            }
            // A row may end in a later buffer; m_leftInRow carries the rest over to the next call.
            const qint64 step = std::min(m_leftInRow, size - at);
            at += step;
            m_leftInRow -= step;
            if (m_leftInRow == 0)
                nextRow();
        }
        return true;
    }

private:
    void startPass()
    {
        m_rowsLeft = done() ? 0 : m_rows.passes[m_pass].first;
        m_leftInRow = -1;
    }
    void nextRow()
    {
        m_leftInRow = -1;
        if (--m_rowsLeft == 0) {
            ++m_pass;
            startPass();
        }
    }

    Rows m_rows;
    std::size_t m_pass = 0;
    qint64 m_rowsLeft = 0;
    // Data bytes still missing from the current row; -1 means that its filter byte is due.
    qint64 m_leftInRow = -1;
};

class Inflater
{
public:
    Inflater() { m_ok = inflateInit(&m_stream) == Z_OK; }
    ~Inflater()
    {
        if (m_ok)
            inflateEnd(&m_stream);
    }
    // The zlib state has one owner; a copy would end it a second time.
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Feeds one chunk of compressed rows to the walker; false when they do not inflate
    // or do not walk.
    bool feed(const char *data, qint64 size, RowWalker &walker)
    {
        if (!m_ok)
            return false;
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_stream.avail_in = uInt(size);
        while (m_stream.avail_in > 0 && !walker.done()) {
            m_stream.next_out = m_buffer.data();
            m_stream.avail_out = uInt(m_buffer.size());
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
                return false;
            const qint64 produced = qint64(m_buffer.size()) - m_stream.avail_out;
            if (!walker.take(m_buffer.data(), produced))
                return false;
            // Z_BUF_ERROR means that zlib could make no progress. With no output either, it needs
            // the next chunk, and looping on would not help.
            if (status == Z_STREAM_END || (status == Z_BUF_ERROR && produced == 0))
                break;
        }
        return true;
    }

private:
    z_stream m_stream{};
    bool m_ok = false;
    std::array<unsigned char, 64 * 1024> m_buffer{};
};

} // namespace

bool PngDataCheck::isWhole(const QByteArray &png, qint64 maxRowBytes)
{
    const qint64 size = png.size();
    if (size < qint64(signature.size()) || !std::equal(signature.begin(), signature.end(), png.constData(),
                                                        [](unsigned char a, char b) { return a == (unsigned char)b; }))
        return false;

    std::optional<RowWalker> walker;
    Inflater inflater;
    bool indexed = false;
    bool palette = false;
    qint64 at = signature.size();
    while (true) {
        if (size - at < 12)
            return false;
        const char *chunk = png.constData() + at;
        const quint32 length = bigEndian(chunk);
        // Compares against what is left instead of adding to `at`, leaving 12 bytes for the
        // length, type and checksum fields.
        if (length > 0x7fffffffu || qint64(length) > size - at - 12)
            return false;
        const QByteArray type(chunk + 4, 4);
        const char *data = chunk + 8;
        const bool critical = type == "IHDR" || type == "PLTE" || type == "IDAT";
        if (critical) {
            // The checksum covers type and data but not the length field, hence the start at chunk
            // + 4 and the length + 4 bytes.
            const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(chunk + 4), length + 4);
            if (quint32(crc) != bigEndian(data + length))
                return false;
        }
        at += 12 + qint64(length);

        // An empty walker doubles as the sign that no header has been read yet.
        if (!walker) {
            // The header comes first.
            if (type != "IHDR" || length != 13)
                return false;
            const qint64 width = bigEndian(data);
            const qint64 height = bigEndian(data + 4);
            const int bits = bitsPerPixel(uchar(data[9]), uchar(data[8]));
            const int interlace = uchar(data[12]);
            if (width < 1 || height < 1 || width > 0x7fffffff || height > 0x7fffffff || bits == 0
                || data[10] != 0 || data[11] != 0 || interlace > 1)
                return false;
            Rows rows = rowsOf(width, height, bits, interlace == 1);
            if (!rows.fitIn(maxRowBytes))
                return false;
            indexed = uchar(data[9]) == 3;
            walker.emplace(std::move(rows));
            continue;
        }
        if (type == "PLTE")
            palette = true;
        else if (type == "IDAT") {
            if (indexed && !palette)
                return false;
            if (!inflater.feed(data, length, *walker))
                return false;
            if (walker->done())
                return true;
        } else if (type == "IEND") {
            return false; // the rows ended early
        }
    }
}
