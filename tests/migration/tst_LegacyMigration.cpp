/*
 * Checks the one-time move of a former product's data to the current one: the history folder, the
 * database key and the preferences. Each test builds a Machine, which pairs a real temporary
 * folder with fake keychain, preferences and file manager, arms it with data or faults, and calls
 * run() or plan(). It then compares the returned Report and, where it matters, the folders, stored
 * items and call logs left behind. The rule behind many cases is that the key step is settled
 * before the folder may move, and that the done flag is set only by a completed run.
 */
#include "FakeMigrationDefaults.h"
#include "FakeMigrationFileManager.h"
#include "FakeMigrationKeychain.h"
#include "TestFiles.h"

#include "migration/LegacyMigration.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <unistd.h>

namespace {

// The tests store their items under these names, and locations() checks that LegacyMigration uses
// the same service names. If the two drifted apart, the fakes would look empty to a run.
const QString legacyService = QStringLiteral("app.strayfold.Strayfold.dbkey");
const QString currentService = QStringLiteral("app.quorvane.Quorvane.dbkey");
const QString account = QStringLiteral("database");
const QString doneFlag = QStringLiteral("migration.fromStrayfold.done");
// The two keys differ in every byte, so a mix-up cannot pass a comparison.
const QByteArray legacyKey(32, 'L');
const QByteArray otherKey(32, 'O');

using Report = LegacyMigration::Report;
using FolderStep = LegacyMigration::FolderStep;
using KeyStep = LegacyMigration::KeyStep;

// A support folder with optional former / current product folders, and fakes.
struct Machine {
    // A real directory, deleted together with the Machine, so folders can be checked on disk after
    // a run.
    QTemporaryDir support;
    // The fakes are shared with the migration: a test can arm a fault after construction, or
    // between two runs, and read the call log afterwards.
    std::shared_ptr<FakeMigrationKeychain> keychain = std::make_shared<FakeMigrationKeychain>();
    std::shared_ptr<FakeMigrationDefaults> defaults = std::make_shared<FakeMigrationDefaults>();
    std::shared_ptr<FakeMigrationFileManager> files = std::make_shared<FakeMigrationFileManager>();
    // Members are initialised in the order they are declared, so this one has to stay below the
    // folder and the three fakes it is built from.
    LegacyMigration migration{support.path(), keychain, defaults, files};

    QString legacyFolder() const { return support.filePath(QStringLiteral("Strayfold")); }
    QString currentFolder() const { return support.filePath(QStringLiteral("Quorvane")); }

    void makeLegacyFolder()
    {
        // A failing QVERIFY in a helper records the failure but returns only from the helper, so
        // the calling test still goes on.
        QVERIFY(QDir().mkpath(legacyFolder() + QStringLiteral("/images")));
        writeFile(legacyFolder() + QStringLiteral("/clips.sqlite"), "former history");
        writeFile(legacyFolder() + QStringLiteral("/images/a.bin"), "sealed image");
    }
    void makeCurrentFolder()
    {
        QVERIFY(QDir().mkpath(currentFolder()));
        // The text differs from the one in the former folder, so reading clips.sqlite tells which
        // folder's history lies at a path.
        writeFile(currentFolder() + QStringLiteral("/clips.sqlite"), "current history");
    }
    // Answers nullopt both for a missing item and for an item without data. It looks into the
    // fake's map directly, so it also works while reads are set to fail.
    std::optional<QByteArray> currentKey() const
    {
        const auto it = keychain->items.constFind({currentService, account});
        return it == keychain->items.cend() ? std::nullopt : it->data;
    }
    // A flag that was never written yields an invalid QVariant, which reads as false.
    bool doneFlagSet() const { return defaults->current.value(doneFlag).toBool(); }
};

} // namespace

