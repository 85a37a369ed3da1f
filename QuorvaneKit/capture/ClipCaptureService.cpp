#include "capture/ClipCaptureService.h"

#include "capture/CaptureServiceLogging.h"
#include "capture/FailureDescription.h"
#include "capture/PasteboardAccess.h"
#include "guard/GuardDecision.h"
#include "guard/GuardInput.h"
#include "guard/SecretMasker.h"
#include "guard/SecretRule.h"
#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "records/ContentHash.h"
#include "records/DatabaseError.h"
#include "records/NewClip.h"
#include "store/ClipStore.h"
#include "concurrency/ThreadHandOff.h"

#include <QScopeGuard>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <future>
#include <system_error>

namespace {

// The first `count` user-perceived characters of a text.
QString leadingCharacters(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        end = next;
    }
    return text.left(end);
}

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

// What a copy holds in memory: its text as UTF-16, its rich text and its image.
qint64 heldBytes(const CapturedClip &clip)
{
    return qint64(clip.text.size()) * qint64(sizeof(QChar)) + (clip.richData ? clip.richData->size() : 0)
           + (clip.imagePNG ? clip.imagePNG->size() : 0);
}

} // namespace

QString ClipCaptureService::otpPreview()
{
    return QString(8, QChar(0x2022));
}

QString ClipCaptureService::otpRuleID()
{
    return QStringLiteral("otp");
}

QString ClipCaptureService::imageKind()
{
    return QStringLiteral("image");
}

ClipCaptureService::ClipCaptureService(ClipStore &store, GuardSettings settings,
                                       std::shared_ptr<PasteboardAccess> access,
                                       std::chrono::milliseconds monitorInterval,
                                       std::chrono::milliseconds maintenanceInterval,
                                       SourceProvider frontmostBundleID, const Clock &clock, QObject *parent)
    : QObject(parent),
      m_store(&store),
      m_access(std::move(access)),
      m_maintenanceInterval(maintenanceInterval),
      m_clock(clock),
      m_excluded(std::make_unique<ExcludedApplications>(store)),
      m_queue(std::make_unique<CaptureQueue>()),
      m_readingQueue(std::make_unique<CaptureQueue>(QStringLiteral("capture-read")))
{
    m_options.settings = std::move(settings);
    const QSet<QString> defaults = m_options.settings.excludedBundleIDs;
    runOnReadingThread([this, defaults] { m_excluded->seed(defaults); });

    // The monitor lives exactly as long as the service, so its functions may hold it
    // plainly; its jobs run on the reading thread, after any table work asked before.
    m_monitor = std::make_unique<ClipboardMonitor>(
        m_access, monitorInterval, std::move(frontmostBundleID),
        [this](const QStringList &types, const std::optional<QString> &source) {
            return preflight(types, source);
        },
        [this](const QString &reason, const std::optional<QString> &source) { queueSkip(reason, source); },
        [this](const CapturedClip &clip) { queueClip(clip); }, m_clock,
        [this](std::function<void()> job) { runOnReadingThread(std::move(job)); });
}

ClipCaptureService::~ClipCaptureService()
{
    finishWork();
}

void ClipCaptureService::finishWork()
{
    // Whatever was handed over is finished while everything it uses still exists: the
    // reading thread first, since it hands its changes to the capture thread. After
    // shutDown() a store still under way at its bound is rolled back, so this ends soon.
    if (!m_readingQueue->waitForDone(m_storesEnd) || !m_queue->waitForDone(m_storesEnd))
        m_store->stopWrites();
    m_readingQueue->waitForDone();
    m_queue->waitForDone();
}

void ClipCaptureService::runOnCaptureThread(std::function<void()> job)
{
    runOn(*m_queue, std::move(job));
}

void ClipCaptureService::runOnReadingThread(std::function<void()> job)
{
    runOn(*m_readingQueue, std::move(job));
}

void ClipCaptureService::runOn(CaptureQueue &queue, std::function<void()> job)
{
    ++m_pendingJobs;
    queue.post([this, job = std::move(job)] {
        try {
            job();
        } catch (...) {
            // Nothing a single job meets may stop capture.
            qCCritical(quorvaneCaptureServiceLog, "capture failed: %s",
                       qPrintable(describeFailure(std::current_exception())));
        }
        postToThreadOf(this, [this] { --m_pendingJobs; });
    });
}

