/*
 * Moves a user's database key, data folder and preferences from the former names to the current
 * ones. run goes through them in that order: a failed key step holds the folder back, while
 * preferences are copied either way. The done flag is set last, and only when neither the key nor
 * the folder step failed, so an unfinished run is repeated. plan fills the same report from reads
 * alone, and historyFolder tells where the history lies before a run.
 */
#include "migration/LegacyMigration.h"

#include "migration/MigrationDefaults.h"
#include "migration/MigrationError.h"
#include "migration/MigrationFileManager.h"
#include "migration/MigrationKeychain.h"
#include "storage/KeychainKeyProvider.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcMigration, "app.quorvane.Quorvane.Kit.migration")

const QString keyCopyStep = QStringLiteral("database key copy");
const QString folderMoveStep = QStringLiteral("folder move");
const QString legacyFolderName = QStringLiteral("/Strayfold");
const QString currentFolderName = QStringLiteral("/Quorvane");

void logFailure(const QString &step, const QString &domain, qint64 code)
{
    qCWarning(lcMigration).noquote()
        << QStringLiteral("LegacyMigration: %1 failed (domain=%2 code=%3)").arg(step, domain).arg(code);
}

bool hasAccount(const QList<KeychainItemInfo> &items, const QString &account)
{
    return std::any_of(items.cbegin(), items.cend(),
                       [&](const KeychainItemInfo &item) { return item.account == account; });
}

// A keyring failure of the key step: logged, and the step has failed.
template <typename Call>
bool keychainCall(Call &&call)
{
    // Any exception ends here as false, which copyDatabaseKey turns into KeyStep::failed. run can
    // then go on to its other steps and still give a report.
    try {
        call();
        return true;
    } catch (const MigrationError &error) {
        // A quit cut the call short: nothing went wrong, and the next start tries again.
        if (error.status == MigrationKeychain::statusCancelled)
            qCDebug(lcMigration).noquote() << QStringLiteral("LegacyMigration: %1 cancelled").arg(keyCopyStep);
        else
            logFailure(keyCopyStep, MigrationError::domain(), error.status);
    } catch (const std::exception &) {
        logFailure(keyCopyStep, QStringLiteral("std::exception"), 0);
    } catch (...) {
        logFailure(keyCopyStep, QStringLiteral("unknown"), 0);
    }
    return false;
}

} // namespace

QString LegacyMigration::legacyKeyService()
{
    return QStringLiteral("app.strayfold.Strayfold.dbkey");
}

QString LegacyMigration::currentKeyService()
{
    return KeychainKeyProvider::defaultService();
}

QString LegacyMigration::keyAccount()
{
    return QStringLiteral("database");
}

QString LegacyMigration::doneFlagKey()
{
    return QStringLiteral("migration.fromStrayfold.done");
}

QString LegacyMigration::defaultSupportDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// Names the former folder under the same condition that makes run try the move: no done flag,
// former folder there, current one absent. After a failed move all three still hold, so the former
// folder is named again. When both folders exist the answer is the current one.
QString LegacyMigration::historyFolder(const QString &supportDirectory, const MigrationDefaults &defaults)
{
    const QString support = QDir::cleanPath(supportDirectory);
    const QString legacy = support + legacyFolderName;
    const QString current = support + currentFolderName;
    // There is no instance here to take a file manager from, so a plain one does the looking.
    const MigrationFileManager files;
    if (!defaults.boolValue(doneFlagKey()) && files.fileExists(legacy) && !files.fileExists(current))
        return legacy;
    return current;
}

LegacyMigration::LegacyMigration(const QString &supportDirectory, std::shared_ptr<MigrationKeychain> keychain,
                                 std::shared_ptr<MigrationDefaults> defaults,
                                 std::shared_ptr<const MigrationFileManager> fileManager)
    : m_supportDirectory(QDir::cleanPath(supportDirectory))
    , m_keychain(std::move(keychain))
    , m_defaults(std::move(defaults))
    , m_fileManager(fileManager ? std::move(fileManager) : std::make_shared<const MigrationFileManager>())
{
    // Only the file manager has a fallback; the keyring and the preferences must be given.
    Q_ASSERT(m_keychain && m_defaults);
}

QString LegacyMigration::legacyFolderURL() const
{
    return m_supportDirectory + legacyFolderName;
}

QString LegacyMigration::currentFolderURL() const
{
    return m_supportDirectory + currentFolderName;
}