// QCOMPARE picks this overload up by argument-dependent lookup when two reports differ, so it has
// to stay in the global namespace, outside the unnamed one. Qt Test frees the text with delete[],
// which is why it is allocated by qstrdup.
char *toString(const LegacyMigration::Report &r)
{
    return qstrdup(qPrintable(QStringLiteral("{done=%1 folder=%2 key=%3 legacyKeys=%4 copied=%5 present=%6 legacy=%7 completed=%8}")
                                  .arg(r.alreadyDone)
                                  .arg(LegacyMigration::rawValue(r.folder), LegacyMigration::rawValue(r.databaseKey))
                                  .arg(r.defaultsLegacyKeys)
                                  .arg(r.defaultsCopied)
                                  .arg(r.defaultsAlreadyPresent)
                                  .arg(r.mustUseLegacyLocation)
                                  .arg(r.completed)));
}

// Every test, and every row of a table, works on its own Machine, so no folder, key or flag
// carries over to the next one.
class tst_LegacyMigration : public QObject
{
    Q_OBJECT

private slots:
    void locations();
    void historyFolderBeforeARun_data();
    void historyFolderBeforeARun();
    void run_data();
    void run();
    void keyMismatchIsLoggedAndKeepsFormerLocation();
    void moveFailureIsLogged();
    void aCancelledKeyCopyIsNoFailure();
    void doneFlagStopsEverything();
    void failedRunIsRetriedNextLaunch();
    void currentPathTakenByLinkIsNeverReplaced();
    void preferences();
    void plan_data();
    void plan();
    void planOfDoneMachine();
};

void tst_LegacyMigration::locations()
{
    Machine m;
    QCOMPARE(m.migration.legacyFolderURL(), m.legacyFolder());
    QCOMPARE(m.migration.currentFolderURL(), m.currentFolder());
    // Stored items are found by service name alone plus account, so a changed former name would
    // make a run miss the existing key and report that there is none.
    QCOMPARE(LegacyMigration::legacyKeyService(), legacyService);
    QCOMPARE(LegacyMigration::currentKeyService(), currentService);
}

// Where the history is before a run (the single-writer lock lies there): the former
// folder only while a run would still move it.
void tst_LegacyMigration::historyFolderBeforeARun_data()
{
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("done");
    QTest::addColumn<bool>("former");
    // With nothing on disk the answer is still the current folder, as a path that does not exist
    // yet.
    QTest::newRow("no folder") << false << false << false << false;
    QTest::newRow("current only") << false << true << false << false;
    QTest::newRow("former, move due") << true << false << false << true;
    // A run moves nothing when both folders exist, so the history in use is already the current
    // one.
    QTest::newRow("both") << true << true << false << false;
    QTest::newRow("former after a completed run") << true << false << true << false;
}

void tst_LegacyMigration::historyFolderBeforeARun()
{
    QFETCH(bool, legacy);
    QFETCH(bool, current);
    QFETCH(bool, done);
    QFETCH(bool, former);
    Machine m;
    if (legacy)
        m.makeLegacyFolder();
    if (current)
        m.makeCurrentFolder();
    if (done)
        m.defaults->setBool(true, doneFlag);
    // The function is static and takes only the support path and the preferences, so the answer is
    // available before any migration object has run.
    QCOMPARE(LegacyMigration::historyFolder(m.support.path(), *m.defaults),
             former ? m.legacyFolder() : m.currentFolder());
}

