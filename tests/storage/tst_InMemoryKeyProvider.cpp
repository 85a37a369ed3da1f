/*
 * Checks that a provider built from given bytes hands back those bytes on each call, and that two
 * random providers hold different 32-byte keys.
 */
#include "storage/InMemoryKeyProvider.h"

#include <QTest>

class tst_InMemoryKeyProvider : public QObject
{
    Q_OBJECT

private slots:
    void returnsTheGivenBytesEveryTime();
    void randomProvidersDiffer();
};

void tst_InMemoryKeyProvider::returnsTheGivenBytesEveryTime()
{
    QByteArray key(32, '\0');
    // The bytes run 0, 7, 14 up to 217 without a repeat, so a reordered copy fails too.
    for (int i = 0; i < 32; ++i)
        key[i] = char(i * 7);
    const InMemoryKeyProvider provider(key);
    const DatabaseKeyProvider &asProvider = provider;
    QCOMPARE(asProvider.key(), key);
    QCOMPARE(asProvider.key(), key);
}

void tst_InMemoryKeyProvider::randomProvidersDiffer()
{
    const QByteArray a = InMemoryKeyProvider::random().key();
    const QByteArray b = InMemoryKeyProvider::random().key();
    QCOMPARE(a.size(), 32);
    QCOMPARE(b.size(), 32);
    QVERIFY(a != b);
}

QTEST_GUILESS_MAIN(tst_InMemoryKeyProvider)
#include "tst_InMemoryKeyProvider.moc"
