#include "capture/CaptureQueue.h"
#include "concurrency/ThreadHandOff.h"

#include <algorithm>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// Nice level of the capture thread (Linux: per thread): a weight of about a third of
// the GUI thread's.
[[maybe_unused]] constexpr int captureNice = 5;

} // namespace

CaptureQueue::CaptureQueue(const QString &name)
{
    m_thread.setObjectName(name);
    // One thread kept for the life of the queue: jobs run in order, never side by side.
    m_thread.setMaxThreadCount(1);
    m_thread.setExpiryTimeout(-1);
}

CaptureQueue::~CaptureQueue()
{
    waitForDone();
}

void CaptureQueue::post(std::function<void()> job)
{
    startInPool(m_thread, [job = std::move(job)] {
#ifdef Q_OS_LINUX
        // Background work: when the processors are busy, the GUI thread goes first.
        static thread_local const bool lowered = setpriority(PRIO_PROCESS, pid_t(gettid()), captureNice) == 0;
        Q_UNUSED(lowered);
#endif
        job();
    });
}

void CaptureQueue::waitForDone()
{
    waitForPool(m_thread);
}

bool CaptureQueue::waitForDone(QDeadlineTimer deadline)
{
    if (!deadline.isForever()
        && !m_thread.waitForDone(int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()))))
        return false;
    // At once now; it also orders what the jobs did before what follows.
    waitForDone();
    return true;
}
