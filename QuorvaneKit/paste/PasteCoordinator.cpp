#include "paste/PasteCoordinator.h"

#include "capture/FailureDescription.h"
#include "paste/PasteLogging.h"
#include "platform/Clock.h"
#include "platform/Notices.h"
#include "platform/TargetWindows.h"

#include <QPointer>


PasteCoordinator::PasteCoordinator(PasteService &service, ClipRepository repository, TargetWindows &windows,
                                   Notices &notices, const Clock &clock, QObject *parent)
    : QObject(parent),
      m_service(service),
      m_repository(repository),
      m_windows(windows),
      m_notices(notices),
      m_clock(clock)
{
    m_windows.onActiveWindowChanged = [this] {
        rememberActiveWindow();
        emit activeWindowChanged();
    };
    rememberActiveWindow();
}

PasteCoordinator::~PasteCoordinator()
{
    m_windows.onActiveWindowChanged = nullptr;
}

QString PasteCoordinator::copiedOnlyNotice(bool trusted)
{
    if (trusted)
        return tr("Copied. Press Ctrl+V to paste");
    return tr("Copied. Press Ctrl+V to paste \u00B7 Turn on Accessibility to paste automatically");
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
    if (m_lastActive && !m_windows.exists(*m_lastActive))
        m_lastActive.reset();
    m_target = m_lastActive;
}

void PasteCoordinator::rememberActiveWindow()
{
    if (std::optional<PasteTarget> front = m_windows.frontmostTarget())
        m_lastActive = std::move(front);
}

void PasteCoordinator::paste(const ClipRecord &record, bool plainText, Hook hook)
{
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
    m_running = true;
    Job job = std::move(m_queue.front());
    m_queue.pop_front();

    if (job.copyOnly) {
        const bool written = m_service.write(job.record, job.plainText);
        if (written)
            markUsed(job.record);
        else
            handleOutcome(job.record, PasteOutcome::failed);
        if (job.hook)
            job.hook();
        m_running = false;
        runNext();
        return;
    }

    QPointer<PasteCoordinator> self(this);
    m_service.paste(job.record, job.plainText, job.target, std::move(job.hook),
                    [self, record = job.record](PasteOutcome outcome) {
                        if (self)
                            self->finished(record, outcome);
                    });
}

void PasteCoordinator::finished(const ClipRecord &record, PasteOutcome outcome)
{
    m_running = false;
    handleOutcome(record, outcome);
    runNext();
}

void PasteCoordinator::markUsed(const ClipRecord &record)
{
    if (!record.id)
        return;
    try {
        m_repository.markUsed(*record.id, m_clock.now());
    } catch (...) {
        // The paste itself has happened; only the clip's place in the list is stale.
        qCWarning(quorvanePasteLog, "paste could not mark the clip used: %s",
                  qPrintable(describeFailure(std::current_exception())));
    }
}

void PasteCoordinator::handleOutcome(const ClipRecord &record, PasteOutcome outcome)
{
    switch (outcome) {
    case PasteOutcome::pasted:
        markUsed(record);
        break;
    case PasteOutcome::copiedOnly: {
        markUsed(record);
        const QString notice = copiedOnlyNotice(m_service.isTrusted());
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
