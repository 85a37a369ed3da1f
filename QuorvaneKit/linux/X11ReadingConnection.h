#pragma once

#include "linux/X11Connection.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

// The display connection of the clipboard's reading side, shared by the selection
// readers and the frontmost-application lookup. Capture's reads and its source lookups
// come from its reading thread; the walkthrough's reads from a thread of their own.
// Its users take turns: a turn lasts a whole read or lookup, and only its holder uses
// the connection's atom tables or reads its events. A reader selects events on its own
// window only, so an event it did not ask for in its turn is the late answer to a read
// given up before; the holder drops it. Outside a turn, requests that touch neither
// (making a reader's window, asking for an extension) may go out at any time: xcb is
// thread-safe. Opened at construction.
class X11ReadingConnection
{
public:
    using Clock = std::chrono::steady_clock;

    class Turn
    {
    public:
        Turn(Turn &&other) noexcept : m_owner(std::exchange(other.m_owner, nullptr)) { }
        Turn &operator=(Turn &&) = delete;
        ~Turn();
        X11Connection &x11() const { return m_owner->m_x11; }

    private:
        friend class X11ReadingConnection;
        explicit Turn(X11ReadingConnection &owner) : m_owner(&owner) { }
        X11ReadingConnection *m_owner;
    };

    // `display` empty: $DISPLAY.
    explicit X11ReadingConnection(const QByteArray &display = {});

    X11ReadingConnection(const X11ReadingConnection &) = delete;
    X11ReadingConnection &operator=(const X11ReadingConnection &) = delete;

    bool isOpen() const { return m_x11.isOpen(); }
    // For requests outside a turn; fixed once opened.
    xcb_connection_t *connection() const { return m_x11.connection(); }
    std::uint32_t root() const { return m_x11.root(); }

    // Waits for the turn: without a deadline until the holder is done; none when the
    // deadline passes first, or `cancelled` is set (and wake() called) meanwhile.
    std::optional<Turn> take(std::optional<Clock::time_point> deadline = std::nullopt,
                             const std::atomic<bool> *cancelled = nullptr);
    // Wakes the waits for a turn, to see whether theirs was cancelled. Any thread.
    void wake();

private:
    void release();

    X11Connection m_x11;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_taken = false;
};
