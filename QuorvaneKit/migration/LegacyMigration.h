#pragma once

#include <QString>

#include <memory>

class MigrationDefaults;
class MigrationFileManager;
class MigrationKeychain;

// Carries the former product's (Strayfold's) data over at start-up: copies its
// database-key item to the current service, moves its data folder, and copies its
// preferences without overwriting current ones. Runs before the store is opened and
// does nothing once a run has completed; until then each launch retries.
class LegacyMigration
{
public:
    enum class FolderStep { noLegacyFolder, moved, bothExist, moveFailed, wouldMove };
    enum class KeyStep { noLegacyKey, alreadyPresent, copied, failed, wouldCopy };

    struct Report {
        bool alreadyDone = false;
        FolderStep folder = FolderStep::noLegacyFolder;
        KeyStep databaseKey = KeyStep::noLegacyKey;
        int defaultsLegacyKeys = 0;
        int defaultsCopied = 0;
        int defaultsAlreadyPresent = 0;
        // Open the store in legacyFolderURL() with legacyKeyService().
        bool mustUseLegacyLocation = false;
        bool completed = false;

        bool operator==(const Report &) const = default;
    };

    static QString legacyKeyService();  // "app.strayfold.Strayfold.dbkey"
    static QString currentKeyService(); // the key provider's default service
    static QString keyAccount();        // "database"
    static QString doneFlagKey();       // "migration.fromStrayfold.done"

    // The user's data folder (the parent of both product folders).
    static QString defaultSupportDirectory();
    // The folder that holds the history before a run: the former one while its move is
    // still due (a run moves it with all it holds), else the current one.
    static QString historyFolder(const QString &supportDirectory, const MigrationDefaults &defaults);

    LegacyMigration(const QString &supportDirectory, std::shared_ptr<MigrationKeychain> keychain,
                    std::shared_ptr<MigrationDefaults> defaults,
                    std::shared_ptr<const MigrationFileManager> fileManager = nullptr);

    QString supportDirectory() const { return m_supportDirectory; }
    QString legacyFolderURL() const;  // <support>/Strayfold
    QString currentFolderURL() const; // <support>/Quorvane

    // Performs the migration; never throws. Failures are logged and reported.
    Report run() const;

    // What run() would do now; reads only.
    Report plan() const;

    static QString rawValue(FolderStep step);
    static QString rawValue(KeyStep step);

private:
    KeyStep copyDatabaseKey(bool folderToMove) const;
    void copyDefaults(Report &report) const;

    QString m_supportDirectory;
    std::shared_ptr<MigrationKeychain> m_keychain;
    std::shared_ptr<MigrationDefaults> m_defaults;
    std::shared_ptr<const MigrationFileManager> m_fileManager;
};
