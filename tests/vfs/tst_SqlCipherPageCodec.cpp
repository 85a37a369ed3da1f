/*
 * Exercises a page codec that encrypts and authenticates single database pages, by writing pages
 * with one codec and reading them back with the same one, a clone or a differently keyed one.
 * Deterministic keys, salts and page contents come from small helpers, so an expected plaintext
 * can be built again instead of being kept. Failures are provoked by flipping one bit, changing
 * the page number or changing the key. Other tests cover a stored fixture file, how a codec takes
 * over or keeps a salt, the parsing of raw key text and the memory of images written to the log. A
 * codec needs setKey() before it handles pages, and decryption works in place on the caller's
 * buffer.
 */
#include "TestFixtures.h"

#include "storage/vfs/SqlCipherPageCodec.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <cstring>

namespace {

constexpr int pageSize = SqlCipherPageCodec::pageSize;
// The page ends with the reserved area: the IV comes first and the HMAC follows it. With 4096-byte
// pages, 80 reserved bytes and a 16-byte IV, the IV starts at 4016 and the HMAC at 4032.
constexpr int ivOffset = pageSize - SqlCipherPageCodec::reserveSize;
constexpr int hmacOffset = ivOffset + SqlCipherPageCodec::ivSize;
// The explicit length keeps the zero byte that ends the magic; without it QByteArray would stop
// there and hold 15 bytes.
const QByteArray sqliteMagic("SQLite format 3\0", 16);

// Fills the key with consecutive bytes, so keyFrom(0) is 00, 01, 02 and so on, the key that both
// the fixture and the hex text in parsesOnlyRawKeys_data() rely on.
SqlCipherPageCodec::Key keyFrom(quint8 first)
{
    SqlCipherPageCodec::Key key;
    for (int i = 0; i < SqlCipherPageCodec::keySize; ++i)
        key[i] = quint8(first + i);
    return key;
}

// The factor 7 spreads the starting bytes: saltFrom(1) starts at 7, saltFrom(5) at 35 and
// saltFrom(9) at 63.
SqlCipherPageCodec::Salt saltFrom(quint8 first)
{
    SqlCipherPageCodec::Salt salt;
    for (int i = 0; i < SqlCipherPageCodec::saltSize; ++i)
        salt[i] = quint8(first * 7 + i);
    return salt;
}

// A plaintext page as SQLite holds it: page 1 starts with the magic and the
// reserved area is zero.
QByteArray plainPage(quint32 pageNumber)
{
    QByteArray page(pageSize, '\0');
    // Seeding with the page number makes repeated calls return the same bytes, so tests can
    // compare against a fresh plainPage(2) after decryption.
    QRandomGenerator generator(pageNumber);
    for (int i = 0; i < ivOffset; ++i)
        page[i] = char(generator.bounded(256));
    if (pageNumber == 1) {
        page.replace(0, 16, sqliteMagic);
        // Bytes 16 and 17 are the big-endian page size of the SQLite header, 0x1000 or 4096, and
        // byte 20 is the number of reserved bytes per page.
        page[16] = 0x10;
        page[17] = 0;
        page[20] = char(SqlCipherPageCodec::reserveSize);
    }
    return page;
}

// Returns the stored form in a new buffer and leaves the plaintext alone; an empty array means
// that the codec refused.
QByteArray encrypted(SqlCipherPageCodec &codec, quint32 pageNumber, const QByteArray &plain)
{
    QByteArray out(pageSize, '\0');
    if (!codec.encryptPage(pageNumber, reinterpret_cast<const unsigned char *>(plain.constData()),
                           reinterpret_cast<unsigned char *>(out.data())))
        return {};
    return out;
}

// Replaces the contents of the page with the plaintext on success. The non-const data() detaches
// first, so other QByteArrays sharing the bytes keep the stored form.
bool decrypts(SqlCipherPageCodec &codec, quint32 pageNumber, QByteArray &page)
{
    return codec.decryptPage(pageNumber, reinterpret_cast<unsigned char *>(page.data()));
}

} // namespace

class tst_SqlCipherPageCodec : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void everyWriteHasItsOwnIv();
    void changedPagesFailAuthentication_data();
    void changedPagesFailAuthentication();
    void readsSqlCipherFixture();
    void adoptsTheSaltOfAnAuthenticFirstPage();
    void keepsItsSaltWhenTheFirstPageIsForged();
    void parsesOnlyRawKeys_data();
    void parsesOnlyRawKeys();
    void checkpointCopiesOnlyTheSameWalImage();
    void cloneDecryptsWhatTheOriginalWrites();
};

