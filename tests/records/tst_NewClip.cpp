/*
 * Checks the bytes a clip's content hash is made from: kind, text, rich data and image path,
 * joined by single zero bytes and put through SHA-256. A data table pairs clips with hand-written
 * byte strings, which are hashed here separately and compared with contentHash(). The other tests
 * compare hashes of related clips, to show which differences count and which don't, and the last
 * covers the splitting of a digest into hex pairs.
 */
#include "records/ContentHash.h"
#include "records/NewClip.h"

#include <QCryptographicHash>
#include <QTest>

namespace {

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

NewClip textClip(const QString &text)
{
    NewClip clip;
    clip.kind = QStringLiteral("text");
    clip.text = text;
    return clip;
}

} // namespace

class tst_NewClip : public QObject
{
    Q_OBJECT

private slots:
    void hashesTheDocumentedBytes_data();
    void hashesTheDocumentedBytes();
    void absentAndEmptyPartsAreEqual();
    void separatorsKeepPartsApart();
    void onlyContentCounts();
    void overrideWins();
    void digestHexStrings();
};

// The stored hashes of existing histories depend on these exact bytes.
void tst_NewClip::hashesTheDocumentedBytes_data()
{
    QTest::addColumn<NewClip>("clip");
    QTest::addColumn<QByteArray>("bytes");

    // The hex is "text", 00, "abc", 00, 00: the two closing zeros stand before the empty rich data
    // and the empty image path.
    QTest::newRow("text abc") << textClip(QStringLiteral("abc")) << QByteArray::fromHex("74657874006162630000");

    NewClip full;
    full.kind = QStringLiteral("rtf");
    full.text = QStringLiteral("caf\u00e9");
    // The length is given because the data holds a zero byte; without it the array would end after
    // the first 6 of its 9 bytes.
    full.richBlob = QByteArray("{\\rtf1\0x}", 9);
    full.imagePath = QStringLiteral("images/1f.bin");
    // The expected length is summed part by part: kind 3, text 5 (the accented letter takes two
    // bytes in UTF-8), rich data 9, path 13, with a separator between neighbours.
    QTest::newRow("every part, UTF-8, zero byte in rich data")
        << full << QByteArray("rtf\0caf\xc3\xa9\0{\\rtf1\0x}\0images/1f.bin", 3 + 1 + 5 + 1 + 9 + 1 + 13);

    NewClip image;
    image.kind = QStringLiteral("image");
    image.imagePath = QStringLiteral("p");
    // All three separators stay although text and rich data are missing: 5 + 3 + 1 = 9 bytes.
    QTest::newRow("image without text") << image << QByteArray("image\0\0\0p", 9);
}

void tst_NewClip::hashesTheDocumentedBytes()
{
    QFETCH(NewClip, clip);
    QFETCH(QByteArray, bytes);
    const QString hash = clip.contentHash();
    QCOMPARE(hash, sha256Hex(bytes));
    QCOMPARE(hash.size(), 64);
}

void tst_NewClip::absentAndEmptyPartsAreEqual()
{
    NewClip absent;
    absent.kind = QStringLiteral("text");
    NewClip empty = absent;
    empty.text = QString();
    empty.richBlob = QByteArray();
    empty.imagePath = QString();
    QCOMPARE(empty.contentHash(), absent.contentHash());
}

void tst_NewClip::separatorsKeepPartsApart()
{
    // The same letter goes once into the text and once into the rich data. The inputs differ only
    // in where the zero bytes fall: "text", 0, "a", 0, 0 against "text", 0, 0, "a", 0.
    NewClip textA = textClip(QStringLiteral("a"));
    NewClip richA;
    richA.kind = QStringLiteral("text");
    richA.richBlob = QByteArray("a");
    QVERIFY(textA.contentHash() != richA.contentHash());

    // Joined without separators, "a" + "bc" and "ab" + "c" would both be "abc" and hash alike.
    NewClip shifted = textClip(QStringLiteral("bc"));
    shifted.kind = QStringLiteral("a");
    NewClip unshifted = textClip(QStringLiteral("c"));
    unshifted.kind = QStringLiteral("ab");
    QVERIFY(shifted.contentHash() != unshifted.contentHash());
}

void tst_NewClip::onlyContentCounts()
{
    const NewClip plain = textClip(QStringLiteral("sk-live-123"));
    // Starting from a copy keeps kind and text equal, so a different hash could come only from the
    // fields set below.
    NewClip guarded = plain;
    guarded.sourceBundle = QStringLiteral("org.example.Terminal");
    guarded.tags = QStringLiteral("work");
    guarded.sensitive = true;
    guarded.expiresAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    guarded.maskedPreview = QStringLiteral("sk-l••••••••");
    guarded.guardRuleID = QStringLiteral("stripe-secret");
    QCOMPARE(guarded.contentHash(), plain.contentHash());
}

void tst_NewClip::overrideWins()
{
    NewClip clip = textClip(QStringLiteral("abc"));
    // The override comes back as it is, with no hashing and no check that it looks like a 64-digit
    // hash.
    clip.contentHashOverride = QStringLiteral("x");
    QCOMPARE(clip.contentHash(), QStringLiteral("x"));
}

void tst_NewClip::digestHexStrings()
{
    // The leading :: is needed because the test method of the same name hides the free function.
    // Each byte gives two digits, so 0x0f is "0f" and not "f".
    QCOMPARE(::digestHexStrings(QByteArray::fromHex("000fa0ff")),
             (QStringList{QStringLiteral("00"), QStringLiteral("0f"), QStringLiteral("a0"), QStringLiteral("ff")}));
    QCOMPARE(::digestHexStrings(QByteArray()), QStringList());
}

QTEST_GUILESS_MAIN(tst_NewClip)
#include "tst_NewClip.moc"
