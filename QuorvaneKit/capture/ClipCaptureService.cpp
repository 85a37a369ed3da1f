#include "capture/ClipCaptureService.h"

#include "capture/CaptureServiceLogging.h"
#include "capture/PasteboardAccess.h"
#include "guard/GuardDecision.h"
#include "guard/GuardInput.h"
#include "guard/SecretMasker.h"
#include "guard/SecretRule.h"
#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "storage/ContentHash.h"
#include "storage/EncryptedImageStore.h"
#include "storage/ExcludedAppRepository.h"
#include "storage/GuardLogRepository.h"
#include "storage/ImageCipherError.h"
#include "storage/ImageStoreError.h"
#include "storage/NewClip.h"
#include "storage/database/Connection.h"
#include "storage/database/DatabaseError.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>

namespace {

// The description of whatever a step threw, for the error lines of the log. None of
// these errors carries clip text.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError &e) {
        return e.description();
    } catch (const ImageStoreError &e) {
        return e.description();
    } catch (const ImageCipherError &e) {
        return e.description();
    } catch (const std::system_error &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (const std::bad_alloc &) {
        return QStringLiteral("out of memory");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Identifiers in a fixed order, so that the same set always writes the same rows.
QStringList sortedIdentifiers(const QSet<QString> &set)
{
    QStringList identifiers = set.values();
    identifiers.sort();
    return identifiers;
}

// The excluded applications as the table keeps them: trimmed, none empty, and compared
// the way its statements compare (SQLite's NOCASE folds ASCII letters only).
QSet<QString> storedForm(const QStringList &identifiers)
{
    QSet<QString> result;
    for (const QString &identifier : identifiers) {
        QString folded = identifier.trimmed();
        if (folded.isEmpty())
            continue;
        for (QChar &c : folded) {
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
        }
        result.insert(folded);
    }
    return result;
}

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

ClipCaptureService::ClipCaptureService(ClipDatabase &database, GuardSettings settings,
                                       std::shared_ptr<PasteboardAccess> access,
                                       std::chrono::milliseconds monitorInterval,
                                       std::chrono::milliseconds maintenanceInterval,
                                       SourceProvider frontmostBundleID, const Clock &clock,
                                       QObject *parent)
    : QObject(parent),
      m_database(&database),
      m_access(std::move(access)),
      m_maintenanceInterval(maintenanceInterval),
      m_clock(clock),
      m_settings(std::move(settings))
{
    seedExcludedApplications();

    // The monitor lives exactly as long as the service, so its functions may hold it plainly.
    m_monitor = std::make_unique<ClipboardMonitor>(
        m_access, monitorInterval, std::move(frontmostBundleID),
        [this](const QStringList &types, const std::optional<QString> &source) {
            return preflight(types, source);
        },
        [this](const QString &reason, const std::optional<QString> &source) { handleSkip(reason, source); },
        [this](const CapturedClip &clip) { handleCapturedClip(clip); }, m_clock);
}

ClipCaptureService::~ClipCaptureService() = default;

void ClipCaptureService::seedExcludedApplications()
{
    try {
        if (ExcludedAppRepository(*m_database).seedDefaultsIfNeeded(sortedIdentifiers(m_settings.excludedBundleIDs)))
            qCInfo(quorvaneCaptureServiceLog, "seeded the excluded apps");
        m_excludedAppsSeeded = true;
    } catch (...) {
        qCCritical(quorvaneCaptureServiceLog, "seeding excluded apps failed: %s",
                   qPrintable(describe(std::current_exception())));
    }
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
        scheduleMaintenance();
    });
    scheduleMaintenance();
    qCInfo(quorvaneCaptureServiceLog, "capture started");
}

void ClipCaptureService::scheduleMaintenance()
{
    // One interval after the previous run has ended, never a burst to catch up.
    if (m_maintenanceTask)
        m_maintenanceTask->start(m_maintenanceInterval);
}

