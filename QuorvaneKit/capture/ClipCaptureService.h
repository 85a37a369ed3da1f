#pragma once

#include "capture/CaptureQueue.h"
#include "capture/CapturedClip.h"
#include "capture/ClipboardMonitor.h"
#include "capture/ExcludedApplications.h"
#include "capture/SensitiveSummary.h"
#include "capture/StoringTrouble.h"
#include "guard/DropReason.h"
#include "guard/GuardEngine.h"
#include "guard/GuardLogEntry.h"
#include "guard/GuardSettings.h"
#include "guard/SecretMatch.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class ClipStore;
class Clock;
class ClockTimer;
class PasteboardAccess;

// The heart of capture: owns the pasteboard monitor, judges every change with the guard
// engine, records what the guard did in the guard log and stores accepted clips in the
// encrypted store (with the masked preview of a caught secret and the sealed file of an
// image), through the store's waited calls: its writes take their turn among the
// windows' in call order. Also pauses and resumes recording and runs the periodic
// maintenance that ends timed pauses and purges expired secrets.
//
// The service lives on the main thread; its slow work runs on two threads of its own
// (CaptureQueue), never on the main thread. The reading thread examines each change the
// monitor sees (source, types, skips, the guard's preflight, the content) and keeps the
// excluded-app table, so a change is judged by the table as the requests before it left
// it. The capture thread stores: the store pipeline, the guard log, purges and the image
// limit. A change is handed from the first to the second once it has been read, so the
// next change is read while the one before is still being stored (a big copy does not
// hide the small ones made right after it); each thread runs its steps in the order they
// were asked for, one at a time. The store steps (preflight, handleSkip,
// handleCapturedClip, makeEngine, recordGuardEntries) run on whichever thread calls
// them; onGuardEvent is always told on the main thread.
//
// No operation throws: failures are logged at the error level and the change concerned
// is given up, so capture keeps running. Time comes from the clock given at
// construction; the timers are the clock's.
class ClipCaptureService final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(QDateTime pausedUntil READ pausedUntilValue NOTIFY pausedUntilChanged)

