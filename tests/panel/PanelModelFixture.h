#pragma once

// The panel model over a real encrypted store in a temporary folder, the paste
// coordinator on fake platform seams, and one fake clock for the store and the model.

#include "panel/PanelViewModel.h"

#include "paste/PasteCoordinator.h"
#include "storage/ClipRepository.h"
#include "store/ClipStore.h"
#include "records/NewClip.h"
#include "store/RecentClipsObservation.h"

#include "ClipStoreFixture.h"
#include "FakeDeviceOwnerAuthentication.h"
#include "FakeNotices.h"
#include "FakePastePlatform.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <memory>

struct PanelModelFixture
{
    ClipStoreFixture files;
    FakeClock &clock = files.clock;
    std::unique_ptr<ClipDatabase> database = files.open();
    ClipStore store{*database};
    FakePastePlatform paste;
    PasteService service{paste.platform(), PasteService::defaultKeyDelay, PasteService::ImageLoader()};
    FakeNotices notices;
    PasteCoordinator coordinator{service, store, paste.windows, notices, clock};
    FakeDeviceOwnerAuthentication authentication;
    std::unique_ptr<PanelViewModel> model;
    // The observation the model is running now.
    QPointer<RecentClipsObservation> observation;
    int observationsStarted = 0;

    explicit PanelModelFixture(QSettings *defaults = nullptr)
    {
        model = std::make_unique<PanelViewModel>(store, coordinator, clock, authentication, nullptr, defaults);
        model->observationSource = [this] {
            std::unique_ptr<RecentClipsObservation> handle = store.observeRecent(PanelViewModel::recentLimit);
            observation = handle.get();
            ++observationsStarted;
            return handle;
        };
    }
    ~PanelModelFixture()
    {
        model.reset();
        store.drain();
    }

    ClipRepository repository() const { return ClipRepository(*database); }
    QDateTime now() const { return clock.now(); }

    qint64 add(const QString &text, int secondsAgo = 0, std::optional<QDateTime> expires = {}, bool masked = false,
               const QString &source = QStringLiteral("org.example.Editor"))
    {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = text;
        clip.sourceBundle = source;
        clip.expiresAt = expires;
        if (masked) {
            clip.sensitive = true;
            clip.maskedPreview = text.left(2) + QStringLiteral("••••");
            clip.guardRuleID = QStringLiteral("otp");
        }
        const qint64 id = *repository().insert(clip, now().addSecs(-secondsAgo), false).id;
        // A large text searchable at once, as the store's indexing leaves it.
        while (repository().indexNextWaiting()) {
        }
        return id;
    }

    qint64 addImage(const QImage &image, int secondsAgo = 0)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return addImage(bytes, image.size(), secondsAgo);
    }

    qint64 addImage(const QByteArray &png, QSize size, int secondsAgo = 0)
    {
        NewClip clip;
        clip.kind = QStringLiteral("image");
        clip.text = QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
        clip.imagePath = database->imageStore().save(png);
        return *repository().insert(clip, now().addSecs(-secondsAgo), false).id;
    }

    QList<qint64> ids(const QList<ClipItem> &items) const
    {
        QList<qint64> found;
        for (const ClipItem &item : items)
            found.append(item.id);
        return found;
    }
    QList<qint64> itemIDs() const { return ids(model->items()); }
    QList<qint64> recentIDs() const { return ids(model->recentItems()); }

    // Starts the observation and waits for the list that holds `count` clips.
    [[nodiscard]] bool observe(qsizetype count)
    {
        model->startObserving();
        return waitForRecent(count);
    }
    [[nodiscard]] bool waitForRecent(qsizetype count)
    {
        return QTest::qWaitFor([&] { return model->recentItems().size() == count; }, 60000);
    }
    // Lets the store and the workers finish what they were given.
    void settle()
    {
        for (int round = 0; round < 5; ++round) {
            model->waitForBackgroundWork();
            QCoreApplication::processEvents();
            store.drain();
            QCoreApplication::processEvents();
        }
    }
    // Runs the search waiting for the typing pause and waits for its rows.
    [[nodiscard]] bool search(const QString &query)
    {
        model->setQuery(query);
        clock.advance(std::chrono::milliseconds(PanelViewModel::searchDelayMs));
        return QTest::qWaitFor([&] { return !model->isSearchPending(); }, 60000);
    }
};
