#pragma once

// A capture service over a fake pasteboard and a real encrypted store in a temporary
// folder, with a clock the test sets, and what the tests need to look inside the store.

#include "capture/ClipCaptureService.h"
#include "guard/GuardSettings.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "storage/ExcludedAppRepository.h"
#include "storage/GuardLogRepository.h"
#include "storage/InMemoryKeyProvider.h"
#include "storage/database/Connection.h"
#include "store/ClipStore.h"

#include "FakeClock.h"
#include "FakePasteboardAccess.h"
#include "TestImages.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

struct CaptureServiceFixture
{
    QTemporaryDir folder;
    InMemoryKeyProvider keys{QByteArray(32, '\x3c')};
    std::unique_ptr<ClipDatabase> database;
    std::unique_ptr<ClipStore> store; // capture's way into the database
    std::shared_ptr<FakePasteboardAccess> access = std::make_shared<FakePasteboardAccess>();
    FakeClock clock{QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC)};
    std::optional<QString> source = QStringLiteral("org.example.Editor");
    QList<GuardLogEntry> events;
    std::unique_ptr<ClipCaptureService> service;

    explicit CaptureServiceFixture(const GuardSettings &settings = GuardSettings::defaults())
    {
        openDatabase();
        makeService(settings);
    }

    CaptureServiceFixture(const CaptureServiceFixture &) = delete;
    CaptureServiceFixture &operator=(const CaptureServiceFixture &) = delete;

    ~CaptureServiceFixture() { service.reset(); }

    QDateTime now() const { return clock.now(); }

    QString dataFolder() const { return folder.filePath(QStringLiteral("data")); }

    void openDatabase()
    {
        database = std::make_unique<ClipDatabase>(dataFolder() + QStringLiteral("/clips.sqlite"), keys, clock);
        store = std::make_unique<ClipStore>(*database);
    }

    void makeService(const GuardSettings &settings = GuardSettings::defaults())
    {
        service.reset();
        service = std::make_unique<ClipCaptureService>(
            *store, settings, access, 500ms, 5000ms, [this] { return source; }, clock);
        service->setOnGuardEvent([this](const GuardLogEntry &entry) { events.append(entry); });
        settle();
    }

    // Waits until the capture thread has done everything asked of it and its answers
    // have come back. Generous: each store commits to disk, which a busy machine may make
    // slow; only a hang waits it out.
    bool settle(int timeoutMs = 600000)
    {
        return QTest::qWaitFor([this] { return service->isIdle(); }, timeoutMs);
    }

    // The program quits and starts again on the same store, with the built-in settings.
    void restart()
    {
        service.reset();
        store.reset();
        database.reset();
        openDatabase();
        makeService();
    }

    void poll()
    {
        service->monitor().poll();
        settle();
    }

    void copyText(const QString &text, const QStringList &extraTypes = {})
    {
        access->copyText(text, extraTypes);
        poll();
    }

    void copyImage(const QByteArray &png)
    {
        access->copy({QStringLiteral("public.png")}, std::nullopt, {{QStringLiteral("public.png"), png}});
        poll();
    }

    // Every stored clip, newest first, each whole (the list holds a long text only as its head).
    QList<ClipRecord> clips() const
    {
        const ClipRepository repository(*database);
        QList<ClipRecord> records = repository.recentClips(1000);
        for (ClipRecord &record : records)
            if (record.textIsPartial())
                record = repository.record(*record.id).value_or(record);
        return records;
    }

    // Oldest first.
    QList<GuardLogEntry> guardLog() const
    {
        QList<GuardLogEntry> entries = GuardLogRepository(*database).recent(1000);
        std::reverse(entries.begin(), entries.end());
        return entries;
    }

    QStringList excludedApps() const { return ExcludedAppRepository(*database).list(); }

    QStringList imageFiles() const
    {
        return QDir(dataFolder() + QStringLiteral("/images")).entryList(QDir::Files | QDir::Hidden);
    }

    void sql(const QString &statement)
    {
        database->pool().writeWithoutTransaction([&](Connection &c) { c.execute(statement); });
    }

    qint64 count(const QString &query)
    {
        return database->pool().read([&](Connection &c) { return c.fetchInt64(query).value_or(-1); });
    }
};

inline QByteArray pngOf(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return encodeImage(image, "png");
}

// Secrets assembled from pieces, so that no whole key stands in the source.
inline QString awsKeyID(QChar last = u'E')
{
    return QStringLiteral("AKIA") + QStringLiteral("Q7RZ3XKW5MBN2TL") + last;
}

inline QString githubToken()
{
    return QStringLiteral("ghp_") + QStringLiteral("x8Kd2mPq7Rt4Vw9Yz3Bn6Cf1Gh5Jk0Lm2Np4");
}

inline QString stripeTestKey()
{
    return QStringLiteral("sk_") + QStringLiteral("test_4eC39HqLyjWDarjtT1zdp7dc");
}
