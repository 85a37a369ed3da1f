/*
 * Runs a table of key errors through description() and checks the wording a user would read. Each
 * row pairs an error, built by one of the KeyProviderError factories, with fragments that must all
 * occur in its text. Since only fragments are compared, the rest of a sentence may change without
 * touching the table.
 */
#include "platform/Keychain.h"
#include "storage/KeyProviderError.h"

#include <QTest>

// What the start-up alert says when the key of the history cannot be had: what
// happened and what the user can do, never the keyring's status number.
class tst_KeyProviderError : public QObject
{
    Q_OBJECT

private slots:
    void describesInTheUsersWords_data();
    void describesInTheUsersWords();
};

// Qt Test calls this before the test of the same name, which then runs once for each row.
void tst_KeyProviderError::describesInTheUsersWords_data()
{
    QTest::addColumn<KeyProviderError>("error");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("no Secret Service") << KeyProviderError::keychain(Keychain::statusNotAvailable)
                                       << QStringList{"No keyring service answers on the session bus",
                                                      "Start gnome-keyring or another Secret Service provider"};
    QTest::newRow("locked, unlock refused") << KeyProviderError::keychain(Keychain::statusLocked)
                                            << QStringList{"keyring is locked and was not unlocked",
                                                           "unlock the keyring"};
    QTest::newRow("prompt cancelled") << KeyProviderError::keychain(Keychain::statusCancelled)
                                      << QStringList{"cancelled", "unlock the keyring"};
    QTest::newRow("access refused") << KeyProviderError::keychain(Keychain::statusAccessDenied)
                                    << QStringList{"refused Quorvane access", "Allow Quorvane"};
    QTest::newRow("no default keyring") << KeyProviderError::keychain(Keychain::statusNoSuchCollection)
                                        << QStringList{"no default keyring", "Create one"};
    QTest::newRow("lock file") << KeyProviderError::keychain(Keychain::statusIO)
                               << QStringList{"lock file", "XDG_RUNTIME_DIR"};
    QTest::newRow("another creator") << KeyProviderError::keychain(Keychain::statusDuplicateItem)
                                     << QStringList{"Another program", "Start Quorvane again"};
    // A status without wording of its own gets the general text: -26276 and the made-up -4711
    // expect the same words.
    QTest::newRow("any other failure") << KeyProviderError::keychain(-26276)
                                       << QStringList{"keyring failed", "runs and is unlocked"};
    QTest::newRow("unknown status") << KeyProviderError::keychain(-4711)
                                    << QStringList{"keyring failed", "runs and is unlocked"};
    QTest::newRow("damaged item") << KeyProviderError::malformedStoredKey()
                                  << QStringList{"damaged", "not 32 bytes long", "restore the keyring"};
    // The second fragment matters as much as the first: a new key could not open the existing
    // history, so the user must learn that none is made.
    QTest::newRow("key of the history missing") << KeyProviderError::missingStoredKey()
                                                << QStringList{"key of the existing history is missing from the keyring",
                                                               "does not make a new key"};
    QTest::newRow("no random bytes") << KeyProviderError::randomGenerationFailed(-67)
                                     << QStringList{"could not generate a random key"};
}

void tst_KeyProviderError::describesInTheUsersWords()
{
    QFETCH(KeyProviderError, error);
    QFETCH(QStringList, words);

    const QString text = error.description();
    // The match is case-sensitive, and a failure prints the whole text instead of just the missing
    // fragment.
    for (const QString &word : words)
        QVERIFY2(text.contains(word), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("status"), Qt::CaseInsensitive), qPrintable(text));
    // The number is searched without its sign, so for -26276 the text may contain neither 26276
    // nor -26276. Status 0 is left out because a plain 0 could stand in ordinary text.
    if (error.status != 0)
        QVERIFY2(!text.contains(QString::number(qAbs(error.status))), qPrintable(text));
}

QTEST_GUILESS_MAIN(tst_KeyProviderError)
#include "tst_KeyProviderError.moc"
