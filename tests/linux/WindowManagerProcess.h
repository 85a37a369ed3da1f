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

    // True once a window manager runs on the display; an openbox that exits before it
    // manages the display is started again.
    bool ensureRunning()
    {
        if (runs())
            return true;
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        return QTest::qWaitFor([this] {
            if (m_process->state() == QProcess::NotRunning) {
                m_process->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
                m_process->waitForStarted(60000);
            }
            return runs() && managesAWindow();
        }, 60000);
    }

private:
    // A window mapped while openbox is still starting may never be managed: a probe
    // window must be framed (reparented) before a test maps its own.
    static bool managesAWindow()
    {
        int screen = 0;
        xcb_connection_t *connection = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return false;
        }
        const xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t probe = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root->root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual, 0, nullptr);
        xcb_map_window(connection, probe);
        xcb_flush(connection);
        const bool framed = QTest::qWaitFor([&] {
            xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, probe), nullptr);
            const bool reparented = tree && tree->parent != root->root;
            std::free(tree);
            return reparented;
        }, 3000);
        xcb_destroy_window(connection, probe);
        xcb_flush(connection);
        xcb_disconnect(connection);
        return framed;
    }

    // The root's _NET_SUPPORTING_WM_CHECK names a window that names itself the same way
    // while its window manager runs; one that died leaves the root's property behind.
    // openbox names its check window early and publishes _NET_CLIENT_LIST only once it
    // has started: a window mapped in between is never managed.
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
        const auto checkWindow = [&](xcb_window_t window) -> xcb_window_t {
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            xcb_window_t named = XCB_WINDOW_NONE;
            if (reply && xcb_get_property_value_length(reply) == 4)
                named = *static_cast<xcb_window_t *>(xcb_get_property_value(reply));
            std::free(reply);
            return named;
        };
        const char *listName = "_NET_CLIENT_LIST";
        xcb_intern_atom_reply_t *list = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, std::strlen(listName), listName), nullptr);
        const auto hasClientList = [&] {
            if (!list || list->atom == XCB_ATOM_NONE)
                return false;
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, root, list->atom, XCB_ATOM_WINDOW, 0, 0), nullptr);
            const bool present = reply && reply->type == XCB_ATOM_WINDOW;
            std::free(reply);
            return present;
        };
        bool found = false;
        if (atom) {
            const xcb_window_t child = checkWindow(root);
            found = child != XCB_WINDOW_NONE && checkWindow(child) == child && hasClientList();
            std::free(atom);
        }
        std::free(list);
        xcb_disconnect(connection);
        return found;
    }

    std::unique_ptr<QProcess> m_process;
};