ClipCaptureService::Options ClipCaptureService::options() const
{
    const std::lock_guard lock(m_optionsMutex);
    return m_options;
}

GuardSettings ClipCaptureService::settings() const
{
    return options().settings;
}

void ClipCaptureService::setHistoryLimit(std::optional<qint64> limit)
{
    const std::lock_guard lock(m_optionsMutex);
    m_options.historyLimit = limit;
}

std::optional<qint64> ClipCaptureService::historyLimit() const
{
    return options().historyLimit;
}

void ClipCaptureService::setDedupeEnabled(bool enabled)
{
    const std::lock_guard lock(m_optionsMutex);
    m_options.dedupeEnabled = enabled;
}

bool ClipCaptureService::dedupeEnabled() const
{
    return options().dedupeEnabled;
}

void ClipCaptureService::setImageLimitBytes(std::optional<qint64> limit)
{
    const std::lock_guard lock(m_optionsMutex);
    m_options.imageLimitBytes = limit;
}

std::optional<qint64> ClipCaptureService::imageLimitBytes() const
{
    return options().imageLimitBytes;
}

// Lifecycle

void ClipCaptureService::start()
{
    m_monitor->start();
    if (m_maintenanceTask)
        return;
    runMaintenance(m_clock.now());
    m_maintenanceTask = m_clock.createTimer(this);
    m_maintenanceTask->setObjectName(QStringLiteral("maintenanceTask"));
    connect(m_maintenanceTask, &ClockTimer::timeout, this, [this] {
        runMaintenance(m_clock.now());
        // One interval after the previous run, never a burst to catch up.
        if (m_maintenanceTask)
            m_maintenanceTask->start(m_maintenanceInterval);
    });
    m_maintenanceTask->start(m_maintenanceInterval);
    qCDebug(quorvaneCaptureServiceLog, "capture started");
}

void ClipCaptureService::stop()
{
    m_monitor->stop();
    if (m_maintenanceTask) {
        m_maintenanceTask->stop();
        m_maintenanceTask->deleteLater();
        m_maintenanceTask = nullptr;
    }
    qCDebug(quorvaneCaptureServiceLog, "capture stopped");
}

void ClipCaptureService::shutDown(QDeadlineTimer storesEnd)
{
    stop();
    m_storesEnd = storesEnd;
    m_storesBeginUntil = storesEnd.deadlineNSecs();
    {
        // A reading thread waiting for room lets its change go now.
        const std::lock_guard lock(m_waitingMutex);
        m_shuttingDown = true;
    }
    m_waitingTaken.notify_all();
    m_access->cancelReads();
}

namespace {

void logNotStoredAtQuit(const QString &kind)
{
    qCWarning(quorvaneCaptureServiceLog, "clip not stored: the program quit first (kind=%s)", qPrintable(kind));
}

} // namespace

quint64 ClipCaptureService::takeInHand(const QString &kind)
{
    const std::lock_guard lock(m_inHandMutex);
    const quint64 ticket = m_nextTicket++;
    m_inHand.emplace(ticket, kind);
    return ticket;
}

bool ClipCaptureService::letGo(quint64 ticket)
{
    const std::lock_guard lock(m_inHandMutex);
    return m_inHand.erase(ticket) > 0;
}

void ClipCaptureService::letGoNotStoredAtQuit(quint64 ticket)
{
    // Logged under the lock: the quit's last words wait for this line.
    const std::lock_guard lock(m_inHandMutex);
    const auto held = m_inHand.find(ticket);
    if (held == m_inHand.end())
        return;
    logNotStoredAtQuit(held->second);
    m_inHand.erase(held);
}

bool ClipCaptureService::droppedAtQuit(quint64 ticket, bool readAfterShutDown)
{
    if (!m_shuttingDown)
        return false;
    // A change read while reads were being cancelled may lack some of its content.
    if (!readAfterShutDown && QDeadlineTimer::current().deadlineNSecs() < m_storesBeginUntil)
        return false;
    letGoNotStoredAtQuit(ticket);
    return true;
}

