#pragma once

#include "capture/CapturedClip.h"
#include "guard/DropReason.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class PasteboardAccess;

// Watches the pasteboard's change count and hands every new change that survives the
// marker skip and the guard's preflight to its owner as a CapturedClip. Knows nothing of
// storage: everything from outside comes through the functions given at construction.
//
// While running, a change the pasteboard announces is looked at within a few
// milliseconds (a burst of announcements is taken as one look); the poll every interval
// stays for pasteboards that announce nothing, and for a change whose types were not yet
// declared. A look runs on the monitor's thread and only compares change counts. A new
// change is examined (source, types, skips, content) by a job handed to the executor,
// which calls the owner's functions on the thread that runs it; until that job has
// ended, no further change is looked at, so changes are handled one at a time, in
// order, and a change that came meanwhile is looked at as soon as it has ended. Without
// an executor the job runs inside poll().
//
// At each interval with no new change, a running monitor with an executor also asks the
// pasteboard, as a job like the others, whether the owner replaced its content without
// announcing it (PasteboardAccess::checkUnannouncedChange), also while suspended, so
// that what was copied meanwhile is never taken for new.
class ClipboardMonitor final : public QObject
{
    Q_OBJECT

public:
    using SourceProvider = std::function<std::optional<QString>()>;
    using Preflight = std::function<std::optional<DropReason>(
        const QStringList &types, const std::optional<QString> &source)>;
    using SkipHandler =
        std::function<void(const QString &reason, const std::optional<QString> &source)>;
    using ClipHandler = std::function<void(const CapturedClip &clip)>;
    using Executor = std::function<void(std::function<void()> job)>;

    // Takes the current change count as consumed, so what is on the pasteboard now is
    // never captured. `preflight` and `onSkip` may be empty. `clock` stamps each clip and
    // times the polls; it must outlive the monitor.
    // How long the monitor waits after an announcement for more of the same burst.
    static constexpr std::chrono::milliseconds announcementDelay{3};

    ClipboardMonitor(std::shared_ptr<PasteboardAccess> access, std::chrono::milliseconds interval,
                     SourceProvider frontmostBundleID, Preflight preflight, SkipHandler onSkip,
                     ClipHandler onClip, const Clock &clock, Executor executor = {},
                     QObject *parent = nullptr);
    ~ClipboardMonitor() override;

    // Starts following the announced changes, and polling every interval, first one
    // interval from now; content copied while the monitor was stopped is never captured.
    // Does nothing while running.
    void start();
    void stop();
    bool isRunning() const;

    // While suspended, new changes are consumed without being examined. Clearing the
    // flag re-reads the change count first, so no change made meanwhile is captured.
    bool isSuspended() const { return m_suspended; }
    void setSuspended(bool suspended);

    qint64 lastChangeCount() const { return m_lastChangeCount; }
    std::chrono::milliseconds interval() const { return m_interval; }
    PasteboardAccess &access() const { return *m_access; }

    // One step of the loop; also callable directly.
    void poll();
    // A change is being examined or stored; polls wait for it.
    bool isBusy() const { return m_busy; }

signals:
    // The change being examined has been handled, stored or given up.
    void changeHandled();

private:
    enum class Outcome { handled, retry };

    void scheduleNext();
    // Asks for a change the pasteboard did not announce, when nothing else is in hand.
    void checkUnannounced();
    // A change was announced: look at it once the burst it may belong to is over.
    void changeAnnounced();
    Outcome examineChange(const QDateTime &seen);
    void finishChange(qint64 count, Outcome outcome);

    std::shared_ptr<PasteboardAccess> m_access;
    std::chrono::milliseconds m_interval;
    SourceProvider m_frontmostBundleID;
    Preflight m_preflight;
    SkipHandler m_onSkip;
    ClipHandler m_onClip;
    const Clock &m_clock;
    Executor m_executor;
    ClockTimer *m_task = nullptr; // present while running
    // The short wait between an announcement and the look it asks for. Real time: it
    // only gathers announcements that come together, whatever clock the monitor runs on.
    QTimer *m_announced = nullptr;
    bool m_lookWhenDone = false; // a look came while a change was in hand
    qint64 m_lastChangeCount = 0;
    bool m_suspended = false;
    bool m_busy = false;
};
