// Before any Qt header: GLib uses `signals` as a field name, Qt defines it as a macro.
#include <libsecret/secret.h>

#include "migration/MigrationError.h"
#include "linux/SystemMigrationKeychain.h"

#include <QTest>
#include <QUuid>


// Runs against the real Secret Service that the test command starts.
class tst_SystemMigrationKeychain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void unknownServiceIsEmpty();
    void addListAndRead();
    void addNeverReplaces();
    void seesItemsOfOtherPrograms();

private:
    QString freshService()
    {
        const QString service = QStringLiteral("test.migration.%1.dbkey").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        m_services.append(service);
        return service;
    }
    QStringList m_services;
    SystemMigrationKeychain m_keychain;
};

void tst_SystemMigrationKeychain::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("QUORVANE_SERVICES_INNER"))
        QSKIP("needs the private keyring of scripts/with-services.sh");
}

void tst_SystemMigrationKeychain::cleanup()
{
    for (const QString &service : std::as_const(m_services)) {
        GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
        const QByteArray utf8 = service.toUtf8();
        g_hash_table_insert(attributes, const_cast<char *>("service"), const_cast<char *>(utf8.constData()));
        secret_password_clearv_sync(nullptr, attributes, nullptr, nullptr);
        g_hash_table_unref(attributes);
    }
    m_services.clear();
}

void tst_SystemMigrationKeychain::unknownServiceIsEmpty()
{
    const QString service = freshService();
    QCOMPARE(m_keychain.listItems(service), QList<KeychainItemInfo>());
    QCOMPARE(m_keychain.readData(service, QStringLiteral("database")), std::nullopt);
}

void tst_SystemMigrationKeychain::addListAndRead()
{
    const QString service = freshService();
    QByteArray key(32, '\0'); // binary, zero bytes included
    for (int i = 0; i < key.size(); ++i)
        key[i] = char(i * 37);

    m_keychain.add(service, QStringLiteral("database"), key, QStringLiteral("cku"));
    m_keychain.add(service, QStringLiteral("second"), QByteArray("x"), std::nullopt);

    QList<KeychainItemInfo> items = m_keychain.listItems(service);
    std::sort(items.begin(), items.end(), [](auto &a, auto &b) { return a.account < b.account; });
    // The keyring has no accessibility classes to report.
    QCOMPARE(items, (QList<KeychainItemInfo>{{QStringLiteral("database"), std::nullopt},
                                             {QStringLiteral("second"), std::nullopt}}));
    QCOMPARE(m_keychain.readData(service, QStringLiteral("database")), std::optional(key));
    QCOMPARE(m_keychain.readData(service, QStringLiteral("absent")), std::nullopt);
}

void tst_SystemMigrationKeychain::addNeverReplaces()
{
    const QString service = freshService();
    m_keychain.add(service, QStringLiteral("database"), QByteArray(32, 'A'), std::nullopt);
    m_keychain.add(service, QStringLiteral("database"), QByteArray(32, 'B'), std::nullopt); // succeeds, changes nothing
    QCOMPARE(m_keychain.readData(service, QStringLiteral("database")), std::optional(QByteArray(32, 'A')));
    QCOMPARE(m_keychain.listItems(service).size(), 1);
}

void tst_SystemMigrationKeychain::seesItemsOfOtherPrograms()
{
    // The former product stored its item under a schema of its own name; only the
    // attributes count.
    static const SecretSchema foreign = {
        "org.example.Other", SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    const QString service = freshService();
    const QByteArray utf8 = service.toUtf8();
    SecretValue *value = secret_value_new("0123456789abcdef0123456789abcdef", 32, "application/octet-stream");
    GError *error = nullptr;
    QVERIFY(secret_password_store_binary_sync(&foreign, SECRET_COLLECTION_DEFAULT, "former key", value, nullptr,
                                              &error, "service", utf8.constData(), "account", "database", nullptr));
    secret_value_unref(value);
    QVERIFY(!error);

    QCOMPARE(m_keychain.listItems(service), (QList<KeychainItemInfo>{{QStringLiteral("database"), std::nullopt}}));
    QCOMPARE(m_keychain.readData(service, QStringLiteral("database")),
             std::optional(QByteArray("0123456789abcdef0123456789abcdef")));
}

QTEST_GUILESS_MAIN(tst_SystemMigrationKeychain)
#include "tst_SystemMigrationKeychain.moc"