void ClipCaptureService::logClipsInHandAsNotStored()
{
    const std::lock_guard lock(m_inHandMutex);
    for (const auto &[ticket, kind] : m_inHand)
        logNotStoredAtQuit(kind);
    m_inHand.clear();
}

bool ClipCaptureService::isRunning() const
{
    return m_monitor->isRunning();
}

void ClipCaptureService::runMaintenance(const QDateTime &now)
{
    if (m_isPaused && m_pausedUntil && *m_pausedUntil <= now)
        resume();
    runOnCaptureThread([this, now] {
        // Runs during a pause too: a self-destructing secret goes on time whatever happens.
        try {
            const qint64 purged = m_store->purgeExpiredWaited(now).get();
            if (purged > 0)
                qCDebug(quorvaneCaptureServiceLog, "purged %lld expired clips", static_cast<long long>(purged));
        } catch (...) {
            qCWarning(quorvaneCaptureServiceLog, "purge failed: %s",
                      qPrintable(describeFailure(std::current_exception())));
        }
        // At the first maintenance after a start, then now and then.
        if (!m_lastOrphanSweep || now < *m_lastOrphanSweep
            || m_lastOrphanSweep->secsTo(now) >= orphanSweepInterval.count()) {
            m_lastOrphanSweep = now;
            sweepOrphanImages(now);
        }
    });
}

void ClipCaptureService::sweepOrphanImages(const QDateTime &now)
{
    try {
        const qint64 removed = m_store->removeOrphanImagesWaited(now, orphanGracePeriod).get();
        if (removed > 0)
            qCDebug(quorvaneCaptureServiceLog, "removed %lld image files no clip refers to",
                    static_cast<long long>(removed));
    } catch (...) {
        qCWarning(quorvaneCaptureServiceLog, "image sweep failed: %s",
                  qPrintable(describeFailure(std::current_exception())));
    }
}

// Pause and resume

void ClipCaptureService::pause(const std::optional<QDateTime> &until)
{
    cancelResumeTask();
    setPauseState(true, until);
    m_monitor->setSuspended(true);
    if (until) {
        m_resumeTask = m_clock.createTimer(this);
        m_resumeTask->setObjectName(QStringLiteral("resumeTask"));
        connect(m_resumeTask, &ClockTimer::timeout, this, [this] { resume(); });
        m_resumeTask->start(std::chrono::milliseconds(std::max<qint64>(0, m_clock.now().msecsTo(*until))));
        qCDebug(quorvaneCaptureServiceLog, "capture paused until %s",
                qPrintable(until->toUTC().toString(Qt::ISODate)));
    } else {
        qCDebug(quorvaneCaptureServiceLog, "capture paused");
    }
}

void ClipCaptureService::cancelResumeTask()
{
    if (m_resumeTask) {
        m_resumeTask->stop();
        m_resumeTask->deleteLater();
        m_resumeTask = nullptr;
    }
}

void ClipCaptureService::resume()
{
    cancelResumeTask();
    const bool wasPaused = m_isPaused;
    setPauseState(false, std::nullopt);
    // Re-reads the change count before it lets the monitor look again.
    m_monitor->setSuspended(false);
    if (wasPaused)
        qCDebug(quorvaneCaptureServiceLog, "capture resumed");
}

void ClipCaptureService::setPauseState(bool paused, const std::optional<QDateTime> &until)
{
    const bool pausedChanged = m_isPaused != paused;
    const bool untilChanged = m_pausedUntil != until;
    m_isPaused = paused;
    m_pausedUntil = until;
    if (pausedChanged)
        emit isPausedChanged(paused);
    if (untilChanged)
        emit pausedUntilChanged(pausedUntilValue());
}

// Settings

void ClipCaptureService::updateSettings(const GuardSettings &settings)
{
    const QSet<QString> excluded = settings.excludedBundleIDs;
    // Before any change seen after this, which is judged by the new table.
    runOnReadingThread([this, excluded] { m_excluded->replace(excluded); });
    // Taken over also when the rewrite fails: the other guard settings still govern.
    const std::lock_guard lock(m_optionsMutex);
    m_options.settings = settings;
}