// One row per branch of the key and folder steps. Keys: "none", "legacy" (the former
// key's bytes), "other" (different bytes), "empty" (an item without data).
void tst_LegacyMigration::run_data()
{
    QTest::addColumn<bool>("legacyFolder");
    QTest::addColumn<bool>("currentFolder");
    QTest::addColumn<QString>("legacyItem");
    QTest::addColumn<QString>("currentItem");
    // Names the fault that run() arms before the migration starts; an empty text means none. The
    // words must match the comparisons there, since an unknown word arms nothing.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("mustUseLegacy");
    QTest::addColumn<bool>("completed");

    // Having nothing to migrate counts as completed, so the flag is set and later starts skip the
    // work.
    QTest::newRow("fresh install") << false << false << "none" << "none" << ""
                                   << "noLegacyFolder" << "noLegacyKey" << false << true;
    QTest::newRow("former data only: copy and move") << true << false << "legacy" << "none" << ""
                                                     << "moved" << "copied" << false << true;
    QTest::newRow("current item already holds the former key") << true << false << "legacy" << "legacy" << ""
                                                               << "moved" << "alreadyPresent" << false << true;
    // Without a former key there is nothing to copy and nothing that could mismatch, so the folder
    // moves alone.
    QTest::newRow("former folder without former key") << true << false << "none" << "none" << ""
                                                      << "moved" << "noLegacyKey" << false << true;
    QTest::newRow("former key without former folder") << false << false << "legacy" << "none" << ""
                                                      << "noLegacyFolder" << "copied" << false << true;
    // The key is still copied although the folder stays. The run completes and the current
    // location is used.
    QTest::newRow("both folders: nothing moved") << true << true << "legacy" << "none" << ""
                                                 << "bothExist" << "copied" << false << true;
    // Moving here would put the former database next to a key that is not its own. The key step
    // therefore fails, the folder stays, and the former location remains in use.
    QTest::newRow("current item holds other bytes") << true << false << "legacy" << "other" << ""
                                                    << "moveFailed" << "failed" << true << false;
    // Nothing moves under the current item, so what it holds cannot keep the
    // migration from completing.
    QTest::newRow("other bytes, both folders") << true << true << "legacy" << "other" << ""
                                               << "bothExist" << "alreadyPresent" << false << true;
    QTest::newRow("other bytes, no former folder") << false << false << "legacy" << "other" << ""
                                                   << "noLegacyFolder" << "alreadyPresent" << false << true;
    QTest::newRow("other bytes, former folder moved earlier") << false << true << "legacy" << "other" << ""
                                                              << "noLegacyFolder" << "alreadyPresent" << false << true;
    // No current item exists when the run starts; the hook then stores other bytes just before the
    // add. The outcome has to be the same as for a mismatch that was there from the beginning.
    QTest::newRow("another start stores other bytes during the copy") << true << false << "legacy" << "none" << "race"
                                                                     << "moveFailed" << "failed" << true << false;
    QTest::newRow("listing the former service fails") << true << false << "legacy" << "none" << "list legacy"
                                                      << "moveFailed" << "failed" << true << false;
    // Without a former folder there is no former location to fall back to, so mustUseLegacy is
    // false. The run is still not completed, which leaves the key copy to a later start.
    QTest::newRow("listing fails, no former folder") << false << false << "legacy" << "none" << "list legacy"
                                                     << "noLegacyFolder" << "failed" << false << false;
    QTest::newRow("listing the current service fails") << true << false << "legacy" << "none" << "list current"
                                                       << "moveFailed" << "failed" << true << false;
    QTest::newRow("reading the former item fails") << true << false << "legacy" << "none" << "read legacy"
                                                   << "moveFailed" << "failed" << true << false;
    // An item that exists but holds no data is a failure, not the same as having no former key, so
    // the folder must stay.
    QTest::newRow("former item without data") << true << false << "empty" << "none" << ""
                                              << "moveFailed" << "failed" << true << false;
    QTest::newRow("adding the current item fails") << true << false << "legacy" << "none" << "add"
                                                   << "moveFailed" << "failed" << true << false;
    // A copy counts only once it has been read back; an add that reported success is not enough to
    // let the folder move.
    QTest::newRow("reading the current item back fails") << true << false << "legacy" << "none" << "read current"
                                                         << "moveFailed" << "failed" << true << false;
    // The two steps are reported separately: the key copy stands as copied, while the failed move
    // alone keeps the former location in use and the run open for a retry.
    QTest::newRow("move fails") << true << false << "legacy" << "none" << "move"
                                << "moveFailed" << "copied" << true << false;
}

