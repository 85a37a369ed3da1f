#pragma once

#include <QThreadPool>

#include <functional>

// The thread on which capture does its slow work: reading other applications'
// clipboard data, converting rich text, normalising and sealing images, and every
// store step. Jobs run one at a time, in the order they were posted, so that one
// change is stored (or has failed) before the next is looked at, and the excluded-app
// table is read and written in the order of the requests. The destructor runs what is
// still queued, then ends the thread: nothing that was handed over is lost at quit.
class CaptureQueue
{
public:
    CaptureQueue();
    ~CaptureQueue();

    CaptureQueue(const CaptureQueue &) = delete;
    CaptureQueue &operator=(const CaptureQueue &) = delete;

    void post(std::function<void()> job);
    // Blocks until every posted job has run. For the destructor of an owner whose jobs
    // refer to it.
    void waitForDone();

private:
    QThreadPool m_thread;
};
