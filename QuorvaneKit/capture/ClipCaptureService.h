#pragma once

#include "capture/CapturedClip.h"
#include "capture/ClipboardMonitor.h"
#include "capture/SensitiveSummary.h"
#include "guard/DropReason.h"
#include "guard/GuardEngine.h"
#include "guard/GuardLogEntry.h"
#include "guard/GuardSettings.h"
#include "guard/SecretMatch.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClipDatabase;
class Clock;
class ClockTimer;
class PasteboardAccess;

// The heart of capture: owns the pasteboard monitor, judges every change with the guard
// engine, records what the guard did in the guard log and stores accepted clips in the
// encrypted store (with the masked preview of a caught secret and the sealed file of an
// image). Also pauses and resumes recording and runs the periodic maintenance that ends
// timed pauses and purges expired secrets.
//
// Main thread only. No operation throws: failures are logged at the error level and the
// change concerned is given up, so capture keeps running. Time comes from the clock
// given at construction; the timers are the service's own.
class ClipCaptureService final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(QDateTime pausedUntil READ pausedUntilValue NOTIFY pausedUntilChanged)

public:
    using SourceProvider = ClipboardMonitor::SourceProvider;
    using GuardEventHandler = std::function<void(const GuardLogEntry &entry)>;

    static constexpr qsizetype maskedPreviewLength = 500; // user-perceived characters
    static QString otpPreview();                          // eight bullets
    static QString otpRuleID();                           // "otp"
    static QString imageKind();                           // "image"

    // Seeds the excluded-application table with the settings' excluded set once per
    // database, and builds the monitor, which takes the pasteboard's current content as
    // seen. Does not start capture. `clock` gives the time and the timers and must outlive
    // the service.
    ClipCaptureService(ClipDatabase &database, GuardSettings settings,
                       std::shared_ptr<PasteboardAccess> access,
                       std::chrono::milliseconds monitorInterval,
                       std::chrono::milliseconds maintenanceInterval,
                       SourceProvider frontmostBundleID, const Clock &clock,
                       QObject *parent = nullptr);
    ~ClipCaptureService() override;

    // Starts the monitor and, unless it runs already, runs maintenance once and then
    // every maintenance interval.
    void start();
    // Stops the monitor and the maintenance; a pause and its end stay as they are.
    void stop();
    bool isRunning() const;

    // Ends a timed pause whose end is at or before `now`, then purges expired clips.
    void runMaintenance(const QDateTime &now);

    // Pauses recording until `until` (or until resumed); pausing again replaces the end.
    void pause(const std::optional<QDateTime> &until = std::nullopt);
    // Ends the pause. Whatever was copied meanwhile, or is on the pasteboard now, is never
    // captured.
    void resume();
    bool isPaused() const { return m_isPaused; }
    std::optional<QDateTime> pausedUntil() const { return m_pausedUntil; }

    // Takes over new guard settings; rewrites the stored excluded applications when they
    // say something else than the new excluded set.
    void updateSettings(const GuardSettings &settings);
    const GuardSettings &settings() const { return m_settings; }

    // Told about every recorded guard-log entry.
    void setOnGuardEvent(GuardEventHandler handler) { m_onGuardEvent = std::move(handler); }
    // When set, the number of unpinned clips kept after each store.
    void setHistoryLimit(std::optional<qint64> limit) { m_historyLimit = limit; }
    std::optional<qint64> historyLimit() const { return m_historyLimit; }
    void setDedupeEnabled(bool enabled) { m_dedupeEnabled = enabled; }
    bool dedupeEnabled() const { return m_dedupeEnabled; }
    // Byte limit of the stored image files; none for no limit.
    void setImageLimitBytes(std::optional<qint64> limit) { m_imageLimitBytes = limit; }
    std::optional<qint64> imageLimitBytes() const { return m_imageLimitBytes; }

    // The steps the monitor calls, public for the application and for tests.
    std::optional<DropReason> preflight(const QStringList &types, const std::optional<QString> &source);
    void handleSkip(const QString &reason, const std::optional<QString> &source);
    void handleCapturedClip(const CapturedClip &clip);
    // An engine over the current settings and the excluded applications as stored now
    // (with the settings' own when the table cannot be read or was never seeded).
    GuardEngine makeEngine() const;
    // Writes the first entry of each rule id in a write of its own, then tells
    // onGuardEvent about each of them, also when the write failed.
    void recordGuardEntries(const QList<GuardLogEntry> &entries);
    // Deletes the least recently used image clips beyond the image limit, if any.
    void enforceImageLimit();

    // The masked preview (at most maskedPreviewLength characters) and the rule of the
    // most severe match, ties going to the stronger default action, then the earlier.
    static SensitiveSummary sensitiveSummary(const QString &text, const QList<SecretMatch> &matches);

    ClipboardMonitor &monitor() const { return *m_monitor; }
    ClipDatabase &database() const { return *m_database; }
    std::chrono::milliseconds maintenanceInterval() const { return m_maintenanceInterval; }

signals:
    void isPausedChanged(bool isPaused);
    void pausedUntilChanged(const QDateTime &pausedUntil); // invalid when none

private:
    QDateTime pausedUntilValue() const { return m_pausedUntil.value_or(QDateTime()); }
    void setPauseState(bool paused, const std::optional<QDateTime> &until);
    void seedExcludedApplications();
    void storeClip(const CapturedClip &clip);
    void scheduleMaintenance();
    void armResumeTask();
    void cancelResumeTask();

    ClipDatabase *m_database;
    std::shared_ptr<PasteboardAccess> m_access;
    std::chrono::milliseconds m_maintenanceInterval;
    const Clock &m_clock;
    std::unique_ptr<ClipboardMonitor> m_monitor;
    GuardSettings m_settings;
    bool m_excludedAppsSeeded = false; // the table holds the defaults, now or from before
    ClockTimer *m_maintenanceTask = nullptr; // present while started
    ClockTimer *m_resumeTask = nullptr;      // present while a timed pause waits for its end
    bool m_isPaused = false;
    std::optional<QDateTime> m_pausedUntil;
    GuardEventHandler m_onGuardEvent;
    std::optional<qint64> m_historyLimit;
    bool m_dedupeEnabled = true;
    std::optional<qint64> m_imageLimitBytes;
};
