#pragma once

// What a settings page runs against in the tests: a real settings model over an INI
// file, a real encrypted store in a temporary folder (with its asynchronous calls), a
// fake login item, clock, Accessibility trust, application catalog and clipboard.

#include "FakeAccessibilityTrust.h"
#include "FakeApplicationCatalog.h"
#include "FakeClock.h"
#include "FakeGlobalShortcut.h"
#include "FakeLoginItem.h"
#include "FakePasteboardWriter.h"
#include "TemporaryClipStore.h"

#include "shortcut/PanelShortcut.h"
#include "settings/SettingsContext.h"
#include "preferences/SettingsStore.h"
#include "update/UpdateController.h"
#include "storage/ClipRepository.h"
#include "store/ClipStore.h"
#include "storage/database/Connection.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

struct SettingsFixture {
    QTemporaryDir folder;
    TemporaryClipStore clips;
    ClipStore clipStore{clips.database()};
    FakeLoginItem loginItem;
    FakeAccessibilityTrust trust;
    std::shared_ptr<FakeApplicationCatalog> applications = std::make_shared<FakeApplicationCatalog>();
    FakePasteboardWriter pasteboard;
    FakeClock clock;
    UpdateController updater;
    std::unique_ptr<SettingsStore> store = std::make_unique<SettingsStore>(
        std::make_unique<QSettings>(iniPath(), QSettings::IniFormat));
    FakeGlobalShortcut globalShortcut;
    PanelShortcut panelShortcut{globalShortcut, store->togglePanelShortcut()};
    int replays = 0;

    SettingsFixture()
    {
        QObject::connect(&panelShortcut, &PanelShortcut::combinationChanged, store.get(),
                         &SettingsStore::setTogglePanelShortcut);
    }

    QString iniPath() const { return folder.filePath(QStringLiteral("Quorvane.conf")); }

    SettingsContext context()
    {
        SettingsContext context;
        context.store = store.get();
        context.updater = &updater;
        context.replayOnboarding = [this] { ++replays; };
        context.loginItem = &loginItem;
        context.panelShortcut = &panelShortcut;
        context.clock = &clock;
        context.clipStore = &clipStore;
        context.accessibility = &trust;
        context.applications = applications;
        context.pasteboard = &pasteboard;
        return context;
    }

    ClipRepository repository() { return ClipRepository(clips.database()); }

    // A statement run straight on the store, to break it on purpose.
    void runSql(const QString &sql)
    {
        clips.database().pool().writeWithoutTransaction([&](Connection &db) { db.execute(sql); });
    }

    // The text the settings file holds for `key` (none when absent).
    QString stored(const QString &key) const
    {
        QSettings file(iniPath(), QSettings::IniFormat);
        return file.value(key).toString();
    }

    // A text clip last used `ago` seconds before the clock's now.
    qint64 addClip(const QString &text, qint64 ago = 0, std::optional<QString> source = {}, bool pinned = false)
    {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = text;
        clip.sourceBundle = source;
        const ClipRecord record = repository().insert(clip, clock.now().addSecs(-ago), false);
        if (pinned)
            repository().setPinned(*record.id, true);
        return *record.id;
    }
};