void ClipCaptureService::stop()
{
    m_monitor->stop();
    if (m_maintenanceTask) {
        m_maintenanceTask->stop();
        m_maintenanceTask->deleteLater();
        m_maintenanceTask = nullptr;
    }
    qCInfo(quorvaneCaptureServiceLog, "capture stopped");
}

bool ClipCaptureService::isRunning() const
{
    return m_monitor->isRunning();
}

void ClipCaptureService::runMaintenance(const QDateTime &now)
{
    if (m_isPaused && m_pausedUntil && *m_pausedUntil <= now)
        resume();
    // Runs during a pause too: a self-destructing secret goes on time whatever happens.
    try {
        const qint64 purged = ClipRepository(*m_database).purgeExpired(now);
        if (purged > 0)
            qCInfo(quorvaneCaptureServiceLog, "purged %lld expired clips", static_cast<long long>(purged));
    } catch (...) {
        qCCritical(quorvaneCaptureServiceLog, "purge failed: %s", qPrintable(describe(std::current_exception())));
    }
}

// Pause and resume

void ClipCaptureService::pause(const std::optional<QDateTime> &until)
{
    cancelResumeTask();
    setPauseState(true, until);
    m_monitor->setSuspended(true);
    if (until) {
        armResumeTask();
        qCInfo(quorvaneCaptureServiceLog, "capture paused until %s",
               qPrintable(until->toUTC().toString(Qt::ISODate)));
    } else {
        qCInfo(quorvaneCaptureServiceLog, "capture paused");
    }
}

void ClipCaptureService::armResumeTask()
{
    if (!m_resumeTask) {
        m_resumeTask = m_clock.createTimer(this);
        m_resumeTask->setObjectName(QStringLiteral("resumeTask"));
        connect(m_resumeTask, &ClockTimer::timeout, this, [this] {
            if (m_pausedUntil && m_clock.now() < *m_pausedUntil)
                armResumeTask(); // the clock was set back meanwhile
            else
                resume();
        });
    }
    m_resumeTask->start(std::chrono::milliseconds(m_pausedUntil ? m_clock.now().msecsTo(*m_pausedUntil) : 0));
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
        qCInfo(quorvaneCaptureServiceLog, "capture resumed");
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
    // Compared with the table, not with the settings held here: after a start those are
    // the built-in defaults, which need not be what the table holds.
    bool rewrite = true;
    try {
        rewrite = storedForm(ExcludedAppRepository(*m_database).list())
            != storedForm(QStringList(settings.excludedBundleIDs.values()));
    } catch (...) {
        // Unreadable: try the rewrite, which reports its own failure.
    }
    if (rewrite) {
        try {
            ExcludedAppRepository(*m_database).resetToDefaults(sortedIdentifiers(settings.excludedBundleIDs));
            qCInfo(quorvaneCaptureServiceLog, "excluded apps updated, %lld given",
                   static_cast<long long>(settings.excludedBundleIDs.size()));
        } catch (...) {
            qCCritical(quorvaneCaptureServiceLog, "updating excluded apps failed: %s",
                       qPrintable(describe(std::current_exception())));
        }
    }
    m_settings = settings;
}

// Store pipeline

GuardEngine ClipCaptureService::makeEngine() const
{
    GuardSettings settings = m_settings;
    try {
        const QStringList stored = ExcludedAppRepository(*m_database).list();
        const QSet<QString> table(stored.cbegin(), stored.cend());
        // Until the defaults have reached the table, they still count: a failed seeding
        // must not let password managers through for the rest of the run.
        settings.excludedBundleIDs = m_excludedAppsSeeded ? table : table | settings.excludedBundleIDs;
    } catch (...) {
        // The settings' own excluded set stands in.
    }
    return GuardEngine(settings, SecretScanner::shared());
}

std::optional<DropReason> ClipCaptureService::preflight(const QStringList &types,
                                                        const std::optional<QString> &source)
{
    return makeEngine().preflight(types, source, m_clock.now());
}