LegacyMigration::Report LegacyMigration::run() const
{
    Report report;
    if (m_defaults->boolValue(doneFlagKey())) {
        // The other fields keep their defaults, so noLegacyFolder and noLegacyKey in such a report
        // mean that nothing was looked at.
        report.alreadyDone = true;
        report.completed = true;
        return report;
    }

    // Both looked at before anything changes.
    const bool legacyExists = m_fileManager->fileExists(legacyFolderURL());
    const bool currentExists = m_fileManager->fileExists(currentFolderURL());

    // The key goes before the folder, so that a moved history never waits for a key that could not
    // be copied. The argument says whether a move is due, which decides how strictly the current
    // key is checked.
    report.databaseKey = copyDatabaseKey(legacyExists && !currentExists);

    if (!legacyExists) {
        report.folder = FolderStep::noLegacyFolder;
    } else if (currentExists) {
        // Nothing is merged or replaced: the former folder stays beside the current one. This does
        // not count as a failure, so the run can still complete.
        report.folder = FolderStep::bothExist;
    } else if (report.databaseKey == KeyStep::failed) {
        // The history stays where its own key can open it.
        report.folder = FolderStep::moveFailed;
    } else if (const int error = m_fileManager->moveItem(legacyFolderURL(), currentFolderURL()); error != 0) {
        logFailure(folderMoveStep, QStringLiteral("posix"), error);
        report.folder = FolderStep::moveFailed;
    } else {
        report.folder = FolderStep::moved;
    }

    // Runs even when the key or the folder failed. A later run finds these preferences present and
    // leaves them alone.
    copyDefaults(report);

    // Only a folder that should have moved and did not sends the store to the former location. If
    // both folders exist and the key step failed, this stays false and completed is false too.
    report.mustUseLegacyLocation = report.folder == FolderStep::moveFailed;
    report.completed = report.databaseKey != KeyStep::failed && report.folder != FolderStep::moveFailed;
    // Written last, so a start that was interrupted is repeated. The steps bear that: a key copied
    // earlier is found present and equal, a moved folder shows as noLegacyFolder, and preferences
    // already copied are skipped.
    if (report.completed)
        m_defaults->setBool(true, doneFlagKey());
    return report;
}

// Answers failed whenever a keyring call fails or the former item has no data. The former item is
// only read, never changed or removed, so it can still open the history if the folder stays
// behind.
LegacyMigration::KeyStep LegacyMigration::copyDatabaseKey(bool folderToMove) const
{
    const QString account = keyAccount();

    QList<KeychainItemInfo> legacyItems;
    if (!keychainCall([&] { legacyItems = m_keychain->listItems(legacyKeyService()); }))
        return KeyStep::failed;
    const auto legacyItem = std::find_if(legacyItems.cbegin(), legacyItems.cend(),
                                         [&](const KeychainItemInfo &item) { return item.account == account; });
    // No former key is not a failure: the folder may still move and the run may complete.
    if (legacyItem == legacyItems.cend())
        return KeyStep::noLegacyKey;

    QList<KeychainItemInfo> currentItems;
    if (!keychainCall([&] { currentItems = m_keychain->listItems(currentKeyService()); }))
        return KeyStep::failed;
    const bool currentPresent = hasAccount(currentItems, account);

    std::optional<QByteArray> legacyData;
    if (!keychainCall([&] { legacyData = m_keychain->readData(legacyKeyService(), account); }))
        return KeyStep::failed;
    if (!legacyData)
        return KeyStep::failed; // an item without data: nothing to carry over

    if (!currentPresent) {
        // The copy keeps the accessibility class of the former item when the store recorded one.
        const QString accessible = legacyItem->accessible.value_or(MigrationKeychain::accessibleAfterFirstUnlock());
        // add leaves an existing item unchanged and reports success, so an item made since the
        // listing is not overwritten. That is also why success here does not prove which key is
        // stored.
        if (!keychainCall([&] { m_keychain->add(currentKeyService(), account, *legacyData, accessible); }))
            return KeyStep::failed;
    }

    // The current item must hold the former key before the former folder may move
    // under it: an item made meanwhile by another start, or by an earlier install,
    // could not open the former history. The former item and folder then stay in use.
    // Without a folder to move, the current item opens the current history whatever
    // it holds; failing here would only keep the migration from ever completing.
    if (!folderToMove)
        return currentPresent ? KeyStep::alreadyPresent : KeyStep::copied;
    std::optional<QByteArray> currentData;
    if (!keychainCall([&] { currentData = m_keychain->readData(currentKeyService(), account); }))
        return KeyStep::failed;
    // No call has thrown at this point, so the log gets the duplicate-item status, whether the
    // current key is missing or differs.
    if (!currentData || *currentData != *legacyData) {
        logFailure(keyCopyStep, MigrationError::domain(), MigrationKeychain::statusDuplicateItem);
        return KeyStep::failed;
    }
    return currentPresent ? KeyStep::alreadyPresent : KeyStep::copied;
}

