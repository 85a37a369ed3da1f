/*
 * Tests stored snippets on a temporary database: normalizing of the group name, the list order,
 * and what update and delete report for an id that does not exist. Records returned by insert()
 * are compared with those read back, so the returned value and the stored row have to agree. All
 * snippets share one creation time, which keeps it from deciding the order of the list.
 */
#include "TemporaryClipStore.h"

#include "storage/SnippetRepository.h"

#include <QTest>

#include <memory>

namespace {

// A quarter of a second is exact in binary, so the stored seconds can be compared with
// 1'700'000'000.25 without a tolerance.
const QDateTime created = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC);

} // namespace

class tst_SnippetRepository : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void insertNormalizesTheGroup_data();
    void insertNormalizesTheGroup();
    void insertKeepsTitleAndBody();
    void listOrder();
    void update();
    void updateOfAMissingIdChangesNothing();
    void deleteSnippet();

private:
    // Built anew for each call, so what is read back does not come from an earlier object.
    SnippetRepository repository() { return SnippetRepository(m_store->database()); }
    std::unique_ptr<TemporaryClipStore> m_store;
};

void tst_SnippetRepository::init()
{
    m_store = std::make_unique<TemporaryClipStore>();
}

void tst_SnippetRepository::cleanup()
{
    m_store.reset();
}

void tst_SnippetRepository::insertNormalizesTheGroup_data()
{
    QTest::addColumn<std::optional<QString>>("group");
    QTest::addColumn<std::optional<QString>>("stored");

    using O = std::optional<QString>;
    QTest::newRow("none") << O() << O();
    // Blank groups become no group at all; an empty text would otherwise form a second kind of
    // ungrouped snippet.
    QTest::newRow("empty") << O("") << O();
    QTest::newRow("spaces only") << O("   ") << O();
    QTest::newRow("line breaks only") << O("\n\r\n\t") << O();
    QTest::newRow("trimmed") << O("  Work \n") << O("Work");
    QTest::newRow("inner space kept") << O(" Side project ") << O("Side project");
}

void tst_SnippetRepository::insertNormalizesTheGroup()
{
    QFETCH(std::optional<QString>, group);
    QFETCH(std::optional<QString>, stored);

    const SnippetRecord record = repository().insert("title", "body", group, created);
    // The returned record already carries the normalized group, not the text that was passed in.
    QCOMPARE(record.groupName, stored);
    QCOMPARE(repository().fetch(record.id), record);
}

void tst_SnippetRepository::insertKeepsTitleAndBody()
{
    const SnippetRecord first = repository().insert(" Title \n", "", std::nullopt, created);
    // Only the group is trimmed. The title keeps its spaces and line break, and an empty body is
    // allowed.
    QCOMPARE(first, (SnippetRecord{first.id, " Title \n", "", std::nullopt, 1'700'000'000.25}));
    // Quotes and SQL in a body are stored as text; the count below would fail if the table had
    // been dropped.
    const SnippetRecord second = repository().insert("", "'); DROP TABLE snippet; --", "g", created);
    QVERIFY(second.id != first.id);
    QCOMPARE(second.body, QStringLiteral("'); DROP TABLE snippet; --"));
    QCOMPARE(repository().count(), qint64(2));
}

void tst_SnippetRepository::listOrder()
{
    // Inserted in an order that differs from the expected one, so the list cannot pass by
    // returning rows as they came.
    const SnippetRecord betaApple = repository().insert("apple", "", "Beta", created);
    const SnippetRecord alphaBanana = repository().insert("Banana", "", "alpha", created);
    const SnippetRecord alphaApple = repository().insert("apple", "", "alpha", created);
    const SnippetRecord ungrouped = repository().insert("zebra", "", "  ", created);
    const SnippetRecord alphaAppleAgain = repository().insert("Apple", "", "ALPHA", created);

    // Ungrouped snippets come first; the group of two spaces counts as none. Then groups and
    // titles sort without case: "alpha" and "ALPHA" form one group, and between "apple" and
    // "Apple" the one inserted earlier leads.
    QCOMPARE(repository().all(),
             (QList<SnippetRecord>{ungrouped, alphaApple, alphaAppleAgain, alphaBanana, betaApple}));
}

void tst_SnippetRepository::update()
{
    const SnippetRecord record = repository().insert("old", "old body", "g", created);
    // An update trims the group just as an insert does, and leaves the creation time alone.
    QVERIFY(repository().update(record.id, "new", "new body", " Work "));
    QCOMPARE(repository().fetch(record.id),
             (SnippetRecord{record.id, "new", "new body", QStringLiteral("Work"), record.createdAt}));
    // A blank group clears the one stored before.
    QVERIFY(repository().update(record.id, "new", "new body", " "));
    QCOMPARE(repository().fetch(record.id)->groupName, std::nullopt);
}

void tst_SnippetRepository::updateOfAMissingIdChangesNothing()
{
    const SnippetRecord record = repository().insert("kept", "body", std::nullopt, created);
    // The store holds a single snippet, so the next id is certain to be free. The false result
    // tells the caller that no row was changed.
    QVERIFY(!repository().update(record.id + 1, "other", "other", "g"));
    QCOMPARE(repository().all(), QList<SnippetRecord>{record});
}

void tst_SnippetRepository::deleteSnippet()
{
    const SnippetRecord gone = repository().insert("gone", "", std::nullopt, created);
    const SnippetRecord kept = repository().insert("kept", "", std::nullopt, created);
    QVERIFY(repository().deleteSnippet(gone.id));
    QCOMPARE(repository().fetch(gone.id), std::nullopt);
    // A second delete finds nothing and says so, without touching the other snippet.
    QVERIFY(!repository().deleteSnippet(gone.id));
    QCOMPARE(repository().all(), QList<SnippetRecord>{kept});
    QCOMPARE(repository().count(), qint64(1));
}

// Runs without a graphical application, since no widget is involved.
QTEST_GUILESS_MAIN(tst_SnippetRepository)
#include "tst_SnippetRepository.moc"
