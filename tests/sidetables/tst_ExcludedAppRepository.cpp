/*
 * Runs the excluded application list against a temporary database that is new for every test
 * function and every data row. Starting rows are mostly planted with raw SQL through store(), so
 * the repository's own trimming and duplicate rules play no part in the setup; then one repository
 * call is made and list() shows the outcome, order included. Failures are provoked by a trigger
 * that refuses one chosen value, which shows whether reset and seeding undo their earlier steps.
 * Seeding also leaves a flag in the meta table, and that flag, not the state of the list, decides
 * whether it runs again.
 */
#include "SideTableTestSupport.h"
#include "TemporaryClipStore.h"

#include "storage/ExcludedAppRepository.h"

#include <QTest>

#include <memory>

class tst_ExcludedAppRepository : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void add_data();
    void add();
    void addingNothingOpensNoWrite();
    void contains_data();
    void contains();
    void remove_data();
    void remove();
    void listIgnoresCase();
    void resetToDefaults_data();
    void resetToDefaults();
    void failedResetKeepsTheOldList();
    void seedingHappensOnce();
    void seedingKeepsIdentifiersAsGiven();
    void failedSeedingLeavesNoFlagAndIsRetried();
    void addIfAbsentFollowsTheCallersTransaction();

private:
    // Each call builds a new repository over the same database, so what a test reads back comes
    // from the store and not from state kept in an earlier object.
    ExcludedAppRepository repository() { return ExcludedAppRepository(m_store->database()); }
    // Plants rows exactly as given, past the repository and its rules.
    void store(const QStringList &bundleIDs);
    // Reads the marker straight from the meta table; empty as long as seeding has not committed.
    std::optional<QString> seededFlag();

    std::unique_ptr<TemporaryClipStore> m_store;
};

void tst_ExcludedAppRepository::init()
{
    // Qt Test calls init() before each data row too, so no row sees what another one stored.
    m_store = std::make_unique<TemporaryClipStore>();
}

void tst_ExcludedAppRepository::cleanup()
{
    m_store.reset();
}

void tst_ExcludedAppRepository::store(const QStringList &bundleIDs)
{
    // One write for the whole list; the identifier is bound as a parameter, so quotes in it need
    // no escaping.
    m_store->database().pool().write([&](Connection &connection) {
        for (const QString &id : bundleIDs)
            connection.execute(QStringLiteral("INSERT INTO excluded_app(bundle_id) VALUES (?)"), {id});
    });
}

std::optional<QString> tst_ExcludedAppRepository::seededFlag()
{
    return m_store->database().pool().read([](Connection &connection) {
        return connection.fetchText(QStringLiteral("SELECT value FROM meta WHERE key = 'excluded_apps_seeded'"));
    });
}

void tst_ExcludedAppRepository::add_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("spaces and a line break trimmed") << QStringList{} << " com.example.App \n"
                                                     << QStringList{"com.example.App"};
    QTest::newRow("tab and CRLF trimmed") << QStringList{} << "\tcom.x\r\n" << QStringList{"com.x"};
    // A no-break space in front and an em space behind: trimming has to cover Unicode white space,
    // not only the ASCII kind.
    QTest::newRow("Unicode spaces trimmed") << QStringList{} << QStringLiteral("\u00A0com.x\u2003")
                                            << QStringList{"com.x"};
    QTest::newRow("inner space kept") << QStringList{} << "my app" << QStringList{"my app"};
    QTest::newRow("only white space: nothing") << QStringList{"a"} << " \n\t " << QStringList{"a"};
    QTest::newRow("empty: nothing") << QStringList{} << "" << QStringList{};
    // The match ignores case and the spelling already stored wins; it is not overwritten by the
    // new one.
    QTest::newRow("other case: stored one kept") << QStringList{"com.Example"} << "COM.EXAMPLE"
                                                 << QStringList{"com.Example"};
    // Trimming comes before the comparison: " com.X " becomes "com.X", which equals "com.x"
    // without regard to case, so no second row appears.
    QTest::newRow("same after trimming: nothing") << QStringList{"com.x"} << " com.X " << QStringList{"com.x"};
    QTest::newRow("letter case kept") << QStringList{} << "org.KeePassXC" << QStringList{"org.KeePassXC"};
    // Pasted into the statement, this text would close the literal and empty the table; as a bound
    // value it is simply one more row.
    QTest::newRow("SQL text is only text") << QStringList{"a"} << "x'); DELETE FROM excluded_app; --"
                                           << QStringList{"a", "x'); DELETE FROM excluded_app; --"};
    // The identifier is three characters long: a, NUL, b. Code that stopped at the NUL would take
    // it for the stored "a" and add nothing.
    QTest::newRow("NUL kept, distinct from its prefix")
        << QStringList{"a"} << QStringLiteral("a").append(QChar(0)).append("b")
        << QStringList{"a", QStringLiteral("a").append(QChar(0)).append("b")};
    // Under LIKE, "a%" would match "abc" and count as present. Both must stay, and "a%" comes
    // first because the percent sign sorts before "b".
    QTest::newRow("wildcards are not patterns") << QStringList{"abc"} << "a%" << QStringList{"a%", "abc"};
}

