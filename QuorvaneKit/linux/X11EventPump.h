#pragma once

#include "linux/X11Connection.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;

// The GUI thread's display connection, shared by the X11 seams that live there, and
// the one reader of its events: each event is read here and handed to every listener,
// which takes those of its own types and windows. An event read while a listener
// waited for a reply waits in xcb's queue, where the socket does not announce it; the
// queue is emptied at each round of the thread's event loop. Its users agree on what each
// selects: the root window's event mask is the target windows' (property changes), the
// XKB events are the keyboard users' (keymap changes), the XFixes selection input is
// the compositing watch's. Opened through Xlib, so the Xlib calls of the GUI thread go
// over it too (Xlib reads none of its events). Opened at construction; GUI thread only.
class X11EventPump
{
public:
    struct Listener
    {
        std::function<void(const xcb_generic_event_t &event)> event;
        // After each run of events, and once when the connection is lost.
        std::function<void()> done;
    };

    // `display` empty: $DISPLAY. Without a display or an application object, it stays
    // closed and hands out nothing.
    explicit X11EventPump(const QByteArray &display = {});
    ~X11EventPump();

    X11EventPump(const X11EventPump &) = delete;
    X11EventPump &operator=(const X11EventPump &) = delete;

    X11Connection &x11() { return m_x11; }
    bool isOpen() const { return m_x11.isOpen(); }

    // Registers a listener until remove() is called with the answer.
    int listen(Listener listener);
    void remove(int id);
    // Hands out at once every event that has arrived, for a user about to act on what
    // they say.
    void readEvents();

private:
    // Hands out the events xcb holds, and with `readSocket` those the socket has too.
    void dispatch(bool readSocket);

    X11Connection m_x11;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<int, Listener> m_listeners;
    int m_nextId = 0;
    bool m_lost = false;
};
