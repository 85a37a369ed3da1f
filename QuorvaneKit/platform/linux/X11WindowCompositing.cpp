#include "platform/linux/X11WindowCompositing.h"

#include <QByteArray>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

X11WindowCompositing::X11WindowCompositing()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    int errorBase = 0;
    if (!XFixesQueryExtension(m_display, &m_xfixesEventBase, &errorBase)) {
        XCloseDisplay(m_display);
        m_display = nullptr;
        return;
    }
    int major = 0;
    int minor = 0;
    XFixesQueryVersion(m_display, &major, &minor);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
    m_selection = XInternAtom(m_display, name.constData(), False);
    const Window root = DefaultRootWindow(m_display);
    XFixesSelectSelectionInput(m_display, root, m_selection,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                   | XFixesSelectionClientCloseNotifyMask);
    // Asked after the selection is watched, so a manager that starts in between is seen.
    m_active = ownerPresent();
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

X11WindowCompositing::~X11WindowCompositing()
{
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

bool X11WindowCompositing::ownerPresent() const
{
    return XGetSelectionOwner(m_display, m_selection) != None;
}

void X11WindowCompositing::readEvents()
{
    bool heard = false;
    // The owner is asked after the events are read; events that arrive with its answer
    // are read in the next round.
    do {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == m_xfixesEventBase + XFixesSelectionNotify)
                heard = true;
        }
        if (!heard)
            return;
        heard = false;
        // The owner now, not the one an event names: a manager may have come and gone.
        const bool active = ownerPresent();
        if (active != m_active) {
            m_active = active;
            if (onChange)
                onChange(active);
        }
    } while (XEventsQueued(m_display, QueuedAlready) > 0);
}
