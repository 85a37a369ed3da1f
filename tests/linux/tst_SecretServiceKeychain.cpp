// GLib's headers use "signals" as a member name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "linux/SecretServiceKeychain.h"
#include "storage/KeyProviderError.h"
#include "storage/KeychainKeyProvider.h"

#include "TestServices.h"

#include <QProcess>
#include <QTest>
#include <QUuid>

#include <iostream>
#include <latch>
#include <string>
#include <thread>

namespace {

// Shared by all helpers and tests; what keeps the tests apart is the service name.
const QString account = QStringLiteral("database");

// Another program's schema name: items are matched by service and account alone.
const SecretSchema *foreignSchema()
{
    // The flag makes libsecret leave the schema name out of its searches. The attribute list ends
    // at the null name, and the schema is static because callers keep using the returned pointer.
    static const SecretSchema value = {
        "org.example.OtherProgram", SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

// Frees the error but can clear only its own copy of the pointer, so the caller must not use its
// pointer afterwards. A null error gives an empty text.
QString errorText(GError *error)
{
    const QString text = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    return text;
}

// Writes through libsecret without the class under test, so a test can plant data of any length,
// including lengths the key provider would not accept.
bool storeDirectly(const QString &service, const QByteArray &data)
{
    GError *error = nullptr;
    SecretValue *value = secret_value_new(data.constData(), gssize(data.size()), "application/octet-stream");
    // The null after the last attribute ends the variable argument list. The temporary UTF-8
    // strings live until the whole call has returned, which is long enough for a synchronous
    // store.
    const gboolean ok = secret_password_store_binary_sync(
        foreignSchema(), SECRET_COLLECTION_DEFAULT, "planted by a test", value, nullptr, &error,
        "service", service.toUtf8().constData(), "account", account.toUtf8().constData(), nullptr);
    secret_value_unref(value);
    if (!ok)
        qWarning("store failed: %s", qPrintable(errorText(error)));
    return ok;
}

// Reads back through libsecret, so that a mistake shared by the keychain's own write and read
// cannot hide. The result is empty both when no item exists and when the lookup fails; only a
// failure also prints a warning.
std::optional<QByteArray> readDirectly(const QString &service)
{
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(foreignSchema(), nullptr, &error,
        "service", service.toUtf8().constData(), "account", account.toUtf8().constData(), nullptr);
    if (!value) {
        if (error)
            qWarning("lookup failed: %s", qPrintable(errorText(error)));
        return std::nullopt;
    }
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    // The bytes belong to the secret value, so they are copied before its reference is given up.
    // The explicit length keeps zero bytes inside a key.
    QByteArray data(bytes, qsizetype(length));
    secret_value_unref(value);
    return data;
}

// Asks for all matches; without that flag the search stops at one item and a duplicate would stay
// unseen. A failed search warns and counts as 0.
int countItems(const QString &service)
{
    GError *error = nullptr;
    GList *items = secret_password_search_sync(foreignSchema(), SECRET_SEARCH_ALL, nullptr, &error,
        "service", service.toUtf8().constData(), "account", account.toUtf8().constData(), nullptr);
    if (error)
        qWarning("search failed: %s", qPrintable(errorText(error)));
    const int count = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

void clearItems(const QString &service)
{
    // No place for an error is passed, so a failed removal goes unreported and does not fail the
    // test.
    secret_password_clear_sync(foreignSchema(), nullptr, nullptr, "service", service.toUtf8().constData(),
                               "account", account.toUtf8().constData(), nullptr);
}

// Child mode: wait for "go" on stdin, then get or create the key and print it.
int createKeyInChild(const char *service)
{
    // Blocks until the parent writes a line, which lets the parent start all children before any
    // of them touches the keychain.
    std::string line;
    std::getline(std::cin, line);
    try {
        KeychainKeyProvider provider(std::make_shared<SecretServiceKeychain>(), QString::fromUtf8(service));
        const QByteArray key = provider.key();
        // The parent compares this line as a whole: "key " and two hex digits per byte, so 64
        // digits for a 32-byte key.
        std::cout << "key " << key.toHex().constData() << std::endl;
        return 0;
    } catch (const KeyProviderError &e) {
        // First the kind of error, then the keychain status; missingSecretServiceIsAKeychainError
        // builds the same text to compare with.
        std::cout << "error " << int(e.kind) << ' ' << e.status << std::endl;
        return 2;
    }
}

} // namespace

// Runs the keychain and the key provider against a real Secret Service. Around each test function,
// and each data row, QTest calls init to pick a fresh service name and cleanup to remove what was
// stored under it.
class tst_SecretServiceKeychain : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstRequestCreatesItemSecondProviderReadsIt();
    void addNeverReplacesAnItem();
    void damagedItemIsReportedAndKept_data();
    void damagedItemIsReportedAndKept();
    void concurrentThreadsEndWithOneKey();
    void concurrentProcessesEndWithOneKey();
    void missingSecretServiceIsAKeychainError();
    void cancelledCallsAnswerAtOnceAndCreateNothing();

private:
    // Kept out of the slots, since QTest would otherwise look at it as a test. Returns the trimmed
    // output of the children in the order they were started, or an empty list if one does not
    // start or finish in time.
    QStringList runChildren(int count, const QProcessEnvironment &environment);

    // Empty until init has set it; cleanup depends on that.
    QString m_service;
};

void tst_SecretServiceKeychain::init()
{
    QUORVANE_REQUIRE_SECRET_SERVICE();
    // Process id and random UUID together keep parallel runs, and leftovers of an aborted one,
    // from meeting in the same keyring.
    m_service = QStringLiteral("test.quorvane.%1.%2.dbkey")
                    .arg(QCoreApplication::applicationPid())
                    .arg(QUuid::createUuid().toString(QUuid::Id128));
}

void tst_SecretServiceKeychain::cleanup()
{
    if (!m_service.isEmpty())
        clearItems(m_service);
}

void tst_SecretServiceKeychain::firstRequestCreatesItemSecondProviderReadsIt()
{
    auto keychain = std::make_shared<SecretServiceKeychain>();
    KeychainKeyProvider provider(keychain, m_service);
    // readKey only looks and leaves the keyring as it is; key, called next, creates the item.
    QCOMPARE(provider.readKey(), std::nullopt);

    const QByteArray key = provider.key();
    QCOMPARE(key.size(), 32);
    QCOMPARE(readDirectly(m_service), std::optional<QByteArray>(key));
    QCOMPARE(countItems(m_service), 1);

    // A new provider over a new connection object gets the same bytes, and creates nothing.
    KeychainKeyProvider second(std::make_shared<SecretServiceKeychain>(), m_service);
    QCOMPARE(second.key(), key);
    QCOMPARE(countItems(m_service), 1);

    // The item is in the default collection, labelled, holding the raw 32 bytes.
    GError *error = nullptr;
    // Items are now examined through the service itself, because the simple password calls show
    // neither collection nor label. An open session is needed to transfer secrets.
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    QVERIFY2(service, qPrintable(errorText(error)));
    SecretCollection *collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_LOAD_ITEMS, nullptr, &error);
    QVERIFY2(collection, qPrintable(errorText(error)));
    GHashTable *attributes = secret_attributes_build(foreignSchema(), "service", m_service.toUtf8().constData(),
                                                     "account", account.toUtf8().constData(), nullptr);
    // Loading the secrets is requested here because the item would otherwise have none to return.
    // Without the flag for all matches one item at most comes back, so uniqueness rests on
    // countItems above.
    GList *items = secret_collection_search_sync(collection, foreignSchema(), attributes,
                                                 SECRET_SEARCH_LOAD_SECRETS, nullptr, &error);
    g_hash_table_unref(attributes);
    QCOMPARE(g_list_length(items), 1u);
    SecretItem *item = SECRET_ITEM(items->data);
    gchar *label = secret_item_get_label(item);
    QVERIFY(label && *label);
    g_free(label);
    SecretValue *secret = secret_item_get_secret(item);
    QVERIFY(secret);
    // gnome-keyring keeps no content type (it reads back as text/plain), so the bytes
    // themselves are what must survive.
    gsize length = 0;
    const gchar *bytes = secret_value_get(secret, &length);
    QCOMPARE(QByteArray(bytes, qsizetype(length)), key);
    // The secret is a reference of its own and is released separately; freeing the list then
    // releases the item it was taken from.
    secret_value_unref(secret);
    g_list_free_full(items, g_object_unref);
    g_object_unref(collection);
    g_object_unref(service);
}

void tst_SecretServiceKeychain::addNeverReplacesAnItem()
{
    SecretServiceKeychain keychain;
    const QByteArray first(32, 'a');
    QCOMPARE(keychain.addItem(m_service, account, first), Keychain::statusSuccess);
    // Different bytes are offered the second time, so a silent replacement would show in the
    // direct read that follows.
    QCOMPARE(keychain.addItem(m_service, account, QByteArray(32, 'b')), Keychain::statusDuplicateItem);
    QCOMPARE(readDirectly(m_service), std::optional<QByteArray>(first));
    QCOMPARE(countItems(m_service), 1);

    std::optional<QByteArray> data;
    QCOMPARE(keychain.copyItemData(m_service, account, data), Keychain::statusSuccess);
    QCOMPARE(data, std::optional<QByteArray>(first));
    // The same service with another account finds nothing: both attributes take part in the match.
    QCOMPARE(keychain.copyItemData(m_service, QStringLiteral("other"), data), Keychain::statusItemNotFound);
}

void tst_SecretServiceKeychain::damagedItemIsReportedAndKept_data()
{
    // The rows lie on both sides of the valid 32 bytes. The empty one matters separately: an item
    // that exists but holds nothing must not be taken for a missing one, which would lead to
    // creating a new key.
    QTest::addColumn<QByteArray>("planted");
    QTest::newRow("16 bytes") << QByteArray("0123456789abcdef");
    QTest::newRow("33 bytes") << QByteArray(33, 'x');
    QTest::newRow("empty") << QByteArray();
}

void tst_SecretServiceKeychain::damagedItemIsReportedAndKept()
{
    QFETCH(QByteArray, planted);
    QVERIFY(storeDirectly(m_service, planted));

    KeychainKeyProvider provider(std::make_shared<SecretServiceKeychain>(), m_service);
    // The second attempt with the same provider shows that the first failure neither repaired the
    // item nor changed the answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            provider.key();
            QFAIL("a damaged item gave a key");
        } catch (const KeyProviderError &e) {
            QCOMPARE(e, KeyProviderError::malformedStoredKey());
        }
    }
    // The planted bytes must survive, as replacing them would destroy whatever could still be
    // recovered from the item.
    QCOMPARE(readDirectly(m_service), std::optional<QByteArray>(planted));
    QCOMPARE(countItems(m_service), 1);
}