void tst_SqlCipherPageCodec::roundTrip_data()
{
    // The values streamed into a row must have exactly the column's type, hence the unsigned
    // literals below.
    QTest::addColumn<quint32>("pageNumber");
    QTest::newRow("page 1 (salt in front)") << 1u;
    QTest::newRow("page 2") << 2u;
    QTest::newRow("page number above 16 bits") << 70000u;
}

void tst_SqlCipherPageCodec::roundTrip()
{
    QFETCH(quint32, pageNumber);
    SqlCipherPageCodec codec;
    QVERIFY(codec.setKey(keyFrom(1), saltFrom(1)));
    const QByteArray plain = plainPage(pageNumber);
    QByteArray page = encrypted(codec, pageNumber, plain);
    QCOMPARE(page.size(), pageSize);
    QVERIFY(page != plain);
    if (pageNumber == 1) {
        // Page 1 carries the salt in clear where the plaintext has the magic, so decryption has to
        // put the magic back for the comparison with the plaintext to hold.
        const auto salt = saltFrom(1);
        QCOMPARE(page.left(16), QByteArray(reinterpret_cast<const char *>(salt.data()), 16));
    }
    const QByteArray stored = page;
    QVERIFY(decrypts(codec, pageNumber, page));
    QCOMPARE(page, plain);

    // From the stored image to another buffer, which leaves the image as it was.
    QByteArray out(pageSize, '\0');
    const auto *image = reinterpret_cast<const unsigned char *>(stored.constData());
    QVERIFY(codec.decryptPage(pageNumber, image, reinterpret_cast<unsigned char *>(out.data())));
    QCOMPARE(out, plain);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(image), pageSize), stored);
    // An image known to be authentic is only decrypted; never page 1, whose salt
    // must be checked.
    out.fill('\0');
    QCOMPARE(codec.decryptAuthenticPage(pageNumber, image, reinterpret_cast<unsigned char *>(out.data())),
             pageNumber != 1);
    if (pageNumber != 1)
        QCOMPARE(out, plain);
}

void tst_SqlCipherPageCodec::everyWriteHasItsOwnIv()
{
    SqlCipherPageCodec codec;
    QVERIFY(codec.setKey(keyFrom(1), saltFrom(1)));
    const QByteArray plain = plainPage(5);
    // Same codec, page number and plaintext twice, so a difference between the two results can
    // only come from the IV.
    QByteArray first = encrypted(codec, 5, plain);
    QByteArray second = encrypted(codec, 5, plain);
    QVERIFY(first.mid(ivOffset, 16) != second.mid(ivOffset, 16));
    QVERIFY(first.left(ivOffset) != second.left(ivOffset));
    QVERIFY(decrypts(codec, 5, first));
    QVERIFY(decrypts(codec, 5, second));
    // Equal over the whole page only because decryption also zeroes the reserved area, where the
    // two IVs and HMACs differed.
    QCOMPARE(first, second);
}

void tst_SqlCipherPageCodec::changedPagesFailAuthentication_data()
{
    QTest::addColumn<quint32>("pageNumber");
    QTest::addColumn<int>("flipAt");      // -1: no byte changed
    QTest::addColumn<quint32>("readAs");  // page number given when reading
    QTest::addColumn<quint8>("readKey");  // first byte of the reading key

    QTest::newRow("ciphertext") << 3u << 100 << 3u << quint8(1);
    QTest::newRow("last ciphertext byte") << 3u << ivOffset - 1 << 3u << quint8(1);
    QTest::newRow("iv") << 3u << ivOffset + 3 << 3u << quint8(1);
    // Offset 63 is the last byte of the 64-byte HMAC and so the last byte of the page, which shows
    // that the whole HMAC is compared.
    QTest::newRow("hmac") << 3u << hmacOffset + 63 << 3u << quint8(1);
    QTest::newRow("salt of page 1") << 1u << 5 << 1u << quint8(1);
    // The bytes are intact here; reading fails because the page number is part of what is
    // authenticated.
    QTest::newRow("page moved to another number") << 3u << -1 << 4u << quint8(1);
    QTest::newRow("other key") << 3u << -1 << 3u << quint8(2);
}