void tst_LegacyMigration::run()
{
    QFETCH(bool, legacyFolder);
    QFETCH(bool, currentFolder);
    QFETCH(QString, legacyItem);
    QFETCH(QString, currentItem);
    QFETCH(QString, failure);
    QFETCH(QString, folder);
    QFETCH(QString, key);
    QFETCH(bool, mustUseLegacy);
    QFETCH(bool, completed);

    Machine m;
    if (legacyFolder)
        m.makeLegacyFolder();
    if (currentFolder)
        m.makeCurrentFolder();
    // Only "legacy" and "other" are meant to get here. The callers handle "none" and "empty"
    // themselves, because an item without data is stored as nullopt and not as an empty byte
    // array.
    const auto bytes = [](const QString &name) -> std::optional<QByteArray> {
        return name == QLatin1String("legacy") ? legacyKey : name == QLatin1String("other") ? otherKey : QByteArray();
    };
    // The third attribute given to the former item is looked for again on the copy further down,
    // so a copy that drops it fails the test.
    if (legacyItem == QLatin1String("empty"))
        m.keychain->store(legacyService, account, std::nullopt, QStringLiteral("cku"));
    else if (legacyItem != QLatin1String("none"))
        m.keychain->store(legacyService, account, bytes(legacyItem), QStringLiteral("cku"));
    if (currentItem != QLatin1String("none"))
        m.keychain->store(currentService, account, bytes(currentItem));
    // Items of other accounts never count.
    m.keychain->store(currentService, QStringLiteral("someone-else"), otherKey);

    // At most one fault is armed per row. The keychain faults are set per service, so a failure on
    // the former side can be told from one on the current side. EXDEV is what a rename across file
    // systems reports.
    if (failure == QLatin1String("list legacy"))
        m.keychain->failList.insert(legacyService);
    else if (failure == QLatin1String("list current"))
        m.keychain->failList.insert(currentService);
    else if (failure == QLatin1String("read legacy"))
        m.keychain->failRead.insert(legacyService);
    else if (failure == QLatin1String("read current"))
        m.keychain->failRead.insert(currentService);
    else if (failure == QLatin1String("add"))
        m.keychain->failAdd.insert(currentService);
    else if (failure == QLatin1String("move"))
        m.files->moveError = EXDEV;
    else if (failure == QLatin1String("race"))
        m.keychain->beforeAdd = [](FakeMigrationKeychain &k) { k.store(currentService, account, otherKey); };
    // Taken after the set-up and before the run. It is nullopt when no current item was stored,
    // and the check that the item is unchanged is then skipped.
    const std::optional<QByteArray> currentKeyBefore = m.currentKey();

    const Report report = m.migration.run();

    // The steps are compared by their raw text, so the tables can hold plain strings and a failure
    // prints a readable name.
    QCOMPARE(LegacyMigration::rawValue(report.folder), folder);
    QCOMPARE(LegacyMigration::rawValue(report.databaseKey), key);
    QCOMPARE(report.mustUseLegacyLocation, mustUseLegacy);
    QCOMPARE(report.completed, completed);
    QCOMPARE(report.alreadyDone, false);
    // The flag has to follow the report exactly: set after a completed run, and still unset after
    // any other, or the next start would skip the work that is left.
    QCOMPARE(m.doneFlagSet(), completed);

    // The folders: moved whole, or left exactly where they were.
    const QString legacyDatabase = m.legacyFolder() + QStringLiteral("/clips.sqlite");
    const QString currentDatabase = m.currentFolder() + QStringLiteral("/clips.sqlite");
    // The file in the images subfolder is checked too, since a move that took only the database
    // would otherwise pass.
    if (report.folder == FolderStep::moved) {
        QVERIFY(!QFileInfo::exists(m.legacyFolder()));
        QCOMPARE(readFile(currentDatabase), QByteArray("former history"));
        QCOMPARE(readFile(m.currentFolder() + QStringLiteral("/images/a.bin")), QByteArray("sealed image"));
    } else {
        // For a folder the row did not create, the expected content is empty, so these two lines
        // also catch history turning up where there was none.
        QCOMPARE(readFile(legacyDatabase), legacyFolder ? QByteArray("former history") : QByteArray());
        QCOMPARE(readFile(currentDatabase), currentFolder ? QByteArray("current history") : QByteArray());
    }

    // The former item is never touched; a current item that was there is never replaced.
    if (legacyItem == QLatin1String("legacy"))
        QCOMPARE(m.keychain->items.value({legacyService, account}).data, std::optional(legacyKey));
    if (currentKeyBefore)
        QCOMPARE(m.currentKey(), currentKeyBefore);
    // A copy has to match in its bytes and in its accessibility attribute.
    if (report.databaseKey == KeyStep::copied) {
        QCOMPARE(m.currentKey(), std::optional(legacyKey));
        QCOMPARE(m.keychain->items.value({currentService, account}).accessible, std::optional(QStringLiteral("cku")));
    }
    // The folder may only be in use under a current item that holds its key.
    if (report.folder == FolderStep::moved && legacyItem == QLatin1String("legacy"))
        QCOMPARE(m.currentKey(), std::optional(legacyKey));
}

