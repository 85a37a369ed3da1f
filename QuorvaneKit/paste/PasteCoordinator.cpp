/*
 * Runs paste and copy requests one at a time and deals with their outcomes. Each request becomes a
 * Job in m_queue; runNext hands the front one to the service when m_running is false, and the
 * job's completion marks the clip used or shows a notice, then starts the next. Meanwhile the last
 * known active window is remembered. captureTarget turns it into the target that later pastes
 * carry, so it has to be called before paste.
 */
#include "paste/PasteCoordinator.h"

#include "platform/Clock.h"
#include "platform/Notices.h"
#include "platform/TargetWindows.h"
#include "store/ClipStore.h"

#include <QPointer>


PasteCoordinator::PasteCoordinator(PasteService &service, ClipStore &store, TargetWindows &windows,
                                   Notices &notices, const Clock &clock, QObject *parent)
    : QObject(parent),
      m_service(service),
      m_store(store),
      m_windows(windows),
      m_notices(notices),
      m_clock(clock)
{
    m_windows.onActiveWindowChanged = [this] {
        rememberActiveWindow();
        emit activeWindowChanged();
    };
    // The window that is already in front may bring no change event, so it is asked for once at
    // the start.
    rememberActiveWindow();
}

PasteCoordinator::~PasteCoordinator()
{
    // The callback captures this, and the windows object can outlive the coordinator.
    m_windows.onActiveWindowChanged = nullptr;
}

QString PasteCoordinator::copiedOnlyNotice(bool trusted, const QString &pasteKeys)
{
    if (trusted)
        return tr("Copied. Press %1 to paste").arg(pasteKeys);
    return tr("Copied. Press %1 to paste \u00B7 Turn on Accessibility to paste automatically").arg(pasteKeys);
}

QString PasteCoordinator::failedNoticeSummary()
{
    return tr("Nothing was pasted");
}

QString PasteCoordinator::failedNoticeBody()
{
    return tr("This clip could not be put on the clipboard. The clipboard was left as it was.");
}

void PasteCoordinator::captureTarget()
{
    // Asked again rather than taken from the last change: the change may not have
    // arrived yet when the shortcut comes right after a switch of windows.
    rememberActiveWindow();
    // The remembered window may have closed since. The target is then empty rather than a window
    // that is gone.
    if (m_lastActive && !m_windows.exists(*m_lastActive))
        m_lastActive.reset();
    m_target = m_lastActive;
}

void PasteCoordinator::rememberActiveWindow()
{
    // When no window is reported, the last known one is kept, so a moment without an answer does
    // not lose the target.
    if (std::optional<PasteTarget> front = m_windows.frontmostTarget())
        m_lastActive = std::move(front);
}

void PasteCoordinator::paste(const ClipRecord &record, bool plainText, Hook hook)
{
    // The target is copied into the job now, so a later captureTarget does not redirect a paste
    // that is still waiting.
    enqueue(Job{record, plainText, false, m_target, std::move(hook)});
}

void PasteCoordinator::copy(const ClipRecord &record, bool plainText, Hook hook)
{
    enqueue(Job{record, plainText, true, std::nullopt, std::move(hook)});
}

void PasteCoordinator::enqueue(Job job)
{
    m_queue.push_back(std::move(job));
    runNext();
}

void PasteCoordinator::runNext()
{
    if (m_running || m_queue.empty())
        return;
    // Set before the service is called. Until it is cleared, further requests only join the queue.
    m_running = true;
    Job job = std::move(m_queue.front());
    m_queue.pop_front();

    // The service may answer after the coordinator is gone, so the completions hold a guarded
    // pointer that turns null instead of a bare this.
    QPointer<PasteCoordinator> self(this);
    if (job.copyOnly) {
        m_service.write(job.record, job.plainText,
                        [self, record = job.record, hook = std::move(job.hook)](bool written) {
                            if (!self)
                                return;
                            // A copy that worked shows no notice; only a failed one goes through
                            // handleOutcome.
                            if (written)
                                self->markUsed(record);
                            else
                                self->handleOutcome(record, PasteOutcome::failed);
                            if (hook)
                                hook();
                            // The hook is the caller's code and may destroy the coordinator, so
                            // the pointer is checked again. m_running is still true while the hook
                            // runs: a request made there waits in the queue until the runNext
                            // below.
                            if (!self)
                                return;
                            self->m_running = false;
                            self->runNext();
                        });
        return;
    }

    // Here the hook goes to the service with the job, unlike a copy, whose hook is called in the
    // completion above.
    m_service.paste(job.record, job.plainText, job.target, std::move(job.hook),
                    [self, record = job.record, target = job.target](PasteOutcome outcome) {
                        if (self)
                            self->finished(record, target, outcome);
                    });
}

void PasteCoordinator::finished(const ClipRecord &record, const std::optional<PasteTarget> &target,
                                PasteOutcome outcome)
{
    // Cleared before the outcome is handled, so a request made from onNotice can start at once.
    // While that job runs, the runNext below finds m_running set and leaves the queue alone.
    m_running = false;
    handleOutcome(record, outcome, m_service.handPasteKeys(target));
    runNext();
}

void PasteCoordinator::markUsed(const ClipRecord &record)
{
    if (!record.id)
        return;
    // Queued: the paste itself has happened. A failure (logged by the store) leaves
    // only the clip's place in the list stale.
    m_store.markUsed(*record.id, m_clock.now());
}

void PasteCoordinator::handleOutcome(const ClipRecord &record, PasteOutcome outcome, const QString &pasteKeys)
{
    switch (outcome) {
    case PasteOutcome::pasted:
        markUsed(record);
        break;
    case PasteOutcome::copiedOnly: {
        markUsed(record);
        const QString notice = copiedOnlyNotice(m_service.isTrusted(), pasteKeys);
        // A set onNotice takes the place of the system notice for this outcome only; a failure
        // goes to m_notices in either case.
        if (onNotice)
            onNotice(notice);
        else
            m_notices.show(notice, QString());
        break;
    }
    case PasteOutcome::failed:
        // The panel or menu is gone by now; without this the user sees nothing happen.
        m_notices.show(failedNoticeSummary(), failedNoticeBody());
        break;
    }
}