void tst_SecretServiceKeychain::concurrentThreadsEndWithOneKey()
{
    constexpr int creators = 8;
    // Every thread first builds its own provider and connection and then waits here, so that the
    // eight key() calls overlap as closely as possible.
    std::latch start(creators);
    // Both vectors have their full size before the threads start and thread i writes only entry i,
    // so no lock is needed.
    std::vector<QByteArray> keys(creators);
    std::vector<std::optional<KeyProviderError>> errors(creators);
    std::vector<std::thread> threads;
    for (int i = 0; i < creators; ++i) {
        threads.emplace_back([&, i] {
            KeychainKeyProvider provider(std::make_shared<SecretServiceKeychain>(), m_service);
            start.arrive_and_wait();
            try {
                keys[i] = provider.key();
            } catch (const KeyProviderError &e) {
                // An exception leaving a thread function would end the whole program, so it is
                // stored and judged after the join.
                errors[i] = e;
            }
        });
    }
    // All threads are joined before the first check: a failing check returns from the test, and
    // destroying a thread that is still joinable terminates the program.
    for (auto &thread : threads)
        thread.join();

    for (int i = 0; i < creators; ++i) {
        QVERIFY2(!errors[i], qPrintable(QStringLiteral("status %1").arg(errors[i] ? errors[i]->status : 0)));
        QCOMPARE(keys[i].size(), 32);
        QCOMPARE(keys[i], keys[0]);
    }
    QCOMPARE(readDirectly(m_service), std::optional<QByteArray>(keys[0]));
    QCOMPARE(countItems(m_service), 1);
}

