#include "EncryptedDbTest.h"

#include "storage/vfs/WalChecksum.h"

#include <QRandomGenerator>
#include <QTest>

// The log's checksum against SQLite's definition, one pair of words after another,
// over lengths that end inside, at and after the blocks it is summed in at once.
class tst_WalChecksum : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheChain_data();
    void matchesTheChain();
};

void tst_WalChecksum::matchesTheChain_data()
{
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("offset"); // the data need not be aligned
    for (const bool bigEndian : {false, true}) {
        const char *order = bigEndian ? "big-endian" : "little-endian";
        for (const int size : {8, 504, 512, 520, 1024, pageSize, pageSize + 8, pageSize + 504}) {
            for (const int offset : {0, 4}) {
                QTest::addRow("%s, %d bytes at +%d", order, size, offset) << bigEndian << size << offset;
            }
        }
    }
}

void tst_WalChecksum::matchesTheChain()
{
    QFETCH(bool, bigEndian);
    QFETCH(int, size);
    QFETCH(int, offset);
    QRandomGenerator random(quint32(size * 2 + offset + bigEndian));
    QByteArray bytes(size + offset, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.generate());
    const quint32 start0 = random.generate();
    const quint32 start1 = random.generate();
    const char *data = bytes.constData() + offset;

    quint32 expected0 = start0;
    quint32 expected1 = start1;
    walChecksum(bigEndian, data, size, expected0, expected1);
    WalChecksum checksum(bigEndian, start0, start1);
    checksum.add(reinterpret_cast<const unsigned char *>(data), size);
    QCOMPARE(checksum.first(), expected0);
    QCOMPARE(checksum.second(), expected1);

    // In two calls, split off the whole blocks.
    WalChecksum split(bigEndian, start0, start1);
    const int head = size > 8 ? 8 : 0;
    split.add(reinterpret_cast<const unsigned char *>(data), head);
    split.add(reinterpret_cast<const unsigned char *>(data) + head, size - head);
    QCOMPARE(split.first(), expected0);
    QCOMPARE(split.second(), expected1);
}

QTEST_GUILESS_MAIN(tst_WalChecksum)
#include "tst_WalChecksum.moc"