// Store pipeline

GuardEngine ClipCaptureService::makeEngine() const
{
    GuardSettings settings = options().settings;
    settings.excludedBundleIDs = m_excluded->current(settings.excludedBundleIDs);
    return GuardEngine(settings, SecretScanner::shared());
}

std::optional<DropReason> ClipCaptureService::preflight(const QStringList &types,
                                                        const std::optional<QString> &source)
{
    const GuardEngine engine = makeEngine();
    // The decision on this change's content uses the same reading of the table.
    m_engineChange.emplace(QSet<QString>(types.cbegin(), types.cend()), source);
    m_engineExcluded = engine.settings.excludedBundleIDs;
    return engine.preflight(types, source, m_clock.now());
}

void ClipCaptureService::handleSkip(const QString &reason, const std::optional<QString> &source)
{
    forgetEngineChange();
    recordSkip(reason, source, m_clock.now());
}

void ClipCaptureService::queueSkip(const QString &reason, const std::optional<QString> &source)
{
    forgetEngineChange();
    const QDateTime time = m_clock.now();
    runOnCaptureThread([this, reason, source, time] { recordSkip(reason, source, time); });
}

void ClipCaptureService::recordSkip(const QString &reason, const std::optional<QString> &source,
                                    const QDateTime &time)
{
    // Our own pastes (and the former product's) leave no trace.
    if (reason == DropReason::internal().code())
        return;
    recordGuardEntries({GuardLogEntry{time, reason, source}});
}

void ClipCaptureService::forgetEngineChange()
{
    m_engineChange.reset();
    m_engineExcluded.reset();
}

std::optional<QSet<QString>> ClipCaptureService::takeEngineExcluded(const CapturedClip &clip)
{
    // The excluded table is read once per change: by its preflight, when there was one.
    std::optional<QSet<QString>> excluded;
    const std::pair change(QSet<QString>(clip.types.cbegin(), clip.types.cend()), clip.sourceBundleID);
    if (m_engineExcluded && m_engineChange == change)
        excluded = m_engineExcluded;
    forgetEngineChange();
    return excluded;
}

void ClipCaptureService::queueClip(const CapturedClip &clip)
{
    const std::optional<QSet<QString>> excluded = takeEngineExcluded(clip);
    const quint64 ticket = takeInHand(clip.kind);
    if (droppedAtQuit(ticket, true))
        return;
    const qint64 bytes = heldBytes(clip);
    {
        // Reading is faster than storing: past a limit the reading thread waits, so an
        // owner that changes the clipboard without pause cannot fill the memory.
        std::unique_lock lock(m_waitingMutex);
        m_waitingTaken.wait(lock, [&] {
            return m_shuttingDown || m_waitingClips == 0
                   || (m_waitingClips < maxWaitingClips && m_waitingBytes + bytes <= maxWaitingBytes);
        });
        if (m_shuttingDown) {
            lock.unlock();
            droppedAtQuit(ticket, true);
            return;
        }
        ++m_waitingClips;
        m_waitingBytes += bytes;
    }
    runOnCaptureThread([this, clip, excluded, bytes, ticket] {
        {
            const std::lock_guard lock(m_waitingMutex);
            --m_waitingClips;
            m_waitingBytes -= bytes;
        }
        m_waitingTaken.notify_all();
        if (!droppedAtQuit(ticket, false))
            storeClipSafely(clip, excluded, ticket);
    });
}

void ClipCaptureService::recordGuardEntries(const QList<GuardLogEntry> &entries)
{
    QList<GuardLogEntry> kept;
    QSet<QString> seen;
    for (const GuardLogEntry &entry : entries) {
        if (!seen.contains(entry.ruleID)) {
            seen.insert(entry.ruleID);
            kept.append(entry);
        }
    }
    if (kept.isEmpty())
        return;
    try {
        m_store->recordGuardEntriesWaited(kept).get();
    } catch (...) {
        qCWarning(quorvaneCaptureServiceLog, "guard log failed: %s",
                  qPrintable(describeFailure(std::current_exception())));
    }
    tellGuardEvents(std::move(kept));
}

