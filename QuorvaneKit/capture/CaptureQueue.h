#pragma once

#include <QDeadlineTimer>
#include <QThreadPool>

#include <functional>

// A thread on which capture does its slow work (reading other applications' clipboard
// data, converting rich text, normalising and sealing images, the store steps). Jobs
// run one at a time, in the order they were posted, from any thread. The destructor
// runs what is still queued, then ends the thread: nothing that was handed over is lost
// at quit.
class CaptureQueue
{
public:
    explicit CaptureQueue(const QString &name = QStringLiteral("capture"));
    ~CaptureQueue();

    CaptureQueue(const CaptureQueue &) = delete;
    CaptureQueue &operator=(const CaptureQueue &) = delete;

    void post(std::function<void()> job);
    // Blocks until every posted job has run. For the destructor of an owner whose jobs
    // refer to it.
    void waitForDone();
    // The same, but gives up at `deadline`; true when every job has run.
    bool waitForDone(QDeadlineTimer deadline);

private:
    QThreadPool m_thread;
};
