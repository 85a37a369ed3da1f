/*
 * Exercises how KeychainKeyProvider reads, creates and refuses keys against a FakeKeychain whose
 * items and results are scripted. The table in getOrCreateKey_data() gives the starting item, the
 * statuses of reads and adds, and a possible rival; getOrCreateKey() loads these into the fake,
 * calls key() once and checks the result, the number of adds and the items left behind. The other
 * tests cover a failing random source, fresh keys, reads that must not create, and the fixed item
 * names. The fake is shared with the provider, so a test can look into it after the call.
 */
#include "FakeKeychain.h"
#include "storage/KeyProviderError.h"
#include "storage/KeychainKeyProvider.h"

#include <QTest>

namespace {

// The fake's items and the provider must use the same pair, or a prepared item would not be found.
const QString service = QStringLiteral("test.service.dbkey");
const QString account = QStringLiteral("database");

// An item can exist without data, which differs both from no item and from an item holding zero
// bytes.
enum class Stored { absent, withoutData, bytes };
// Another program that stores its own key, of 32 or 16 bytes, between the provider's read and its
// add.
enum class Competitor { none, stores32, stores16 };
enum class Outcome { storedKey, generatedKey, competitorKey, error };

QByteArray bytes(char fill, int length) { return QByteArray(length, fill); }

} // namespace

class tst_KeychainKeyProvider : public QObject
{
    Q_OBJECT

private slots:
    void getOrCreateKey_data();
    void getOrCreateKey();
    void randomFailureStoresNothing();
    void generatedKeysAreFreshRandomBytes();
    void readKeyNeverCreates();
    void itemNames();
};

void tst_KeychainKeyProvider::getOrCreateKey_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<QByteArray>("storedBytes");
    QTest::addColumn<QList<int>>("copyStatuses");
    QTest::addColumn<QList<int>>("addStatuses");
    QTest::addColumn<Competitor>("competitor");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<KeyProviderError>("error");
    // Counts attempts to add, refused ones included, so a lost race still expects 1.
    QTest::addColumn<int>("expectedAdds");

    // An empty list scripts no failure for the calls.
    const QList<int> normal;
    const KeyProviderError none = KeyProviderError::malformedStoredKey(); // unused when no error
    const auto malformed = KeyProviderError::malformedStoredKey();

    QTest::newRow("no item: a new key is created and stored")
        << Stored::absent << QByteArray() << normal << normal << Competitor::none
        << Outcome::generatedKey << none << 1;
    QTest::newRow("a 32-byte item is the key")
        << Stored::bytes << bytes('k', 32) << normal << normal << Competitor::none
        << Outcome::storedKey << none << 0;
    // Lengths 16, 33 and 0 surround the one accepted length, 32. No add is expected, since writing
    // a new key over a damaged item would end any chance of restoring the old one.
    QTest::newRow("16-byte item is damaged and kept")
        << Stored::bytes << bytes('s', 16) << normal << normal << Competitor::none
        << Outcome::error << malformed << 0;
    QTest::newRow("33-byte item is damaged and kept")
        << Stored::bytes << bytes('l', 33) << normal << normal << Competitor::none
        << Outcome::error << malformed << 0;
    QTest::newRow("empty item is damaged and kept")
        << Stored::bytes << QByteArray() << normal << normal << Competitor::none
        << Outcome::error << malformed << 0;
    // Must not be taken for a missing item, which would lead to a new key as in the first row.
    QTest::newRow("item without data is damaged and kept")
        << Stored::withoutData << QByteArray() << normal << normal << Competitor::none
        << Outcome::error << malformed << 0;
    // No status is scripted here: the rival's item appears just before the add, so the provider
    // has to read again and return that key instead of its own.
    QTest::newRow("another creator wins the race: its key is used")
        << Stored::absent << QByteArray() << normal << normal << Competitor::stores32
        << Outcome::competitorKey << none << 1;
    QTest::newRow("another creator stores a damaged item: reported, kept")
        << Stored::absent << QByteArray() << normal << normal << Competitor::stores16
        << Outcome::error << malformed << 1;
    // The add reports a duplicate, yet the second read finds nothing. The provider then passes on
    // the duplicate status after one add instead of trying again without end.
    QTest::newRow("duplicate but still not found")
        << Stored::absent << QByteArray() << normal << QList<int>{Keychain::statusDuplicateItem}
        << Competitor::none << Outcome::error << KeyProviderError::keychain(-25299) << 1;
    // A good item is there but cannot be read. Treating this as a missing item would create a
    // second key, hence 0 adds.
    QTest::newRow("locked keyring on read is passed on")
        << Stored::bytes << bytes('k', 32) << QList<int>{-25308} << normal << Competitor::none
        << Outcome::error << KeyProviderError::keychain(-25308) << 0;
    QTest::newRow("access denied on add is passed on")
        << Stored::absent << QByteArray() << normal << QList<int>{-25293} << Competitor::none
        << Outcome::error << KeyProviderError::keychain(-25293) << 1;
    // Statuses are used up call by call: the first read gets 0 and finds no item, the add reports
    // a duplicate, and the second read gets -25291, which replaces the duplicate as the reported
    // error.
    QTest::newRow("read after duplicate fails: that failure is passed on")
        << Stored::absent << QByteArray() << QList<int>{0, -25291}
        << QList<int>{Keychain::statusDuplicateItem} << Competitor::none
        << Outcome::error << KeyProviderError::keychain(-25291) << 1;
}

