// Before any Qt header: GLib uses `signals` as a field name, Qt defines it as a macro.
#include <libsecret/secret.h>

#include "TestFiles.h"

#include "migration/LegacyMigration.h"
#include "linux/SecretServiceKeychain.h"
#include "linux/SystemMigrationDefaults.h"
#include "linux/SystemMigrationKeychain.h"
#include "storage/KeychainKeyProvider.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/rand.h>

namespace {

// HOME and the XDG folders point here before QStandardPaths or QSettings look.
QTemporaryDir *home()
{
    // Made on the first call, which comes from main, and the same folder for the whole process; it
    // is deleted when statics are destroyed at exit, so the returned pointer stays good through
    // every test.
    static QTemporaryDir dir;
    return &dir;
}

// Removes what the keyring holds under this service for the account "database", the pair under
// which makeFormerProduct adds its key.
void clearKeyItem(const QString &service)
{
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    // The table has no destroy functions and only borrows its strings, so this array has to live
    // until the lookup is over; the unref below frees the table alone.
    const QByteArray utf8 = service.toUtf8();
    g_hash_table_insert(attributes, const_cast<char *>("service"), const_cast<char *>(utf8.constData()));
    g_hash_table_insert(attributes, const_cast<char *>("account"), const_cast<char *>("database"));
    // Without a schema the match rests on the two attributes alone. Result and error are dropped,
    // because finding no item is the normal case on a fresh keyring.
    secret_password_clearv_sync(nullptr, attributes, nullptr, nullptr);
    g_hash_table_unref(attributes);
}

QByteArray randomKey()
{
    // New bytes on each call, so two keys made in one test differ and a comparison shows which of
    // them an item holds.
    QByteArray key(32, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), int(key.size()));
    return key;
}

} // namespace

// One start of the program on a machine that still has the former product's data:
// real folders under a temporary home, the real keyring, the real settings files.
class tst_LegacyMigrationOnLinux : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void formerDataIsCarriedOver();
    void foreignCurrentKeyKeepsFormerLocation();

private:
    // Builds a new object with new keychain and defaults on each call, as a new start would: a
    // second run knows only what the first left in files and keyring.
    LegacyMigration migration() const
    {
        return LegacyMigration(LegacyMigration::defaultSupportDirectory(), std::make_shared<SystemMigrationKeychain>(),
                               std::make_shared<SystemMigrationDefaults>());
    }
    // These two must name the same folders as the XDG variables set in main.
    QString dataHome() const { return home()->filePath(QStringLiteral(".local/share")); }
    QString configHome() const { return home()->filePath(QStringLiteral(".config")); }

    // Lays out two data files, two former settings and the former key. The current settings
    // already hold one of the two names with another value, so a run meets both a setting to copy
    // and one to leave.
    void makeFormerProduct(const QByteArray &key)
    {
        writeFile(dataHome() + QStringLiteral("/Strayfold/clips.sqlite"), "former history");
        writeFile(dataHome() + QStringLiteral("/Strayfold/images/0a1b.bin"), "sealed image");
        writeFile(configHome() + QStringLiteral("/Strayfold/Strayfold.conf"),
                  "[General]\nsettings.retention=month\nsettings.appearance=dark\n");
        writeFile(configHome() + QStringLiteral("/Quorvane/Quorvane.conf"), "[General]\nsettings.appearance=light\n");
        SystemMigrationKeychain().add(LegacyMigration::legacyKeyService(), QStringLiteral("database"), key,
                                      std::nullopt);
    }
};

void tst_LegacyMigrationOnLinux::initTestCase()
{
    // The test deletes the product's key items, so it only runs in the private keyring.
    if (qEnvironmentVariableIsEmpty("QUORVANE_SERVICES_INNER"))
        QSKIP("needs the private keyring of scripts/with-services.sh");
    // Shows that the environment set in main took effect; a failure here keeps the tests from
    // migrating some other data folder.
    QCOMPARE(LegacyMigration::defaultSupportDirectory(), dataHome());
}

// Runs before each test. The settings folder has to go too, since a done flag left by one test
// would make the next one's run stop at once. Removing a folder that doesn't exist counts as
// success, so the first pass works as well.
void tst_LegacyMigrationOnLinux::init()
{
    clearKeyItem(LegacyMigration::legacyKeyService());
    clearKeyItem(LegacyMigration::currentKeyService());
    QVERIFY(QDir(dataHome()).removeRecursively());
    QVERIFY(QDir(configHome()).removeRecursively());
}

void tst_LegacyMigrationOnLinux::cleanupTestCase()
{
    clearKeyItem(LegacyMigration::legacyKeyService());
    clearKeyItem(LegacyMigration::currentKeyService());
}