public:
    using SourceProvider = ClipboardMonitor::SourceProvider;
    using GuardEventHandler = std::function<void(const GuardLogEntry &entry)>;

    static constexpr qsizetype maskedPreviewLength = 500; // user-perceived characters
    // From this many UTF-16 code units on, a text's content hash is worked out on a
    // thread of its own while the guard scans it.
    static constexpr qsizetype hashBesideGuardChars = 64 * 1024;
    static QString otpPreview();                          // eight bullets
    static QString otpRuleID();                           // "otp"
    static QString imageKind();                           // "image"

    // Seeds the excluded-application table with the settings' excluded set once per
    // database (on the reading thread), and builds the monitor, which takes the
    // pasteboard's current content as seen. Does not start capture. `clock` gives the
    // time and the timers and must outlive the service. The source provider is asked on
    // the capture thread.
    ClipCaptureService(ClipStore &store, GuardSettings settings,
                       std::shared_ptr<PasteboardAccess> access,
                       std::chrono::milliseconds monitorInterval,
                       std::chrono::milliseconds maintenanceInterval,
                       SourceProvider frontmostBundleID, const Clock &clock,
                       QObject *parent = nullptr);
    // Finishes what the capture thread still has in hand, so no change handed over is
    // lost (after shutDown(): what may still be stored).
    ~ClipCaptureService() override;

    // Starts the monitor and, unless it runs already, runs maintenance once and then
    // every maintenance interval.
    void start();
    // Stops the monitor and the maintenance; a pause and its end stay as they are.
    void stop();
    // For quitting within a bound: stops, cancels the clipboard read in progress (an
    // owner that never answers holds nobody), and lets a read change be stored only when
    // it is stored by `storesEnd`: no store begins later, and the destructor rolls back
    // one still under way then (with every other write of the store: ClipStore::stopWrites).
    // Every change not stored is logged as such; a clip is stored whole or not at all.
    void shutDown(QDeadlineTimer storesEnd);
    bool isRunning() const;
    // Waits until the reading and capture threads have done what they were handed (after
    // shutDown(), a store under way at its bound is rolled back first). The destructor
    // calls it.
    void finishWork();
    // For a quit that cannot wait any longer: logs every change read and not yet stored
    // (being checked, waiting, or being stored: none commits now) as not stored, each
    // once; nothing logs them again. Any thread.
    void logClipsInHandAsNotStored();

    // Ends a timed pause whose end is at or before `now`, then purges expired clips and,
    // now and then, sweeps sealed image files that no clip refers to (on the capture
    // thread).
    void runMaintenance(const QDateTime &now);

    // Pauses recording until `until` (or until resumed); pausing again replaces the end.
    void pause(const std::optional<QDateTime> &until = std::nullopt);
    // Ends the pause. Whatever was copied meanwhile, or is on the pasteboard now, is never
    // captured.
    void resume();
    bool isPaused() const { return m_isPaused; }
    std::optional<QDateTime> pausedUntil() const { return m_pausedUntil; }

    // Takes over new guard settings; rewrites the stored excluded applications (on the
    // reading thread) when they say something else than the new excluded set.
    void updateSettings(const GuardSettings &settings);
    GuardSettings settings() const;

    // Told about every recorded guard-log entry, on the main thread.
    void setOnGuardEvent(GuardEventHandler handler) { m_onGuardEvent = std::move(handler); }
    // When set, the number of unpinned clips kept after each store.
    void setHistoryLimit(std::optional<qint64> limit);
    std::optional<qint64> historyLimit() const;
    void setDedupeEnabled(bool enabled);
    bool dedupeEnabled() const;
    // Byte limit of the stored image files; none for no limit.
    void setImageLimitBytes(std::optional<qint64> limit);
    std::optional<qint64> imageLimitBytes() const;

    // Nothing is queued or running on the reading and capture threads and every answer
    // has come back.
    bool isIdle() const { return m_pendingJobs == 0; }

    // Read changes that may wait for the capture thread at most; the reading thread
    // waits for room beyond them. A change is always let in when none waits.
    static constexpr qsizetype maxWaitingClips = 64;
    static constexpr qint64 maxWaitingBytes = 128 * 1024 * 1024;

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
    // Deletes the least recently used image clips beyond the image limit, if any, on the
    // capture thread.
    void enforceImageLimit();
    // Deletes sealed image files that no clip refers to and that are older than
    // orphanGracePeriod (a crash between sealing a file and inserting its row leaves
    // one). Runs on the calling thread.
    void sweepOrphanImages(const QDateTime &now);
    static constexpr std::chrono::seconds orphanGracePeriod{120};
    static constexpr std::chrono::seconds orphanSweepInterval{3600};

    // The masked preview (at most maskedPreviewLength characters) and the rule of the
    // most severe match, ties going to the stronger default action, then the earlier.
    static SensitiveSummary sensitiveSummary(const QString &text, const QList<SecretMatch> &matches);

    ClipboardMonitor &monitor() const { return *m_monitor; }
    std::chrono::milliseconds maintenanceInterval() const { return m_maintenanceInterval; }

    // Copies of at least this many bytes (text as UTF-16, rich text and image) are large.
    static constexpr qint64 largeClipBytes = 1 << 20;

signals:
    void isPausedChanged(bool isPaused);
    void pausedUntilChanged(const QDateTime &pausedUntil); // invalid when none
    // A large copy has been stored or turned away, from the thread that handled it: the
    // memory it took is free again.
    void largeClipHandled();
    // Copies stopped being stored (`diskFull`: there is no room for them), and, once what
    // was lost is stored again (StoringTrouble), storing works again. Each is told once
    // per episode, from the capture thread, not each copy lost or stored.
    void storingFailed(bool diskFull, const QString &description);
    void storingWorksAgain();

