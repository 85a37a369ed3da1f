#pragma once

#include "platform/Keystrokes.h"
#include "linux/X11EventPump.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <utility>

struct _XDisplay;
struct _XkbDesc;

// The paste keystroke through XTest: Ctrl+V, or a terminal's own paste key chosen by the
// target window's WM_CLASS (TerminalPasteKeys). Keys come from the current XKB keymap:
// "v" is the key whose first level types it in the active group, else in any group (Qt
// and GTK match Ctrl+V through the Latin group when a non-Latin one is active). The
// keymap is read again after the server reports a change of it. Goes over the GUI
// thread's connection, through Xlib.
class X11Keystrokes final : public Keystrokes
{
public:
    // On a connection of its own.
    X11Keystrokes();
    explicit X11Keystrokes(std::shared_ptr<X11EventPump> pump);
    ~X11Keystrokes() override;

    X11Keystrokes(const X11Keystrokes &) = delete;
    X11Keystrokes &operator=(const X11Keystrokes &) = delete;

    std::optional<PasteKeystroke> pasteKeystroke(const PasteTarget &target) override;
    bool pasteKeysDown() override;
    bool postPaste(const PasteKeystroke &keystroke) override;

    // The key that types "v" in the current layout; none when no key does.
    std::optional<quint32> keyCodeForV();

    // A window's WM_CLASS, instance and class; empty when it has none or is gone.
    std::pair<QByteArray, QByteArray> windowClass(quint64 window);

private:
    bool connect();
    // Reads the keymap when the server has announced a change since the last read.
    bool keymapReady();
    // The first key whose first level gives the symbol, in any group.
    std::optional<quint32> keyCodeFor(quint32 keysym) const;

    std::shared_ptr<X11EventPump> m_pump;
    int m_listener = -1;
    _XDisplay *m_display = nullptr;
    int m_xkbEventType = -1;
    bool m_hasXTest = false;
    bool m_stale = true;
    _XkbDesc *m_keymap = nullptr;
    QList<quint32> m_watchedKeys; // modifiers, Return and keypad Enter
};