void tst_SqlCipherPageCodec::changedPagesFailAuthentication()
{
    QFETCH(quint32, pageNumber);
    QFETCH(int, flipAt);
    QFETCH(quint32, readAs);
    QFETCH(quint8, readKey);
    SqlCipherPageCodec writer;
    QVERIFY(writer.setKey(keyFrom(1), saltFrom(1)));
    QByteArray page = encrypted(writer, pageNumber, plainPage(pageNumber));
    if (flipAt >= 0)
        page[flipAt] = char(page[flipAt] ^ 0x01);
    SqlCipherPageCodec reader;
    // The salt is the writer's in every row, so in the "other key" row the key is the only
    // difference.
    QVERIFY(reader.setKey(keyFrom(readKey), saltFrom(1)));
    QVERIFY(!decrypts(reader, readAs, page));
}

void tst_SqlCipherPageCodec::readsSqlCipherFixture()
{
    const QString name = QStringLiteral("sqlcipher4-rawkey.db");
    QUORVANE_REQUIRE_FIXTURE(name);
    QFile file(fixturePath(name));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size() % pageSize, 0);

    // The salt must be taken from the file before a codec can be keyed, as the first 16 bytes of
    // page 1 are not encrypted.
    SqlCipherPageCodec::Salt salt;
    std::memcpy(salt.data(), bytes.constData(), salt.size());
    const SqlCipherPageCodec::Key key = keyFrom(0);
    QVERIFY(SqlCipherPageCodec::isFirstPageOf(reinterpret_cast<const unsigned char *>(bytes.constData()), key));
    QVERIFY(!SqlCipherPageCodec::isFirstPageOf(reinterpret_cast<const unsigned char *>(bytes.constData()), keyFrom(1)));

    SqlCipherPageCodec codec;
    QVERIFY(codec.setKey(key, salt));
    // Page numbers start at 1 while offsets start at 0, so page 2 is read from byte 4096.
    for (quint32 number = 1; number <= quint32(bytes.size() / pageSize); ++number) {
        QByteArray page = bytes.mid((number - 1) * pageSize, pageSize);
        QVERIFY2(decrypts(codec, number, page), qPrintable(QStringLiteral("page %1").arg(number)));
        if (number == 1) {
            QCOMPARE(page.left(16), sqliteMagic);
            QCOMPARE(quint8(page[16]), quint8(0x10));
            QCOMPARE(quint8(page[20]), quint8(80));
        }
    }
    // Genuine bytes of page 2 presented as page 3 must be refused, so the fixture needs at least
    // two pages.
    QByteArray second = bytes.mid(pageSize, pageSize);
    QVERIFY(!decrypts(codec, 3, second));
}

void tst_SqlCipherPageCodec::adoptsTheSaltOfAnAuthenticFirstPage()
{
    // A connection that was keyed while the file was still empty picked its own
    // salt; the connection that created the file wins.
    SqlCipherPageCodec creator;
    QVERIFY(creator.setKey(keyFrom(1), saltFrom(1)));
    QByteArray first = encrypted(creator, 1, plainPage(1));
    QByteArray second = encrypted(creator, 2, plainPage(2));

    SqlCipherPageCodec late;
    // The third argument marks the salt as provisional, which lets an authentic page 1 replace it.
    QVERIFY(late.setKey(keyFrom(1), saltFrom(9), true));
    // This failed attempt must leave the buffer untouched, since the same bytes are decrypted
    // again once page 1 has supplied the right salt.
    QVERIFY(!decrypts(late, 2, second));
    QVERIFY(decrypts(late, 1, first));
    QCOMPARE(late.salt(), saltFrom(1));
    QVERIFY(!late.saltIsProvisional());
    QVERIFY(decrypts(late, 2, second));
    QCOMPARE(second, plainPage(2));

    // Once settled, the first page of another file under the same key is refused.
    SqlCipherPageCodec other;
    QVERIFY(other.setKey(keyFrom(1), saltFrom(5)));
    QByteArray otherFirst = encrypted(other, 1, plainPage(1));
    // The page is authentic under its own salt and the shared key; it is refused because the salt
    // of this codec is no longer provisional.
    QVERIFY(!decrypts(late, 1, otherFirst));
    QCOMPARE(late.salt(), saltFrom(1));
}