QStringList tst_SecretServiceKeychain::runChildren(int count, const QProcessEnvironment &environment)
{
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < count; ++i) {
        auto child = std::make_unique<QProcess>();
        child->setProcessEnvironment(environment);
        child->setProcessChannelMode(QProcess::SeparateChannels);
        // Runs this same executable again; main recognises the option and enters createKeyInChild
        // instead of the tests.
        child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--create-key"), m_service});
        // Returning early destroys the QProcess objects, which kills children that are still
        // running.
        if (!child->waitForStarted(60000))
            return {};
        children.push_back(std::move(child));
    }
    // All are running and blocked on stdin: release them together.
    for (auto &child : children)
        child->write("go\n");
    QStringList outputs;
    for (auto &child : children) {
        // Data already written is still sent before the channel closes.
        child->closeWriteChannel();
        if (!child->waitForFinished(120000))
            return {};
        outputs << QString::fromLatin1(child->readAllStandardOutput()).trimmed();
    }
    return outputs;
}

void tst_SecretServiceKeychain::concurrentProcessesEndWithOneKey()
{
    // Processes race each other and, at the same time, threads of this process.
    constexpr int threadCount = 3;
    std::vector<QByteArray> threadKeys(threadCount);
    // Three threads plus the main thread make four arrivals, so the threads are let go just as
    // this thread begins to start the children.
    std::latch start(threadCount + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            KeychainKeyProvider provider(std::make_shared<SecretServiceKeychain>(), m_service);
            start.arrive_and_wait();
            // A failure leaves the thread's entry empty, and the comparison with the stored key
            // below then reports it.
            try {
                threadKeys[i] = provider.key();
            } catch (const KeyProviderError &) {
            }
        });
    }
    start.arrive_and_wait();
    const QStringList outputs = runChildren(5, QProcessEnvironment::systemEnvironment());
    for (auto &thread : threads)
        thread.join();

    // Catches the empty list of a failed run, for which the loop over the outputs would check
    // nothing.
    QCOMPARE(outputs.size(), 5);
    const std::optional<QByteArray> stored = readDirectly(m_service);
    QVERIFY(stored);
    QCOMPARE(stored->size(), 32);
    for (const QString &output : outputs)
        QCOMPARE(output, QStringLiteral("key ") + QString::fromLatin1(stored->toHex()));
    for (const QByteArray &key : threadKeys)
        QCOMPARE(key, *stored);
    QCOMPARE(countItems(m_service), 1);
}

