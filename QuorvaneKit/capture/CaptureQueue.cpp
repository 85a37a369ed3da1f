#include "capture/CaptureQueue.h"

CaptureQueue::CaptureQueue()
{
    m_thread.setObjectName(QStringLiteral("capture"));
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
    m_thread.start(std::move(job));
}

void CaptureQueue::waitForDone()
{
    m_thread.waitForDone();
}