void tst_LegacyMigration::keyMismatchIsLoggedAndKeepsFormerLocation()
{
    Machine m;
    m.makeLegacyFolder();
    m.keychain->store(legacyService, account, legacyKey);
    m.keychain->store(currentService, account, otherKey);

    // The expected message has to be registered before the run. Qt Test also fails the test if the
    // message never arrives, so this line checks the logging as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg, "LegacyMigration: database key copy failed (domain=MigrationError code=-25299)");
    const Report report = m.migration.run();

    // Comparing with a fresh Report also checks the fields that are not set here, which must still
    // have their default values.
    Report expected;
    expected.folder = FolderStep::moveFailed;
    expected.databaseKey = KeyStep::failed;
    expected.mustUseLegacyLocation = true;
    QCOMPARE(report, expected);
    // The call logs show that the mismatch is found before anything is written: neither an add to
    // the current service nor a move of the folder was even tried.
    QVERIFY(!m.keychain->calls.contains(QStringLiteral("add ") + currentService));
    QVERIFY(!m.files->calls.contains(QStringLiteral("move ") + m.legacyFolder()));
}

void tst_LegacyMigration::moveFailureIsLogged()
{
    Machine m;
    m.makeLegacyFolder();
    // No key is stored, so the key step has nothing to fail on and the run gets as far as the
    // move. The expected text is built from EACCES because errno values depend on the platform.
    m.files->moveError = EACCES;
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("LegacyMigration: folder move failed (domain=posix code=%1)").arg(EACCES)));
    QCOMPARE(m.migration.run().folder, FolderStep::moveFailed);
}

// A quit during the keyring's wait cancels the step: not logged as a failure, and
// nothing is moved or marked done, so the next start does it all.
void tst_LegacyMigration::aCancelledKeyCopyIsNoFailure()
{
    Machine m;
    m.makeLegacyFolder();
    m.keychain->store(legacyService, account, legacyKey);
    m.keychain->failList.insert(legacyService);
    // The same listing fails as in the failure rows of run(), but with the cancelled status. The
    // report still says failed; only the logging differs.
    m.keychain->failureStatus = MigrationKeychain::statusCancelled;
    // The pattern matches any warning that has text, so a single logged line fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    const Report report = m.migration.run();
    QCOMPARE(report.databaseKey, KeyStep::failed);
    QCOMPARE(report.folder, FolderStep::moveFailed);
    QVERIFY(!report.completed);
    QVERIFY(!m.doneFlagSet());
}

void tst_LegacyMigration::doneFlagStopsEverything()
{
    Machine m;
    m.makeLegacyFolder();
    m.keychain->store(legacyService, account, legacyKey);
    m.defaults->legacy.insert(QStringLiteral("settings.retention"), QStringLiteral("week"));
    // Written straight into the map, which keeps the set-up out of the call log that is compared
    // below.
    m.defaults->current.insert(doneFlag, true);

    const Report report = m.migration.run();

    Report expected;
    expected.alreadyDone = true;
    expected.completed = true;
    QCOMPARE(report, expected);
    // Reading the flag is the only access to the preferences, and the keychain and the files are
    // not touched at all, although a folder, a key and a setting are waiting.
    QCOMPARE(m.defaults->calls, QStringList{QStringLiteral("bool ") + doneFlag});
    QVERIFY(m.keychain->calls.isEmpty());
    QVERIFY(m.files->calls.isEmpty());
    QVERIFY(QFileInfo::exists(m.legacyFolder()));
}