void ClipCaptureService::tellGuardEvents(QList<GuardLogEntry> entries)
{
    if (QThread::currentThread() != thread()) {
        // The list goes over whole and is let go inside the call: no reference stays
        // behind on this thread, nor in Qt's queue after the call.
        postToThreadOf(this, [this, entries = std::move(entries)]() mutable {
            tellGuardEvents(std::exchange(entries, {}));
        });
        return;
    }
    if (m_onGuardEvent) {
        for (const GuardLogEntry &entry : entries)
            m_onGuardEvent(entry);
    }
}

SensitiveSummary ClipCaptureService::sensitiveSummary(const QString &text, const QList<SecretMatch> &matches)
{
    if (matches.isEmpty())
        return {otpPreview(), otpRuleID()};

    const SecretMatch *label = &matches.first();
    for (const SecretMatch &match : matches) {
        if (match.severity > label->severity
            || (match.severity == label->severity && match.defaultAction > label->defaultAction))
            label = &match;
    }
    const QString masked = SecretMasker::mask(text, matches, SecretRule::builtIn());
    return {leadingCharacters(masked, maskedPreviewLength), label->ruleID};
}

void ClipCaptureService::handleCapturedClip(const CapturedClip &clip)
{
    const std::optional<QSet<QString>> excluded = takeEngineExcluded(clip);
    storeClipSafely(clip, excluded, takeInHand(clip.kind));
}

void ClipCaptureService::storeClipSafely(const CapturedClip &clip, const std::optional<QSet<QString>> &excluded,
                                         quint64 ticket)
{
    // Each way out of the store has said what became of the change.
    const auto handled = qScopeGuard([this, ticket] { letGo(ticket); });
    try {
        storeClip(clip, excluded, ticket);
    } catch (...) {
        // Nothing a single copy brings may stop capture.
        qCCritical(quorvaneCaptureServiceLog, "capture failed: %s", qPrintable(describeFailure(std::current_exception())));
    }
    if (heldBytes(clip) >= largeClipBytes)
        emit largeClipHandled();
}