void ClipCaptureService::handleSkip(const QString &reason, const std::optional<QString> &source)
{
    // Our own pastes (and the former product's) leave no trace.
    if (reason == DropReason::internal().code())
        return;
    recordGuardEntries({GuardLogEntry{m_clock.now(), reason, source}});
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
        m_database->pool().write([&](Connection &connection) { GuardLogRepository::insertEntries(connection, kept); });
    } catch (...) {
        qCCritical(quorvaneCaptureServiceLog, "guard log failed: %s", qPrintable(describe(std::current_exception())));
    }
    if (m_onGuardEvent) {
        for (const GuardLogEntry &entry : std::as_const(kept))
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
    try {
        storeClip(clip);
    } catch (...) {
        // Nothing a single copy brings may stop capture.
        qCCritical(quorvaneCaptureServiceLog, "capture failed: %s", qPrintable(describe(std::current_exception())));
    }
}

void ClipCaptureService::storeClip(const CapturedClip &clip)
{
    const GuardEngine engine = makeEngine();
    const GuardInput input = GuardInput::fromCaptured(clip);
    const GuardDecision decision = engine.evaluate(input, clip.date);

    // Logged before anything is stored, so a drop or a caught secret is on record even
    // when storing fails.
    recordGuardEntries(decision.logEntries(input, clip.date));

    NewClip newClip;
    newClip.kind = clip.kind;
    newClip.text = clip.text; // the whole text, also of a secret: only the preview is masked
    newClip.richBlob = clip.richData;
    newClip.sourceBundle = clip.sourceBundleID;

    switch (decision.kind) {
    case GuardDecision::Case::drop:
        qCInfo(quorvaneCaptureServiceLog, "dropped kind=%s", qPrintable(clip.kind));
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

    const EncryptedImageStore images = m_database->imageStore();
    std::optional<QString> writtenImage;
    if (clip.kind == imageKind()) {
        if (!clip.imagePNG)
            return;
        try {
            writtenImage = images.save(*clip.imagePNG);
        } catch (...) {
            qCCritical(quorvaneCaptureServiceLog, "image store failed: %s",
                       qPrintable(describe(std::current_exception())));
            return;
        }
        newClip.imagePath = writtenImage;
        // Each copy gets a file of its own; the picture's bytes decide what is a duplicate.
        newClip.contentHashOverride = digestHexStrings(sha256Digest({QByteArrayView(*clip.imagePNG)})).join(QString());
    }

    ClipRecord stored;
    try {
        const ClipRepository repository(*m_database);
        stored = m_database->pool().write([&](Connection &connection) {
            return repository.insert(connection, newClip, clip.date, m_dedupeEnabled);
        });
    } catch (...) {
        if (writtenImage)
            images.deleteImage(*writtenImage);
        qCCritical(quorvaneCaptureServiceLog, "insert failed: %s", qPrintable(describe(std::current_exception())));
        return;
    }

    // Merged into a clip that keeps its own file: the one just written is not needed.
    if (writtenImage && stored.imagePath != writtenImage)
        images.deleteImage(*writtenImage);

    if (m_historyLimit) {
        try {
            ClipRepository(*m_database).trimHistory(*m_historyLimit);
        } catch (...) {
            qCCritical(quorvaneCaptureServiceLog, "insert failed: %s", qPrintable(describe(std::current_exception())));
            return;
        }
    }

    if (clip.kind == imageKind())
        enforceImageLimit();

    qCInfo(quorvaneCaptureServiceLog, "stored kind=%s sensitive=%s", qPrintable(clip.kind),
           boolText(newClip.sensitive));
}

void ClipCaptureService::enforceImageLimit()
{
    if (!m_imageLimitBytes)
        return;
    try {
        ClipRepository(*m_database).enforceImageLimit(*m_imageLimitBytes);
    } catch (...) {
        qCCritical(quorvaneCaptureServiceLog, "image limit failed: %s",
                   qPrintable(describe(std::current_exception())));
    }
}
