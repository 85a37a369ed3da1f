#include "linux/X11EventPump.h"

#include "linux/X11Reply.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <vector>

Q_LOGGING_CATEGORY(lcEventPump, "app.quorvane.Quorvane.Kit.x11")

X11EventPump::X11EventPump(const QByteArray &display)
{
    if (!QCoreApplication::instance() || !m_x11.open(display, true))
        return;
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_x11.connection()),
                                                   QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { dispatch(true); });
    // Replies read since the last round may have brought events along: they are handed
    // out at each round of the event loop, also of one that never sleeps.
    if (QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance()) {
        for (const auto round : {&QAbstractEventDispatcher::awake, &QAbstractEventDispatcher::aboutToBlock})
            QObject::connect(loop, round, m_notifier.get(), [this] { dispatch(false); });
    }
}

X11EventPump::~X11EventPump()
{
    m_notifier.reset();
}

int X11EventPump::listen(Listener listener)
{
    const int id = m_nextId++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void X11EventPump::remove(int id)
{
    m_listeners.erase(id);
}

void X11EventPump::readEvents()
{
    dispatch(true);
}

void X11EventPump::dispatch(bool readSocket)
{
    if (m_lost)
        return;
    xcb_connection_t *connection = m_x11.connection();
    xcb_flush(connection);
    // A listener may come or go while an event is handed out, or open a loop that
    // dispatches again: each event goes to the listeners there are at that moment.
    const auto forEachListener = [this](auto call) {
        std::vector<int> ids;
        ids.reserve(m_listeners.size());
        for (const auto &[id, listener] : m_listeners)
            ids.push_back(id);
        for (const int id : ids) {
            // A copy: the listener may remove itself while it runs.
            if (const auto found = m_listeners.find(id); found != m_listeners.end())
                call(Listener(found->second));
        }
    };
    bool any = false;
    const auto next = [connection, readSocket] {
        return readSocket ? xcb_poll_for_event(connection) : xcb_poll_for_queued_event(connection);
    };
    while (X11Reply<xcb_generic_event_t> event{next()}) {
        any = true;
        forEachListener([&event](const Listener &listener) {
            if (listener.event)
                listener.event(*event);
        });
    }
    if (!m_x11.isOpen()) {
        // A lost connection would wake the notifier for ever.
        m_lost = true;
        m_notifier->setEnabled(false);
        qCWarning(lcEventPump, "The X11 connection was lost");
        any = true;
    }
    if (any) {
        forEachListener([](const Listener &listener) {
            if (listener.done)
                listener.done();
        });
    }
}