void tst_LegacyMigrationOnLinux::formerDataIsCarriedOver()
{
    const QByteArray key = randomKey();
    makeFormerProduct(key);

    const LegacyMigration::Report report = migration().run();

    QCOMPARE(report.folder, LegacyMigration::FolderStep::moved);
    QCOMPARE(report.databaseKey, LegacyMigration::KeyStep::copied);
    // Former names are retention and appearance, hence 2; retention is new and copied, appearance
    // exists already and is only counted.
    QCOMPARE(report.defaultsLegacyKeys, 2);
    QCOMPARE(report.defaultsCopied, 1);
    QCOMPARE(report.defaultsAlreadyPresent, 1);
    QVERIFY(!report.mustUseLegacyLocation);
    QVERIFY(report.completed);

    QVERIFY(!QFileInfo::exists(dataHome() + QStringLiteral("/Strayfold")));
    QCOMPARE(readFile(dataHome() + QStringLiteral("/Quorvane/clips.sqlite")), QByteArray("former history"));
    QCOMPARE(readFile(dataHome() + QStringLiteral("/Quorvane/images/0a1b.bin")), QByteArray("sealed image"));

    // The store's own key provider now finds the key that encrypted the moved history;
    // the former item stays.
    auto keyring = std::make_shared<SecretServiceKeychain>();
    QCOMPARE(KeychainKeyProvider(keyring, KeychainKeyProvider::defaultService()).key(), key);
    QCOMPARE(KeychainKeyProvider(keyring, LegacyMigration::legacyKeyService()).readKey(), std::optional(key));

    // Opens the Quorvane.conf that makeFormerProduct wrote under the temporary home. Retention
    // came over as month, while appearance is still light, not the former dark: a present value
    // wins.
    QSettings current(QStringLiteral("Quorvane"), QStringLiteral("Quorvane"));
    QCOMPARE(current.value(QStringLiteral("settings.retention")).toString(), QStringLiteral("month"));
    QCOMPARE(current.value(QStringLiteral("settings.appearance")).toString(), QStringLiteral("light"));
    QCOMPARE(current.value(QStringLiteral("migration.fromStrayfold.done")).toString(), QStringLiteral("true"));

    // The next start reads the flag and does nothing else.
    const LegacyMigration::Report next = migration().run();
    QVERIFY(next.alreadyDone);
    QVERIFY(next.completed);
}

// With a different key already under the current service, the former key can't be copied, so the
// history has to stay where its own key is still used.
void tst_LegacyMigrationOnLinux::foreignCurrentKeyKeepsFormerLocation()
{
    const QByteArray formerKey = randomKey();
    makeFormerProduct(formerKey);
    const QByteArray currentKey = randomKey();
    SystemMigrationKeychain().add(LegacyMigration::currentKeyService(), QStringLiteral("database"), currentKey,
                                  std::nullopt);

    // Has to be set before the run. The text must match in full, and the test also fails if the
    // warning never comes.
    QTest::ignoreMessage(QtWarningMsg, "LegacyMigration: database key copy failed (domain=MigrationError code=-25299)");
    const LegacyMigration::Report report = migration().run();

    QCOMPARE(report.databaseKey, LegacyMigration::KeyStep::failed);
    QCOMPARE(report.folder, LegacyMigration::FolderStep::moveFailed);
    QVERIFY(report.mustUseLegacyLocation);
    QVERIFY(!report.completed);
    QCOMPARE(readFile(dataHome() + QStringLiteral("/Strayfold/clips.sqlite")), QByteArray("former history"));
    // Not even an empty new folder may appear.
    QVERIFY(!QFileInfo::exists(dataHome() + QStringLiteral("/Quorvane")));

    auto keyring = std::make_shared<SecretServiceKeychain>();
    // Neither key was overwritten by the failed copy.
    QCOMPARE(KeychainKeyProvider(keyring, LegacyMigration::legacyKeyService()).key(), formerKey);
    QCOMPARE(KeychainKeyProvider(keyring, KeychainKeyProvider::defaultService()).key(), currentKey);
    QSettings current(QStringLiteral("Quorvane"), QStringLiteral("Quorvane"));
    // No flag is stored, so a later start doesn't take the migration for done.
    QVERIFY(!current.contains(QStringLiteral("migration.fromStrayfold.done")));
}

// Written out instead of a QTEST macro because the variables must be set before the application
// object exists.
int main(int argc, char **argv)
{
    const QByteArray path = QFile::encodeName(home()->path());
    qputenv("HOME", path);
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    QCoreApplication app(argc, argv);
    tst_LegacyMigrationOnLinux test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LegacyMigrationOnLinux.moc"
