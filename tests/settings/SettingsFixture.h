#pragma once

// What a settings page runs against in the tests: a real settings model over an INI
// file, a real encrypted store in a temporary folder, a fake login item and clock.

#include "FakeClock.h"
#include "FakeGlobalShortcut.h"
#include "FakeLoginItem.h"
#include "TemporaryClipStore.h"

#include "shell/PanelShortcut.h"
#include "shell/SettingsContext.h"
#include "shell/SettingsStore.h"
#include "shell/UpdateController.h"
#include "storage/ClipRepository.h"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

struct SettingsFixture {
    QTemporaryDir folder;
    TemporaryClipStore clips;
    FakeLoginItem loginItem;
    FakeClock clock;
    UpdateController updater;
    std::unique_ptr<SettingsStore> store = std::make_unique<SettingsStore>(
        std::make_unique<QSettings>(iniPath(), QSettings::IniFormat));
    FakeGlobalShortcut globalShortcut;
    PanelShortcut panelShortcut{globalShortcut, *store};
    int replays = 0;

    QString iniPath() const { return folder.filePath(QStringLiteral("Quorvane.conf")); }

    SettingsContext context()
    {
        SettingsContext context;
        context.store = store.get();
        context.database = &clips.database();
        context.updater = &updater;
        context.replayOnboarding = [this] { ++replays; };
        context.loginItem = &loginItem;
        context.panelShortcut = &panelShortcut;
        context.clock = &clock;
        return context;
    }

    ClipRepository repository() { return ClipRepository(clips.database()); }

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