void tst_KeychainKeyProvider::getOrCreateKey()
{
    QFETCH(Stored, stored);
    QFETCH(QByteArray, storedBytes);
    QFETCH(QList<int>, copyStatuses);
    QFETCH(QList<int>, addStatuses);
    QFETCH(Competitor, competitor);
    QFETCH(Outcome, outcome);
    QFETCH(KeyProviderError, error);
    QFETCH(int, expectedAdds);

    auto keychain = std::make_shared<FakeKeychain>();
    if (stored == Stored::bytes)
        keychain->store(service, account, storedBytes);
    else if (stored == Stored::withoutData)
        keychain->store(service, account, std::nullopt);
    keychain->copyStatuses = copyStatuses;
    keychain->addStatuses = addStatuses;
    const QByteArray competingKey = competitor == Competitor::stores16 ? bytes('c', 16) : bytes('c', 32);
    // The hook runs inside the add, after the first read has already found nothing. It holds
    // competingKey by reference, which lives until the end of this function.
    if (competitor != Competitor::none)
        keychain->beforeAdd = [&](FakeKeychain &k) { k.store(service, account, competingKey); };
    // Taken before the call, so a rival's item is not in it; that one is checked separately at the
    // end.
    const auto itemsBefore = keychain->items;

    KeychainKeyProvider provider(keychain, service, account);
    std::optional<QByteArray> key;
    std::optional<KeyProviderError> thrown;
    try {
        key = provider.key();
    } catch (const KeyProviderError &e) {
        thrown = e;
    }

    QCOMPARE(keychain->addCalls, expectedAdds);
    switch (outcome) {
    case Outcome::error:
        QVERIFY(!key);
        QVERIFY(thrown);
        QCOMPARE(*thrown, error);
        break;
    case Outcome::storedKey:
        // QVERIFY leaves the function when it fails, so key is dereferenced only if no error was
        // thrown.
        QVERIFY(!thrown);
        QCOMPARE(*key, storedBytes);
        break;
    case Outcome::generatedKey:
        QVERIFY(!thrown);
        QCOMPARE(key->size(), 32);
        // The key returned must be the one offered to the add and also the one now stored;
        // otherwise the next start would read a different key.
        QCOMPARE(*key, keychain->addedData.value(0));
        QCOMPARE(keychain->items.value({service, account}), std::optional<QByteArray>(*key));
        break;
    case Outcome::competitorKey:
        QVERIFY(!thrown);
        QCOMPARE(*key, competingKey);
        // The provider did generate and offer a key of its own, then gave it up for the rival's.
        QVERIFY(keychain->addedData.value(0) != competingKey);
        break;
    }
    // Nothing this provider did changed or removed an item that was there.
    for (auto it = itemsBefore.cbegin(); it != itemsBefore.cend(); ++it)
        QCOMPARE(keychain->items.value(it.key()), it.value());
    if (competitor != Competitor::none)
        QCOMPARE(keychain->items.value({service, account}), std::optional<QByteArray>(competingKey));
}

void tst_KeychainKeyProvider::randomFailureStoresNothing()
{
    auto keychain = std::make_shared<FakeKeychain>();
    KeychainKeyProvider provider(keychain, service, account);
    // A source that reports failure and leaves the buffer unfilled; its result must reach the
    // error unchanged.
    provider.setRandomSource([](unsigned char *, int) { return -67; });
    try {
        provider.getOrCreateKey();
        QFAIL("a key came back without random bytes");
    } catch (const KeyProviderError &e) {
        QCOMPARE(e, KeyProviderError::randomGenerationFailed(-67));
    }
    // The failure has to come before the add, or unfilled bytes could be stored as the key.
    QCOMPARE(keychain->addCalls, 0);
    QVERIFY(keychain->items.isEmpty());
}

void tst_KeychainKeyProvider::generatedKeysAreFreshRandomBytes()
{
    const QByteArray first = KeychainKeyProvider::generateKey();
    const QByteArray second = KeychainKeyProvider::generateKey();
    QCOMPARE(first.size(), 32);
    QCOMPARE(second.size(), 32);
    QVERIFY(first != second);
    QVERIFY(first != QByteArray(32, '\0'));
}

void tst_KeychainKeyProvider::readKeyNeverCreates()
{
    auto keychain = std::make_shared<FakeKeychain>();
    KeychainKeyProvider provider(keychain, service, account);
    // With no item, readKey() answers with an empty optional while existingKey() throws.
    QCOMPARE(provider.readKey(), std::nullopt);
    try {
        provider.existingKey();
        QFAIL("a key came back for a history without one");
    } catch (const KeyProviderError &e) {
        QCOMPARE(e, KeyProviderError::missingStoredKey());
    }
    // Has to be checked here, because getOrCreateKey() below does add an item.
    QCOMPARE(keychain->addCalls, 0);

    // A second provider value over the same item gets the same key as the first.
    const QByteArray created = provider.getOrCreateKey();
    QCOMPARE(KeychainKeyProvider(keychain, service, account).key(), created);
    QCOMPARE(provider.readKey(), std::optional<QByteArray>(created));
    QCOMPARE(provider.existingKey(), created);
    // Another account is another item.
    QCOMPARE(KeychainKeyProvider(keychain, service, QStringLiteral("other")).readKey(), std::nullopt);
}

void tst_KeychainKeyProvider::itemNames()
{
    // The history's key is found by these names; changing them loses it.
    QCOMPARE(KeychainKeyProvider::defaultService(), QStringLiteral("app.quorvane.Quorvane.dbkey"));
    QCOMPARE(KeychainKeyProvider::defaultAccount(), QStringLiteral("database"));
}

QTEST_GUILESS_MAIN(tst_KeychainKeyProvider)
#include "tst_KeychainKeyProvider.moc"