void tst_SqlCipherPageCodec::keepsItsSaltWhenTheFirstPageIsForged()
{
    SqlCipherPageCodec codec;
    QVERIFY(codec.setKey(keyFrom(1), saltFrom(1)));
    const QByteArray second = encrypted(codec, 2, plainPage(2));
    QByteArray forged = encrypted(codec, 1, plainPage(1));
    forged[0] = char(forged[0] ^ 0x40); // another salt, same MAC
    QVERIFY(!decrypts(codec, 1, forged));
    QCOMPARE(codec.salt(), saltFrom(1));
    QByteArray copy = second;
    // Reading page 2 again proves that the derived keys survived the forgery, not just the value
    // salt() reports.
    QVERIFY(decrypts(codec, 2, copy));
}

void tst_SqlCipherPageCodec::parsesOnlyRawKeys_data()
{
    const QByteArray hex = QByteArray("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("raw key") << "x'" + hex + "'" << true;
    QTest::newRow("upper case") << "X'" + hex.toUpper() + "'" << true;
    QTest::newRow("passphrase") << QByteArray("correct horse battery staple") << false;
    // 96 digits, the 64 of the key and 32 for a 16-byte salt; only the key alone is accepted.
    QTest::newRow("key with salt") << "x'" + hex + hex.left(32) + "'" << false;
    QTest::newRow("31 bytes") << "x'" + hex.left(62) + "'" << false;
    // The two bad characters keep the length at 64, so this row fails on the digits and not on the
    // count.
    QTest::newRow("not hex") << "x'" + hex.left(62) + "zz'" << false;
    QTest::newRow("no quotes") << "x" + hex << false;
    // A space stands in for the quote, again to keep the total length right.
    QTest::newRow("no closing quote") << "x'" + hex + " " << false;
    QTest::newRow("empty") << QByteArray("") << false;
}

void tst_SqlCipherPageCodec::parsesOnlyRawKeys()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    SqlCipherPageCodec::Key key{};
    QCOMPARE(SqlCipherPageCodec::parseRawKey(text.constData(), key), accepted);
    if (accepted)
        QCOMPARE(key, keyFrom(0));
}

void tst_SqlCipherPageCodec::checkpointCopiesOnlyTheSameWalImage()
{
    SqlCipherPageCodec codec;
    QVERIFY(codec.setKey(keyFrom(1), saltFrom(1)));
    const QByteArray plain = plainPage(7);
    const QByteArray image = encrypted(codec, 7, plain);
    const auto *bytes = reinterpret_cast<const unsigned char *>(image.constData());
    QByteArray changed = image;
    // Byte 3000 lies in the ciphertext, so IV and HMAC still equal those of the remembered image;
    // a match must therefore depend on more than the reserved area.
    changed[3000] = char(changed[3000] ^ 1);
    const auto *changedBytes = reinterpret_cast<const unsigned char *>(changed.constData());

    codec.rememberWalImage(7, bytes);
    QVERIFY(codec.isWalImage(7, bytes));
    QVERIFY(!codec.isWalImage(8, bytes));
    QVERIFY(!codec.isWalImage(7, changedBytes));
    QVERIFY(!codec.isWalImage(7, reinterpret_cast<const unsigned char *>(plain.constData())));
    // Dropping the key must also forget the remembered image, although its bytes and page number
    // still fit.
    codec.clearKey();
    QVERIFY(!codec.isWalImage(7, bytes));
}

void tst_SqlCipherPageCodec::cloneDecryptsWhatTheOriginalWrites()
{
    SqlCipherPageCodec codec;
    QVERIFY(codec.setKey(keyFrom(1), saltFrom(1)));
    const auto clone = codec.clone();
    QVERIFY(clone);
    // Equal generations tell that two codecs share the same keying; setting another key on the
    // original below must end that without touching the clone.
    QCOMPARE(clone->generation(), codec.generation());
    QByteArray page = encrypted(codec, 9, plainPage(9));
    QVERIFY(decrypts(*clone, 9, page));
    QCOMPARE(page, plainPage(9));
    QVERIFY(codec.setKey(keyFrom(2), saltFrom(1)));
    QVERIFY(clone->generation() != codec.generation());
}

// The tests need no application object. The moc output has to be included after the class because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_APPLESS_MAIN(tst_SqlCipherPageCodec)
#include "tst_SqlCipherPageCodec.moc"
