#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>

// Measures how long the thread it lives on is kept from its event loop: a timer fires
// every millisecond and keeps the worst delay past the time it was due.
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                m_worstNs = std::max(m_worstNs, now - m_last - 1'000'000);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }

    double worstMs() const { return double(m_worstNs) / 1e6; }

    // Runs the event loop with a probe alive: a short calm, `trigger`, then until `done`,
    // and a short calm again. Returns the worst delay; `cpuMs` gets the CPU time this
    // thread used meanwhile: what it did itself, beside how long it waited for a
    // processor on a busy machine.
    template <typename Trigger, typename Done>
    static double around(Trigger trigger, Done done, double &cpuMs)
    {
        const double cpuBefore = threadCpuMs();
        StallProbe probe;
        QElapsedTimer calm;
        calm.start();
        while (calm.elapsed() < 20)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        trigger();
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        calm.restart();
        while (calm.elapsed() < 10)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        cpuMs = threadCpuMs() - cpuBefore;
        return probe.worstMs();
    }

    // CPU time the calling thread has used, in ms.
    static double threadCpuMs()
    {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_worstNs = 0;
};