void tst_SecretServiceKeychain::missingSecretServiceIsAKeychainError()
{
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The path lies in a fresh temporary directory where no socket exists. Only the child's
    // environment is changed, so countItems below still asks the real service in this process.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus-here")));
    const QStringList outputs = runChildren(1, environment);
    QCOMPARE(outputs, QStringList{QStringLiteral("error %1 %2")
                                      .arg(int(KeyProviderError::Case::keychain))
                                      .arg(SecretServiceKeychain::statusNotAvailable)});
    QCOMPARE(countItems(m_service), 0);
}

// Cancelling lasts: calls made on the object after cancel() also answer with the cancelled status,
// and a lookup leaves its output empty.
void tst_SecretServiceKeychain::cancelledCallsAnswerAtOnceAndCreateNothing()
{
    SecretServiceKeychain keychain;
    const QByteArray first(32, 'c');
    QCOMPARE(keychain.addItem(m_service, account, first), Keychain::statusSuccess);
    // From another thread, as a quit signal's watcher does it.
    std::thread([&] { keychain.cancel(); }).join();

    std::optional<QByteArray> data;
    QCOMPARE(keychain.copyItemData(m_service, account, data), SecretServiceKeychain::statusCancelled);
    QCOMPARE(data, std::nullopt);
    QCOMPARE(keychain.addItem(m_service, QStringLiteral("other"), QByteArray(32, 'd')),
             SecretServiceKeychain::statusCancelled);
    QCOMPARE(countItems(m_service), 1);
    // Another keychain object is not affected.
    SecretServiceKeychain other;
    QCOMPARE(other.copyItemData(m_service, account, data), Keychain::statusSuccess);
    QCOMPARE(data, std::optional<QByteArray>(first));
}

// Written by hand instead of using a QTest main macro, because the child mode has to be recognised
// before QTest parses the arguments and would reject the unknown option. The child then runs
// without a QCoreApplication.
int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--create-key") == 0)
        return createKeyInChild(argv[2]);
    QCoreApplication app(argc, argv);
    tst_SecretServiceKeychain test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SecretServiceKeychain.moc"
