/*
 * Lends one X connection to one user at a time: take() blocks until m_taken is clear and returns a
 * Turn, whose destruction clears it and wakes the waiters.
 */
#include "linux/X11ReadingConnection.h"

X11ReadingConnection::Turn::~Turn()
{
    // A moved-from Turn has no owner and gives nothing back.
    if (m_owner)
        m_owner->release();
}

X11ReadingConnection::X11ReadingConnection(const QByteArray &display)
{
    m_x11.open(display);
}

std::optional<X11ReadingConnection::Turn> X11ReadingConnection::take(std::optional<Clock::time_point> deadline,
                                                                     const std::atomic<bool> *cancelled)
{
    std::unique_lock lock(m_mutex);
    const auto free = [&] { return !m_taken || (cancelled && *cancelled); };
    if (deadline) {
        if (!m_changed.wait_until(lock, *deadline, free))
            return std::nullopt;
    } else {
        m_changed.wait(lock, free);
    }
    if (m_taken)
        return std::nullopt; // cancelled while another held it
    m_taken = true;
    return Turn(*this);
}

void X11ReadingConnection::wake()
{
    {
        // Passing through the lock means a waiter either sees a flag set before this call or is
        // already waiting when the notification comes.
        const std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

void X11ReadingConnection::release()
{
    {
        const std::lock_guard lock(m_mutex);
        m_taken = false;
    }
    m_changed.notify_all();
}