void ClipCaptureService::storeClip(const CapturedClip &clip, const std::optional<QSet<QString>> &excluded,
                                   quint64 ticket)
{
    const Options options = this->options();
    GuardSettings settings = options.settings;
    settings.excludedBundleIDs = excluded ? *excluded : m_excluded->current(settings.excludedBundleIDs);

    NewClip newClip;
    newClip.kind = clip.kind;
    newClip.text = clip.text; // the whole text, also of a secret: only the preview is masked
    newClip.richBlob = clip.richData;
    newClip.sourceBundle = clip.sourceBundleID;

    // The content hash depends on nothing the guard decides: a large copy's is worked
    // out beside the guard's scan and the image's sealing.
    std::future<QString> contentHash;
    const bool image = clip.kind == imageKind();
    if (image ? clip.imagePNG.has_value() : clip.text.size() >= hashBesideGuardChars) {
        contentHash = std::async(std::launch::async, [&clip, image, hashed = newClip] {
            // Each copy of an image gets a file of its own; the picture's bytes decide
            // what is a duplicate.
            return image ? digestHexStrings(sha256Digest({QByteArrayView(*clip.imagePNG)})).join(QString())
                         : hashed.contentHash();
        });
    }

    const GuardEngine engine(settings, SecretScanner::shared());
    const GuardInput input = GuardInput::fromCaptured(clip);
    const GuardDecision decision = engine.evaluate(input, clip.date);

    // Logged before anything is stored, so a drop or a caught secret is on record even
    // when storing fails.
    recordGuardEntries(decision.logEntries(input, clip.date));

    switch (decision.kind) {
    case GuardDecision::Case::drop:
        qCDebug(quorvaneCaptureServiceLog, "dropped kind=%s", qPrintable(clip.kind));
        return;
    case GuardDecision::Case::storeSensitive:
    case GuardDecision::Case::storeMasked: {
        newClip.sensitive = true;
        if (decision.kind == GuardDecision::Case::storeSensitive)
            newClip.expiresAt = decision.expiresAt;
        const SensitiveSummary summary = sensitiveSummary(clip.text, decision.matches);
        newClip.maskedPreview = summary.maskedPreview;
        newClip.guardRuleID = summary.ruleID;
        break;
    }
    case GuardDecision::Case::store:
        break;
    }

    std::optional<QString> writtenImage;
    if (clip.kind == imageKind()) {
        if (!clip.imagePNG)
            return;
        try {
            writtenImage = m_store->sealImage(*clip.imagePNG);
        } catch (...) {
            copyNotStored(clip, "image store failed", std::current_exception());
            return;
        }
        newClip.imagePath = writtenImage;
    }
    if (contentHash.valid()) {
        try {
            newClip.contentHashOverride = contentHash.get();
        } catch (...) {
            if (writtenImage)
                m_store->deleteImage(*writtenImage);
            throw;
        }
    }

    // The guard's scan of a large copy takes a while: the bound may have passed since.
    if (droppedAtQuit(ticket, false)) {
        if (writtenImage)
            m_store->deleteImage(*writtenImage);
        return;
    }
    ClipRecord stored;
    try {
        stored = m_store->insertWaited(newClip, clip.date, options.dedupeEnabled).get();
    } catch (...) {
        if (writtenImage)
            m_store->deleteImage(*writtenImage);
        // Rolled back at the bound of the quit.
        if (m_shuttingDown && QDeadlineTimer::current().deadlineNSecs() >= m_storesBeginUntil) {
            letGoNotStoredAtQuit(ticket);
        } else
            copyNotStored(clip, "insert failed", std::current_exception());
        return;
    }
    letGo(ticket);
    copyStored(clip);

    // Merged into a clip that keeps its own file: the one just written is not needed.
    if (writtenImage && stored.imagePath != writtenImage)
        m_store->deleteImage(*writtenImage);

    if (options.historyLimit) {
        try {
            m_store->trimHistoryWaited(*options.historyLimit).get();
        } catch (...) {
            qCWarning(quorvaneCaptureServiceLog, "insert failed: %s", qPrintable(describeFailure(std::current_exception())));
            return;
        }
    }

    if (clip.kind == imageKind())
        enforceImageLimitNow(options.imageLimitBytes);

    qCDebug(quorvaneCaptureServiceLog, "stored kind=%s sensitive=%s", qPrintable(clip.kind),
            boolText(newClip.sensitive));
}

namespace {

// No room for what is written: SQLite's full disk, or the file system's for a sealed
// image (out of space, over a quota, past the largest file allowed).
bool isDiskFull(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError &databaseError) {
        return databaseError.isDiskFull();
    } catch (const std::system_error &systemError) {
        const int code = systemError.code().value();
        return systemError.code().category() == std::generic_category()
               && (code == ENOSPC || code == EDQUOT || code == EFBIG);
    } catch (...) {
        return false;
    }
}

} // namespace

void ClipCaptureService::copyNotStored(const CapturedClip &clip, const char *line, std::exception_ptr error)
{
    const QString description = describeFailure(error);
    const bool diskFull = isDiskFull(error);
    if (!m_storingTrouble.lost(clip.kind == imageKind(), heldBytes(clip), diskFull)) {
        qCDebug(quorvaneCaptureServiceLog, "%s: %s", line, qPrintable(description));
        return;
    }
    qCWarning(quorvaneCaptureServiceLog, "%s: %s", line, qPrintable(description));
    emit storingFailed(diskFull, description);
}

void ClipCaptureService::copyStored(const CapturedClip &clip)
{
    if (!m_storingTrouble.stored(clip.kind == imageKind(), heldBytes(clip)))
        return;
    qCInfo(quorvaneCaptureServiceLog, "copies are stored again");
    emit storingWorksAgain();
}

void ClipCaptureService::enforceImageLimit()
{
    runOnCaptureThread([this] { enforceImageLimitNow(imageLimitBytes()); });
}

void ClipCaptureService::enforceImageLimitNow(std::optional<qint64> limit)
{
    if (!limit)
        return;
    try {
        m_store->enforceImageLimitWaited(*limit).get();
    } catch (...) {
        qCWarning(quorvaneCaptureServiceLog, "image limit failed: %s",
                  qPrintable(describeFailure(std::current_exception())));
    }
}
