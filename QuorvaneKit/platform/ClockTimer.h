#pragma once

#include <QObject>

#include <chrono>

// A single-shot timer made by a Clock: timeout() is emitted once, on the timer's
// thread, when the clock has moved `delay` past the start.
class ClockTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starting a running timer replaces its pending shot. Negative delays count as zero.
    virtual void start(std::chrono::milliseconds delay) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};