void tst_ExcludedAppRepository::add()
{
    QFETCH(QStringList, before);
    QFETCH(QString, bundleID);
    QFETCH(QStringList, after);
    store(before);
    repository().add(bundleID);
    // The comparison covers order as well, so each expected list is written in the order list()
    // returns.
    QCOMPARE(repository().list(), after);
}

void tst_ExcludedAppRepository::addingNothingOpensNoWrite()
{
    // The text trims to nothing, and the repository has to notice that before it asks for the
    // write.
    QVERIFY(!opensWrite(m_store->database(), [&] { repository().add(" \r\n "); }));
    // The counter-check: a real identifier does ask for a write, so the line above cannot pass
    // merely because the probe never reports one.
    QVERIFY(opensWrite(m_store->database(), [&] { repository().add("com.x"); }));
}

void tst_ExcludedAppRepository::contains_data()
{
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<bool>("listed");

    QTest::newRow("as stored") << "com.Example.App" << true;
    QTest::newRow("upper case") << "COM.EXAMPLE.APP" << true;
    QTest::newRow("lower case") << "com.example.app" << true;
    // Lookup strips spaces and tabs only. add() also strips line breaks, so the next row is not
    // found although add() would store it without its break.
    QTest::newRow("spaces and tabs ignored") << " \tcom.example.app\t " << true;
    QTest::newRow("line break counts") << "com.example.app\n" << false;
    QTest::newRow("prefix") << "com.example" << false;
    // As a LIKE pattern the underscore would match the final "p"; the lookup has to be an
    // equality.
    QTest::newRow("LIKE wildcard") << "com.example.ap_" << false;
    QTest::newRow("percent") << "%" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_ExcludedAppRepository::contains()
{
    QFETCH(QString, bundleID);
    QFETCH(bool, listed);
    store({"com.Example.App", "org.other"});
    QCOMPARE(repository().contains(bundleID), listed);
}

void tst_ExcludedAppRepository::remove_data()
{
    QTest::addColumn<QString>("bundleID");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("other case") << "COM.EXAMPLE.APP" << QStringList{"org.other"};
    // Removal takes the identifier literally. Seeding can store one with spaces around it, so the
    // space is part of what is matched.
    QTest::newRow("not trimmed") << " com.Example.App" << QStringList{"com.Example.App", "org.other"};
    QTest::newRow("wildcard is no pattern") << "%" << QStringList{"com.Example.App", "org.other"};
    QTest::newRow("absent") << "net.none" << QStringList{"com.Example.App", "org.other"};
}

void tst_ExcludedAppRepository::remove()
{
    QFETCH(QString, bundleID);
    QFETCH(QStringList, after);
    store({"com.Example.App", "org.other"});
    repository().remove(bundleID);
    QCOMPARE(repository().list(), after);
}

void tst_ExcludedAppRepository::listIgnoresCase()
{
    // Plain code point order would give Alpha, Charlie, alpha2, beta, with capitals first.
    // Ignoring case puts alpha2 right after Alpha and Charlie last.
    store({"beta", "Charlie", "alpha2", "Alpha"});
    QCOMPARE(repository().list(), (QStringList{"Alpha", "alpha2", "beta", "Charlie"}));
}

void tst_ExcludedAppRepository::resetToDefaults_data()
{
    QTest::addColumn<QStringList>("bundleIDs");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("empty sequence empties the table") << QStringList{} << QStringList{};
    QTest::newRow("case variants: first one only") << QStringList{"com.A", "COM.a"} << QStringList{"com.A"};
    // Of four inputs two survive: " x " becomes "x", the empty one and the lone line break are
    // skipped, and "y\r\n" becomes "y".
    QTest::newRow("trimmed, empty ones skipped") << QStringList{" x ", "", "\n", "y\r\n"} << QStringList{"x", "y"};
    QTest::newRow("old entries replaced") << QStringList{"new.one"} << QStringList{"new.one"};
    // The old rows must be gone before the new ones go in; otherwise "old.one" would count as the
    // same entry and keep its old spelling.
    QTest::newRow("old entry kept in its new case") << QStringList{"OLD.ONE"} << QStringList{"OLD.ONE"};
}

void tst_ExcludedAppRepository::resetToDefaults()
{
    QFETCH(QStringList, bundleIDs);
    QFETCH(QStringList, after);
    store({"old.one", "old.two"});
    repository().resetToDefaults(bundleIDs);
    QCOMPARE(repository().list(), after);
}

void tst_ExcludedAppRepository::failedResetKeepsTheOldList()
{
    store({"old.one", "old.two"});
    failInsertsOf(m_store->database(), "excluded_app", "bundle_id", "boom");
    // "new.one" passes the trigger and "boom" does not. The exception has to undo the removal of
    // the old rows and the first insert together.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, repository().resetToDefaults({"new.one", "boom"}));
    QCOMPARE(repository().list(), (QStringList{"old.one", "old.two"}));
}

void tst_ExcludedAppRepository::seedingHappensOnce()
{
    QVERIFY(!seededFlag());
    QVERIFY(repository().seedDefaultsIfNeeded({"org.keepassxc.KeePassXC", "com.bitwarden.desktop"}));
    QCOMPARE(repository().list(), (QStringList{"com.bitwarden.desktop", "org.keepassxc.KeePassXC"}));
    QCOMPARE(seededFlag(), QStringLiteral("1"));

    // Removed by the user, never brought back; an emptied list stays empty.
    repository().remove("com.bitwarden.desktop");
    // False means the flag was found. Even "new", which was never offered before, is not added.
    QVERIFY(!repository().seedDefaultsIfNeeded({"org.keepassxc.KeePassXC", "com.bitwarden.desktop", "new"}));
    QCOMPARE(repository().list(), QStringList{"org.keepassxc.KeePassXC"});
    // Emptying the list leaves the flag in place, so an empty table is not mistaken for a store
    // that was never seeded.
    repository().resetToDefaults({});
    QVERIFY(!repository().seedDefaultsIfNeeded({"org.keepassxc.KeePassXC"}));
    QCOMPARE(repository().list(), QStringList{});
}

void tst_ExcludedAppRepository::seedingKeepsIdentifiersAsGiven()
{
    store({"com.Present"});
    // Unlike add(), seeding does not trim, so " spaced " keeps its spaces. Duplicates are still
    // judged without case: the stored "com.Present" outlives "COM.PRESENT", and "x.Y" comes before
    // "X.y" and wins.
    QVERIFY(repository().seedDefaultsIfNeeded({" spaced ", "COM.PRESENT", "x.Y", "X.y"}));
    QCOMPARE(repository().list(), (QStringList{" spaced ", "com.Present", "x.Y"}));
}

void tst_ExcludedAppRepository::failedSeedingLeavesNoFlagAndIsRetried()
{
    failInsertsOf(m_store->database(), "excluded_app", "bundle_id", "boom");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, repository().seedDefaultsIfNeeded({"a", "boom"}));
    QCOMPARE(repository().list(), QStringList{});
    // A flag left behind here would make the next attempt return false and leave the list empty
    // for good.
    QVERIFY(!seededFlag());

    // With the trigger gone the same call succeeds, "boom" included.
    allowAllInserts(m_store->database());
    QVERIFY(repository().seedDefaultsIfNeeded({"a", "boom"}));
    QCOMPARE(repository().list(), (QStringList{"a", "boom"}));
}

void tst_ExcludedAppRepository::addIfAbsentFollowsTheCallersTransaction()
{
    try {
        // addIfAbsent() works on the connection it is handed and opens no write of its own; a
        // second write on this thread would be refused.
        m_store->database().pool().write([](Connection &connection) {
            ExcludedAppRepository::addIfAbsent(connection, "com.rolled.back");
            ExcludedAppRepository::addIfAbsent(connection, "COM.ROLLED.BACK");
            QCOMPARE(connection.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM excluded_app")), qint64(1));
            // Leaving the write by an exception rolls it back, and the row counted above goes with
            // it.
            throw DatabaseError{1, QStringLiteral("caller failed"), {}};
        });
    } catch (const DatabaseError &) {
    }
    QCOMPARE(repository().list(), QStringList{});
}

// No window is needed, so a plain core application is enough. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ExcludedAppRepository)
#include "tst_ExcludedAppRepository.moc"