void tst_LegacyMigration::failedRunIsRetriedNextLaunch()
{
    Machine m;
    m.makeLegacyFolder();
    m.keychain->store(legacyService, account, legacyKey);
    m.keychain->failList.insert(legacyService);

    const Report first = m.migration.run();
    QCOMPARE(first.databaseKey, KeyStep::failed);
    QCOMPARE(first.folder, FolderStep::moveFailed);
    QVERIFY(first.mustUseLegacyLocation);
    QVERIFY(!m.doneFlagSet());

    // The second run uses the same migration object, so it also shows that nothing from the failed
    // first run is remembered: the listing is done again and both steps go through.
    m.keychain->failList.clear();
    const Report second = m.migration.run();
    QCOMPARE(second.databaseKey, KeyStep::copied);
    QCOMPARE(second.folder, FolderStep::moved);
    QVERIFY(second.completed);
    QVERIFY(m.doneFlagSet());

    // The flag set by the second run turns the third one into a no-op.
    QCOMPARE(m.migration.run().alreadyDone, true);
}

void tst_LegacyMigration::currentPathTakenByLinkIsNeverReplaced()
{
    // A dangling link where the current folder belongs: moving onto it would replace
    // the link, so it counts as a current folder and nothing moves.
    Machine m;
    m.makeLegacyFolder();
    // QFileInfo::exists() follows links and answers false for one whose target is missing, so a
    // plain existence test would take this path for free.
    QVERIFY(::symlink("/nonexistent/quorvane", QFile::encodeName(m.currentFolder()).constData()) == 0);

    const Report report = m.migration.run();

    QCOMPARE(report.folder, FolderStep::bothExist);
    QCOMPARE(readFile(m.legacyFolder() + QStringLiteral("/clips.sqlite")), QByteArray("former history"));
    // The link itself has to survive with its old target, not just the former folder.
    QCOMPARE(QFileInfo(m.currentFolder()).symLinkTarget(), QStringLiteral("/nonexistent/quorvane"));
}

void tst_LegacyMigration::preferences()
{
    Machine m;
    m.defaults->legacy = {
        {QStringLiteral("settings.retention"), QStringLiteral("month")},
        {QStringLiteral("settings.appearance"), QStringLiteral("dark")},
        {QStringLiteral("onboarding.completed"), true},
        {doneFlag, true}, // never copied: it would mark this product's run as done
    };
    // This key exists on both sides with different values. The value already set in the current
    // product wins, so "light" must not turn into "dark".
    m.defaults->current = {{QStringLiteral("settings.appearance"), QStringLiteral("light")}};

    const Report report = m.migration.run();

    // The four former keys split into two copied (retention and onboarding) and two counted as
    // already present (appearance and the done flag).
    QCOMPARE(report.defaultsLegacyKeys, 4);
    QCOMPARE(report.defaultsCopied, 2);
    QCOMPARE(report.defaultsAlreadyPresent, 2);
    QCOMPARE(m.defaults->current.value(QStringLiteral("settings.retention")), QVariant(QStringLiteral("month")));
    QCOMPARE(m.defaults->current.value(QStringLiteral("onboarding.completed")), QVariant(true));
    QCOMPARE(m.defaults->current.value(QStringLiteral("settings.appearance")), QVariant(QStringLiteral("light")));
    // The run still marks itself done, but that write is not logged as a "set" call, so an entry
    // here could only come from copying the flag.
    QVERIFY(!m.defaults->calls.contains(QStringLiteral("set ") + doneFlag));
    QVERIFY(report.completed); // set by this run's own completion, not copied
}

