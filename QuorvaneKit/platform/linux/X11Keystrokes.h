#pragma once

#include "platform/Keystrokes.h"

#include <QList>

struct _XDisplay;
struct _XkbDesc;

// The paste keystroke through XTest, with the key found in the current XKB keymap: the
// key whose first level types "v" in the active group, else in any group (Qt and GTK
// match Ctrl+V through the Latin group when a non-Latin one is active). The keymap is
// read again after the server reports a change of it. Uses a display connection of
// its own.
class X11Keystrokes final : public Keystrokes
{
public:
    X11Keystrokes();
    ~X11Keystrokes() override;

    X11Keystrokes(const X11Keystrokes &) = delete;
    X11Keystrokes &operator=(const X11Keystrokes &) = delete;

    std::optional<quint32> keyCodeForV() override;
    bool pasteKeysDown() override;
    bool postPaste(quint32 keyCode) override;

private:
    bool connect();
    // Reads the keymap when the server has announced a change since the last read.
    bool keymapReady();

    _XDisplay *m_display = nullptr;
    int m_xkbEventType = -1;
    bool m_hasXTest = false;
    bool m_stale = true;
    _XkbDesc *m_keymap = nullptr;
    QList<quint32> m_watchedKeys; // modifiers, Return and keypad Enter
    std::optional<quint32> m_controlKey;
};
