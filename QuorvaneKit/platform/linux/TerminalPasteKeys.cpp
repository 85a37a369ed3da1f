#include "platform/linux/TerminalPasteKeys.h"

#include <X11/keysym.h>

namespace {

struct Terminal
{
    const char *windowClass; // lower case
    TerminalPasteKeys::Keys keys;
};

const TerminalPasteKeys::Keys controlV{{XK_Control_L, XK_v}, QStringLiteral("Ctrl+V"), false};
const TerminalPasteKeys::Keys controlShiftV{{XK_Control_L, XK_Shift_L, XK_v}, QStringLiteral("Ctrl+Shift+V"), false};

// Each terminal with the key that pastes the clipboard there by default. xterm binds
// nothing to the clipboard: its Shift+Insert reads PRIMARY, so the clip goes there too.
const Terminal terminals[] = {
    {"gnome-terminal", controlShiftV},
    {"gnome-terminal-server", controlShiftV},
    {"konsole", controlShiftV},
    {"xfce4-terminal", controlShiftV},
    {"kitty", controlShiftV},
    {"alacritty", controlShiftV},
    // rxvt-unicode's built-in clipboard paste is Ctrl+Meta+V; Meta is Alt.
    {"urxvt", {{XK_Control_L, XK_Alt_L, XK_v}, QStringLiteral("Ctrl+Alt+V"), false}},
    {"xterm", {{XK_Shift_L, XK_Insert}, QStringLiteral("Shift+Insert"), true}},
    {"uxterm", {{XK_Shift_L, XK_Insert}, QStringLiteral("Shift+Insert"), true}},
};

const TerminalPasteKeys::Keys *find(const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    for (const Terminal &terminal : terminals) {
        if (lower == terminal.windowClass)
            return &terminal.keys;
    }
    return nullptr;
}

} // namespace

TerminalPasteKeys::Keys TerminalPasteKeys::forWindowClass(const QByteArray &instance, const QByteArray &windowClass)
{
    if (const Keys *keys = find(windowClass))
        return *keys;
    if (const Keys *keys = find(instance))
        return *keys;
    return controlV;
}