void tst_LegacyMigration::plan_data()
{
    QTest::addColumn<bool>("legacyFolder");
    QTest::addColumn<bool>("currentFolder");
    QTest::addColumn<bool>("legacyItem");
    QTest::addColumn<bool>("currentItem");
    QTest::addColumn<bool>("listingFails");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("key");

    QTest::newRow("nothing to do") << false << false << false << false << false << "noLegacyFolder" << "noLegacyKey";
    QTest::newRow("would copy and move") << true << false << true << false << false << "wouldMove" << "wouldCopy";
    QTest::newRow("both present") << true << true << true << true << false << "bothExist" << "alreadyPresent";
    // plan() does not report a listing error: it answers as if there were no former key and still
    // expects the move. run() with the same fault reports a failed key and keeps the folder.
    QTest::newRow("failed listing counts as no item") << true << false << true << false << true
                                                      << "wouldMove" << "noLegacyKey";
}

void tst_LegacyMigration::plan()
{
    QFETCH(bool, legacyFolder);
    QFETCH(bool, currentFolder);
    QFETCH(bool, legacyItem);
    QFETCH(bool, currentItem);
    QFETCH(bool, listingFails);
    QFETCH(QString, folder);
    QFETCH(QString, key);

    Machine m;
    if (legacyFolder)
        m.makeLegacyFolder();
    if (currentFolder)
        m.makeCurrentFolder();
    if (legacyItem)
        m.keychain->store(legacyService, account, legacyKey);
    if (currentItem)
        m.keychain->store(currentService, account, legacyKey);
    if (listingFails)
        m.keychain->failList.insert(legacyService);
    // Of these three former keys only "b" exists on the current side, which gives 3 in total, 1
    // already present and 2 to copy. Its values differ (2 and 3), so overwriting it would show in
    // the comparison of the maps.
    m.defaults->legacy = {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {doneFlag, true}};
    m.defaults->current = {{QStringLiteral("b"), 3}};
    // The snapshots are taken after the set-up, so the comparisons below see only what plan() did.
    const auto itemsBefore = m.keychain->items.size();
    const QVariantMap currentBefore = m.defaults->current;

    const Report report = m.migration.plan();

    QCOMPARE(LegacyMigration::rawValue(report.folder), folder);
    QCOMPARE(LegacyMigration::rawValue(report.databaseKey), key);
    QCOMPARE(report.defaultsLegacyKeys, 3);
    QCOMPARE(report.defaultsAlreadyPresent, 1);
    QCOMPARE(report.defaultsCopied, 2);
    // A plan leaves both fields false in every row, even where it finds nothing to do and a run
    // would complete.
    QVERIFY(!report.mustUseLegacyLocation);
    QVERIFY(!report.completed);

    // Nothing changed.
    QCOMPARE(m.keychain->items.size(), itemsBefore);
    QCOMPARE(m.defaults->current, currentBefore);
    QCOMPARE(QFileInfo::exists(m.legacyFolder()), legacyFolder);
    QCOMPARE(QFileInfo::exists(m.currentFolder()), currentFolder);
    // The logs allow only listings and existence checks. plan() must not even read an item's
    // bytes, so it judges a key by its presence. as_const keeps the loop from detaching the list.
    for (const QString &call : std::as_const(m.keychain->calls))
        QVERIFY2(call.startsWith(QLatin1String("list ")), qPrintable(call));
    for (const QString &call : std::as_const(m.files->calls))
        QVERIFY2(call.startsWith(QLatin1String("exists ")), qPrintable(call));
}

void tst_LegacyMigration::planOfDoneMachine()
{
    Machine m;
    m.makeLegacyFolder();
    m.defaults->current.insert(doneFlag, true);
    // Unlike run(), which also reports completed on a machine that is already done, plan() sets
    // only alreadyDone.
    Report expected;
    expected.alreadyDone = true;
    QCOMPARE(m.migration.plan(), expected);
}

// This main creates a QCoreApplication and no GUI, which is enough for files and fakes and lets
// the tests run without a display.
QTEST_GUILESS_MAIN(tst_LegacyMigration)
#include "tst_LegacyMigration.moc"
