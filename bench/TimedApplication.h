#pragma once

#include "StallProbe.h"

#include <QApplication>

#include <algorithm>

// Times every event the GUI thread handles, in that thread's CPU time: the longest is
// the GUI thread's own work at one stretch, whatever the machine's load adds to it.
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    static inline double worstEventCpuMs = 0;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        const double before = StallProbe::threadCpuMs();
        const bool handled = QApplication::notify(receiver, event);
        worstEventCpuMs = std::max(worstEventCpuMs, StallProbe::threadCpuMs() - before);
        --m_depth;
        return handled;
    }

private:
    int m_depth = 0;
};
