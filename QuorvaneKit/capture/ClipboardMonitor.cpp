#include "capture/ClipboardMonitor.h"

#include "capture/CaptureLogging.h"
#include "capture/ClipContentReader.h"
#include "capture/PasteboardAccess.h"
#include "capture/PasteboardReadError.h"
#include "capture/SkipReason.h"
#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "concurrency/ThreadHandOff.h"

#include <QTextBoundaryFinder>
#include <QThread>

#include <utility>

namespace {

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

ClipboardMonitor::ClipboardMonitor(std::shared_ptr<PasteboardAccess> access,
                                   std::chrono::milliseconds interval,
                                   SourceProvider frontmostBundleID, Preflight preflight,
                                   SkipHandler onSkip, ClipHandler onClip, const Clock &clock,
                                   Executor executor, QObject *parent)
    : QObject(parent),
      m_access(std::move(access)),
      m_interval(interval),
      m_frontmostBundleID(std::move(frontmostBundleID)),
      m_preflight(std::move(preflight)),
      m_onSkip(std::move(onSkip)),
      m_onClip(std::move(onClip)),
      m_clock(clock),
      m_executor(std::move(executor))
{
    m_lastChangeCount = m_access->changeCount();
    m_announced = new QTimer(this);
    m_announced->setObjectName(QStringLiteral("announcedChange"));
    m_announced->setSingleShot(true);
    m_announced->setTimerType(Qt::PreciseTimer);
    m_announced->setInterval(announcementDelay);
    connect(m_announced, &QTimer::timeout, this, &ClipboardMonitor::poll);
    m_access->setOnChange([this] {
        if (QThread::currentThread() == thread())
            changeAnnounced();
        else
            postToThreadOf(this, [this] { changeAnnounced(); });
    });
}

ClipboardMonitor::~ClipboardMonitor()
{
    m_access->setOnChange({});
}

void ClipboardMonitor::start()
{
    if (m_task)
        return;
    m_lastChangeCount = m_access->changeCount();
    m_task = m_clock.createTimer(this);
    m_task->setObjectName(QStringLiteral("pollTask"));
    connect(m_task, &ClockTimer::timeout, this, [this] {
        poll();
        checkUnannounced();
        scheduleNext();
    });
    scheduleNext();
    qCDebug(quorvaneCaptureLog, "monitor started");
}

void ClipboardMonitor::stop()
{
    m_announced->stop();
    m_lookWhenDone = false;
    if (m_task) {
        m_task->stop();
        m_task->deleteLater();
        m_task = nullptr;
    }
    qCDebug(quorvaneCaptureLog, "monitor stopped");
}

bool ClipboardMonitor::isRunning() const
{
    return m_task != nullptr;
}

void ClipboardMonitor::scheduleNext()
{
    // The next poll is one interval after this one ended, never a burst to catch up.
    if (m_task)
        m_task->start(m_interval);
}

void ClipboardMonitor::checkUnannounced()
{
    if (m_busy || !m_executor)
        return;
    m_busy = true;
    m_executor([this] {
        m_access->checkUnannouncedChange();
        postToThreadOf(this, [this] {
            m_busy = false;
            // A change found, or announced meanwhile, is looked at now.
            if ((std::exchange(m_lookWhenDone, false) || m_access->changeCount() != m_lastChangeCount) && m_task
                && !m_announced->isActive())
                m_announced->start();
        });
    });
}

void ClipboardMonitor::changeAnnounced()
{
    // A stopped monitor looks at nothing; a burst restarts no wait already running, so
    // an owner that changes the clipboard without pause is still looked at.
    if (m_task && !m_announced->isActive())
        m_announced->start();
}

void ClipboardMonitor::setSuspended(bool suspended)
{
    if (!suspended)
        m_lastChangeCount = m_access->changeCount();
    m_suspended = suspended;
}

void ClipboardMonitor::poll()
{
    // The change in hand is read or given up before the next one is looked at, which
    // then happens at once.
    if (m_busy) {
        m_lookWhenDone = true;
        return;
    }
    const qint64 count = m_access->changeCount();
    if (count == m_lastChangeCount)
        return;
    m_lastChangeCount = count;
    if (m_suspended)
        return;

    m_busy = true;
    // The clip's time is when its change was seen, not when its reading ended.
    const QDateTime seen = m_clock.now();
    if (!m_executor) {
        finishChange(count, examineChange(seen));
        return;
    }
    // The owner keeps the monitor alive until the executor has run every job it was given.
    m_executor([this, count, seen] {
        const Outcome outcome = examineChange(seen);
        postToThreadOf(this, [this, count, outcome] { finishChange(count, outcome); });
    });
}

void ClipboardMonitor::finishChange(qint64 count, Outcome outcome)
{
    m_busy = false;
    // Some applications announce a change before declaring its types: look again at the
    // next poll, unless the count was taken up again meanwhile (a resume).
    if (outcome == Outcome::retry && m_lastChangeCount == count)
        m_lastChangeCount = count - 1;
    emit changeHandled();
    // What came meanwhile; a retry alone waits for the poll, so an owner that never
    // declares its types is not asked without pause.
    if (std::exchange(m_lookWhenDone, false) && m_task && !m_announced->isActive())
        m_announced->start();
}

ClipboardMonitor::Outcome ClipboardMonitor::examineChange(const QDateTime &seen)
{
    const std::optional<QString> source = m_frontmostBundleID ? m_frontmostBundleID() : std::nullopt;

    QStringList types;
    try {
        types = m_access->types();
    } catch (const PasteboardReadError &error) {
        // An owner that does not answer is asked once per change, never on every poll.
        qCDebug(quorvaneCaptureLog, "change could not be read: %s",
                qPrintable(error.description()));
        return Outcome::handled;
    }
    if (types.isEmpty())
        return Outcome::retry;
    const qint64 typeCount = types.size();

    if (const std::optional<SkipReason> reason = SkipReason::classify(types)) {
        const QString raw = reason->rawValue();
        qCDebug(quorvaneCaptureLog, "skipped change (%s), %lld types", qPrintable(raw),
                static_cast<long long>(typeCount));
        if (m_onSkip)
            m_onSkip(raw, source);
        return Outcome::handled;
    }

    if (m_preflight) {
        if (const std::optional<DropReason> drop = m_preflight(types, source)) {
            const QString code = drop->code();
            qCDebug(quorvaneCaptureLog, "skipped change (%s), %lld types", qPrintable(code),
                    static_cast<long long>(typeCount));
            if (m_onSkip)
                m_onSkip(code, source);
            return Outcome::handled;
        }
    }

    std::optional<PasteboardContent> content;
    try {
        content = ClipContentReader::readPasteboardContent(types, *m_access);
    } catch (const PasteboardReadError &error) {
        qCDebug(quorvaneCaptureLog, "change could not be read: %s",
                qPrintable(error.description()));
    }
    if (!content) {
        qCDebug(quorvaneCaptureLog, "change without readable content, %lld types",
                static_cast<long long>(typeCount));
        return Outcome::handled;
    }

    qCDebug(quorvaneCaptureLog, "captured kind=%s length=%lld source=%s", qPrintable(content->kind),
            static_cast<long long>(characterCount(content->text)),
            qPrintable(source.value_or(QStringLiteral("unknown"))));

    m_onClip(CapturedClip{content->text, types, source, seen, content->kind,
                          content->richData, content->imagePNG, content->imageWidth,
                          content->imageHeight});
    return Outcome::handled;
}