// Current preferences win over former ones. A done flag among the former values is not carried
// over, because it would mark the migration as finished even after a failed step. It is counted as
// already present, so the two counts add up: of 10 former keys with 3 skipped, 7 are copied.
void LegacyMigration::copyDefaults(Report &report) const
{
    const QVariantMap legacy = m_defaults->legacyValues();
    const QSet<QString> current = m_defaults->currentKeys();
    report.defaultsLegacyKeys = int(legacy.size());
    for (auto it = legacy.cbegin(); it != legacy.cend(); ++it) {
        if (current.contains(it.key()) || it.key() == doneFlagKey()) {
            ++report.defaultsAlreadyPresent;
        } else {
            m_defaults->set(it.value(), it.key());
            ++report.defaultsCopied;
        }
    }
}

// Lists keyring items but never reads their data. A current key that differs from the former one
// therefore shows as alreadyPresent, where run would report failed if a folder had to move.
// completed stays false in every plan.
LegacyMigration::Report LegacyMigration::plan() const
{
    Report report;
    if (m_defaults->boolValue(doneFlagKey())) {
        report.alreadyDone = true;
        return report;
    }

    const bool legacyExists = m_fileManager->fileExists(legacyFolderURL());
    const bool currentExists = m_fileManager->fileExists(currentFolderURL());
    if (!legacyExists)
        report.folder = FolderStep::noLegacyFolder;
    else if (currentExists)
        report.folder = FolderStep::bothExist;
    else
        report.folder = FolderStep::wouldMove;

    // A listing that fails counts as no item here.
    const auto listed = [&](const QString &service) {
        try {
            return hasAccount(m_keychain->listItems(service), keyAccount());
        } catch (...) {
            return false;
        }
    };
    if (!listed(legacyKeyService()))
        report.databaseKey = KeyStep::noLegacyKey;
    else if (listed(currentKeyService()))
        report.databaseKey = KeyStep::alreadyPresent;
    else
        report.databaseKey = KeyStep::wouldCopy;

    const QVariantMap legacy = m_defaults->legacyValues();
    const QSet<QString> current = m_defaults->currentKeys();
    report.defaultsLegacyKeys = int(legacy.size());
    for (auto it = legacy.cbegin(); it != legacy.cend(); ++it) {
        if (current.contains(it.key()))
            ++report.defaultsAlreadyPresent;
    }
    report.defaultsCopied = report.defaultsLegacyKeys - report.defaultsAlreadyPresent;
    return report;
}

QString LegacyMigration::rawValue(FolderStep step)
{
    // There is no default case, so a compiler that checks switches can point out a new enumerator.
    // A value that matches no case reaches Q_UNREACHABLE, which is undefined behaviour in a
    // release build.
    switch (step) {
    case FolderStep::noLegacyFolder: return QStringLiteral("noLegacyFolder");
    case FolderStep::moved: return QStringLiteral("moved");
    case FolderStep::bothExist: return QStringLiteral("bothExist");
    case FolderStep::moveFailed: return QStringLiteral("moveFailed");
    case FolderStep::wouldMove: return QStringLiteral("wouldMove");
    }
    Q_UNREACHABLE();
    return QString();
}

QString LegacyMigration::rawValue(KeyStep step)
{
    // copied and failed come only from run, wouldCopy only from plan.
    switch (step) {
    case KeyStep::noLegacyKey: return QStringLiteral("noLegacyKey");
    case KeyStep::alreadyPresent: return QStringLiteral("alreadyPresent");
    case KeyStep::copied: return QStringLiteral("copied");
    case KeyStep::failed: return QStringLiteral("failed");
    case KeyStep::wouldCopy: return QStringLiteral("wouldCopy");
    }
    Q_UNREACHABLE();
    return QString();
}
