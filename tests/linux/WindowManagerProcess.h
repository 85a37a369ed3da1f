#pragma once

// Starts openbox on the test display unless a window manager already runs there, and
// stops it again with the object.

#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

class WindowManagerProcess
{
public:
    ~WindowManagerProcess()
    {
        if (m_process) {
            m_process->terminate();
            if (!m_process->waitForFinished(10000))
                m_process->kill();
            m_process->waitForFinished(10000);
        }
    }

    // True once a window manager runs on the display.
    bool ensureRunning()
    {
        if (runs())
            return true;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_process->waitForStarted(10000))
            return false;
        return QTest::qWaitFor([this] { return runs(); }, 20000);
    }

private:
    static bool runs()
    {
        int screen = 0;
        xcb_connection_t *connection = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const char *name = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        bool found = false;
        if (atom) {
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            found = reply && xcb_get_property_value_length(reply) == 4;
            std::free(reply);
            std::free(atom);
        }
        xcb_disconnect(connection);
        return found;
    }

    std::unique_ptr<QProcess> m_process;
};
