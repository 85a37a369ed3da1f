/*
 * Checks the guard log against a temporary database: how entries are stored, the cap of 1000
 * entries, the newest-first order and the behaviour of a failed batch. Entries are generated from
 * a number, so a test can tell from the first and last one returned exactly which part of the log
 * survived. Writes go through append() for one entry or record() for a batch, and both must trim
 * to the same cap.
 */
#include "SideTableTestSupport.h"
#include "TemporaryClipStore.h"

#include "storage/GuardLogRepository.h"

#include <QTest>

#include <memory>

namespace {

// The odd 123 milliseconds make a loss of the fraction of a second visible in the comparisons.
const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);

// Date and rule both follow from the number: entry(3) lies three seconds after base with "rule-3",
// and entry(-1) one second before it.
GuardLogEntry entry(int n, std::optional<QString> source = QStringLiteral("org.example.App"))
{
    return GuardLogEntry{base.addSecs(n), QStringLiteral("rule-%1").arg(n), source};
}

// Both ends are included, so entries(2, 4) holds three entries.
QList<GuardLogEntry> entries(int first, int last)
{
    QList<GuardLogEntry> result;
    for (int n = first; n <= last; ++n)
        result.append(entry(n));
    return result;
}

} // namespace

class tst_GuardLogRepository : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void entriesRoundTrip();
    void singleWritesKeepTheNewest1000();
    void batchTrimsOnlyTheOldest();
    void batchLargerThanTheCapKeepsItsLast1000();
    void recentIsByInsertionNotDate();
    void countSinceIncludesTheBoundary();
    void emptyRecordOpensNoWrite();
    void insertEntriesFollowsTheCallersTransaction();
    void clearEmptiesTheLog();

private:
    GuardLogRepository repository() { return GuardLogRepository(m_store->database()); }
    std::unique_ptr<TemporaryClipStore> m_store;
};

void tst_GuardLogRepository::init()
{
    m_store = std::make_unique<TemporaryClipStore>();
}

void tst_GuardLogRepository::cleanup()
{
    m_store.reset();
}

void tst_GuardLogRepository::entriesRoundTrip()
{
    const GuardLogEntry withSource = entry(1);
    const GuardLogEntry withoutSource = entry(2, std::nullopt);
    repository().record({withSource, withoutSource});

    // The entry recorded last comes back first, and a missing source stays missing instead of
    // turning into an empty text.
    QCOMPARE(repository().recent(10), (QList<GuardLogEntry>{withoutSource, withSource}));
    // Reads the columns themselves, because a round trip alone would not show in which form they
    // are stored.
    const auto stored = m_store->database().pool().read([](Connection &c) {
        return c.fetchAll(QStringLiteral("SELECT at, rule, source_bundle IS NULL FROM guard_log ORDER BY id"), {},
                          [](const Row &row) { return std::make_tuple(row.real(0), row.text(1), row.int64(2)); });
    });
    QCOMPARE(stored.size(), 2);
    // Seconds since the epoch as a real number: base plus one second, with the milliseconds as its
    // fraction.
    QCOMPARE(std::get<0>(stored.at(0)), 1'700'000'001.123);
    QCOMPARE(std::get<1>(stored.at(0)), QStringLiteral("rule-1"));
    QCOMPARE(std::get<2>(stored.at(0)), qint64(0));
    QCOMPARE(std::get<2>(stored.at(1)), qint64(1));
}

void tst_GuardLogRepository::singleWritesKeepTheNewest1000()
{
    // One more than the cap, so exactly entry(1) has to fall out.
    for (int n = 1; n <= 1001; ++n)
        repository().append(entry(n));
    QCOMPARE(repository().count(), GuardLogRepository::maxEntries);
    const QList<GuardLogEntry> recent = repository().recent(1000);
    QCOMPARE(recent.size(), 1000);
    QCOMPARE(recent.first(), entry(1001));
    QCOMPARE(recent.last(), entry(2));
}

void tst_GuardLogRepository::batchTrimsOnlyTheOldest()
{
    repository().record(entries(1, 999));
    QCOMPARE(repository().count(), qint64(999));
    // 999 and 3 make 1002 entries; the two oldest go and 3 to 1002 remain.
    repository().record(entries(1000, 1002));
    QCOMPARE(repository().count(), qint64(1000));
    const QList<GuardLogEntry> recent = repository().recent(2000);
    QCOMPARE(recent.first(), entry(1002));
    QCOMPARE(recent.last(), entry(3));
}

void tst_GuardLogRepository::batchLargerThanTheCapKeepsItsLast1000()
{
    repository().record(entries(1, 1500));
    // The limit lies above the cap, so surplus rows would show up here. Of 1500 entries the first
    // 500 are dropped, which makes 501 the oldest.
    const QList<GuardLogEntry> recent = repository().recent(2000);
    QCOMPARE(recent.size(), 1000);
    QCOMPARE(recent.first(), entry(1500));
    QCOMPARE(recent.last(), entry(501));
}

void tst_GuardLogRepository::recentIsByInsertionNotDate()
{
    // The dates run against the order of insertion: 5, then 1, then 3. Sorting by date would put
    // entry(5) first.
    repository().record({entry(5), entry(1)});
    repository().append(entry(3));
    QCOMPARE(repository().recent(10), (QList<GuardLogEntry>{entry(3), entry(1), entry(5)}));
    QCOMPARE(repository().recent(2), (QList<GuardLogEntry>{entry(3), entry(1)}));
    // A limit of zero means no entries, not all of them.
    QCOMPARE(repository().recent(0), QList<GuardLogEntry>{});
}

void tst_GuardLogRepository::countSinceIncludesTheBoundary()
{
    repository().record({entry(-1), entry(0), entry(1), entry(2)});
    QCOMPARE(repository().countSince(base), qint64(3));
    // One millisecond after base excludes entry(0), which lies exactly on it, and leaves two.
    QCOMPARE(repository().countSince(base.addMSecs(1)), qint64(2));
    QCOMPARE(repository().countSince(base.addSecs(3)), qint64(0));
}

void tst_GuardLogRepository::emptyRecordOpensNoWrite()
{
    QVERIFY(!opensWrite(m_store->database(), [&] { repository().record({}); }));
    // The append is refused inside the probe's write, which is why the log is still empty
    // afterwards.
    QVERIFY(opensWrite(m_store->database(), [&] { repository().append(entry(1)); }));
    QCOMPARE(repository().count(), qint64(0));
}

void tst_GuardLogRepository::insertEntriesFollowsTheCallersTransaction()
{
    repository().append(entry(1));
    failInsertsOf(m_store->database(), "guard_log", "rule", "rule-3");
    // rule-2 is accepted before rule-3 is refused, and it must vanish with the batch. entry(1) was
    // committed earlier and stays.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, repository().record(entries(2, 4)));
    QCOMPARE(repository().recent(10), QList<GuardLogEntry>{entry(1)});
}

void tst_GuardLogRepository::clearEmptiesTheLog()
{
    repository().record(entries(1, 3));
    repository().clear();
    QCOMPARE(repository().count(), qint64(0));
    QCOMPARE(repository().recent(10), QList<GuardLogEntry>{});
}

QTEST_GUILESS_MAIN(tst_GuardLogRepository)
#include "tst_GuardLogRepository.moc"
