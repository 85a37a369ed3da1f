#pragma once

// An action palette over a real paste coordinator whose platform is faked: a temporary
// store, a pasteboard in memory, trust, windows and keystrokes on one fake clock.

#include "palette/ActionPalette.h"
#include "paste/PasteCoordinator.h"
#include "preferences/SettingsStore.h"
#include "storage/ClipRepository.h"

#include "FakeNotices.h"
#include "FakePastePlatform.h"
#include "TemporaryClipStore.h"
#include "store/ClipStore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

struct PaletteFixture
{
    static inline const PasteTarget editor{0x2a00007, QStringLiteral("org.example.Editor")};

    TemporaryClipStore store;
    ClipStore clipStore{store.database()};
    FakePastePlatform fakes;
    FakeNotices notices;
    QTemporaryDir settingsFolder;
    SettingsStore settings{
        std::make_unique<QSettings>(settingsFolder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)};
    PasteService service{fakes.platform(), PasteService::defaultKeyDelay, PasteService::ImageLoader()};
    PasteCoordinator coordinator{service, clipStore, fakes.windows, notices, fakes.clock};
    ActionPalette palette{coordinator, fakes.clock, &settings};
    QStringList statusNotices;
    int hides = 0;

    PaletteFixture()
    {
        fakes.windows.existing = {editor.window};
        fakes.windows.frontmost = editor;
        coordinator.captureTarget();
        coordinator.onNotice = [this](const QString &notice) { statusNotices.append(notice); };
        palette.onHide = [this] { ++hides; };
    }

    static PaletteClip clip(const QString &text, std::optional<ContentKind> contentKind = ContentKind::plainText,
                            qint64 id = 1)
    {
        PaletteClip clip;
        clip.id = id;
        clip.contentKind = contentKind;
        clip.text = text;
        return clip;
    }

    // Opens the palette on a clip.
    void open(const PaletteClip &selected)
    {
        palette.setClip(selected);
        palette.openPalette();
    }

    // Lets every transform running on the pool finish and its result arrive.
    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Settles, then lets every paste run to its end.
    void finish()
    {
        settle();
        fakes.finishPastes();
    }

    QStringList resultIDs() const
    {
        QStringList ids;
        for (const ClipTransform &transform : palette.paletteResults())
            ids.append(transform.id());
        return ids;
    }

    QString highlightedID() const
    {
        const std::optional<ClipTransform> transform = palette.selectedTransform();
        return transform ? transform->id() : QString();
    }

    // Highlights the transform with this id among the results.
    bool highlight(const QString &id)
    {
        const int index = int(resultIDs().indexOf(id));
        palette.selectPaletteIndex(index);
        return index >= 0;
    }
};