private:
    struct Options
    {
        GuardSettings settings;
        std::optional<qint64> historyLimit;
        bool dedupeEnabled = true;
        std::optional<qint64> imageLimitBytes;
    };

    QDateTime pausedUntilValue() const { return m_pausedUntil.value_or(QDateTime()); }
    void setPauseState(bool paused, const std::optional<QDateTime> &until);
    Options options() const;
    // Run `job` on the capture or the reading thread; isIdle() stays false until it has
    // ended. May be called from any thread.
    void runOnCaptureThread(std::function<void()> job);
    void runOnReadingThread(std::function<void()> job);
    void runOn(CaptureQueue &queue, std::function<void()> job);
    // The excluded set the preflight of this change read, if it was the last one asked.
    std::optional<QSet<QString>> takeEngineExcluded(const CapturedClip &clip);
    void forgetEngineChange();
    // The monitor's handlers on the reading thread: hand the change to the capture thread.
    void queueSkip(const QString &reason, const std::optional<QString> &source);
    void queueClip(const CapturedClip &clip);
    void recordSkip(const QString &reason, const std::optional<QString> &source, const QDateTime &time);
    void storeClipSafely(const CapturedClip &clip, const std::optional<QSet<QString>> &excluded, quint64 ticket);
    // A change read is in hand until it is stored or said not to be; `ticket` names it.
    quint64 takeInHand(const QString &kind);
    // True when the change was still in hand: the caller says what became of it.
    bool letGo(quint64 ticket);
    // Logs the change as not stored if it was still in hand.
    void letGoNotStoredAtQuit(quint64 ticket);
    // Past shutDown()'s bound (or read after it began): logs the change as not stored.
    bool droppedAtQuit(quint64 ticket, bool readAfterShutDown);
    void tellGuardEvents(QList<GuardLogEntry> entries);
    void storeClip(const CapturedClip &clip, const std::optional<QSet<QString>> &excluded, quint64 ticket);
    void enforceImageLimitNow(std::optional<qint64> limit);
    // A copy was not stored (`line` is the log's words for it) or was stored: logs and
    // tells the beginning and the end of an episode of lost copies once each, so a full
    // disk gives one line, not one per copy.
    void copyNotStored(const CapturedClip &clip, const char *line, std::exception_ptr error);
    void copyStored(const CapturedClip &clip);
    void cancelResumeTask();

    ClipStore *m_store;
    std::shared_ptr<PasteboardAccess> m_access;
    std::chrono::milliseconds m_maintenanceInterval;
    const Clock &m_clock;
    std::unique_ptr<ClipboardMonitor> m_monitor;
    // Read on the capture thread, set on the main thread.
    mutable std::mutex m_optionsMutex;
    Options m_options;
    // Reading thread (the thread of the caller, for the public store steps).
    std::unique_ptr<ExcludedApplications> m_excluded;
    std::optional<std::pair<QSet<QString>, std::optional<QString>>> m_engineChange; // types, source
    std::optional<QSet<QString>> m_engineExcluded; // read by the preflight of that change
    // Capture thread only.
    std::optional<QDateTime> m_lastOrphanSweep;
    StoringTrouble m_storingTrouble;
    // Read changes handed to the capture thread and not yet taken up there.
    std::mutex m_waitingMutex;
    std::condition_variable m_waitingTaken;
    qsizetype m_waitingClips = 0;
    qint64 m_waitingBytes = 0;
    // Main thread only.
    ClockTimer *m_maintenanceTask = nullptr; // present while started
    ClockTimer *m_resumeTask = nullptr;      // present while a timed pause waits for its end
    bool m_isPaused = false;
    std::optional<QDateTime> m_pausedUntil;
    GuardEventHandler m_onGuardEvent;
    // Counted up on the thread that hands a job over, down on the main thread.
    std::atomic<int> m_pendingJobs = 0;
    // Set by shutDown() (any thread reads them): the monotonic time in nanoseconds after
    // which no store begins, and by which a store under way is rolled back.
    std::atomic<bool> m_shuttingDown = false;
    std::atomic<qint64> m_storesBeginUntil = std::numeric_limits<qint64>::max();
    QDeadlineTimer m_storesEnd = QDeadlineTimer::Forever; // main thread
    // The kinds of the changes read and neither stored nor said not to be, by ticket.
    std::mutex m_inHandMutex;
    std::map<quint64, QString> m_inHand;
    quint64 m_nextTicket = 0;
    // Declared last: destroyed first, while everything their jobs use still exists; the
    // reading thread first, as its jobs hand work to the capture thread.
    std::unique_ptr<CaptureQueue> m_queue;
    std::unique_ptr<CaptureQueue> m_readingQueue;
};
