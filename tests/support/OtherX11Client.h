#pragma once

// Another X client on the test display, holding key grabs of its own, as a program
// that already uses a shortcut does, or the whole server for a while, as a screen
// locker or a screenshot tool may.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

class OtherX11Client
{
public:
    OtherX11Client()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root)
    {
    }
    ~OtherX11Client() { xcb_disconnect(m_connection); }
    OtherX11Client(const OtherX11Client &) = delete;
    OtherX11Client &operator=(const OtherX11Client &) = delete;

    // Grabs the key that types "v" with `modifiers` (XCB_MOD_MASK_*, no lock states
    // added); true when the server granted it.
    bool grabV(std::uint16_t modifiers) { return grabKeyTyping('v', modifiers); }

    // The same for the first key that types `keysym` in the current layout.
    bool grabKeyTyping(xcb_keysym_t keysym, std::uint16_t modifiers)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
            xcb_get_keyboard_mapping_reply(
                m_connection,
                xcb_get_keyboard_mapping(m_connection, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
                nullptr),
            &std::free);
        if (!mapping)
            return false;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(mapping.get()); ++i) {
            if (keysyms[i] != keysym)
                continue;
            const auto keycode = xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
            std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
                xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode,
                                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
                &std::free);
            return !error;
        }
        return false;
    }

    // Every other client's requests wait until releaseServer() (or this client's end);
    // true once the server has granted it.
    bool holdServer()
    {
        xcb_grab_server(m_connection);
        std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &std::free);
        return reply != nullptr;
    }
    void releaseServer()
    {
        xcb_ungrab_server(m_connection);
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};
