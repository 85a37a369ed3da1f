#include "linux/TerminalPasteKeys.h"

#include <X11/keysym.h>

namespace {

struct Terminal
{
    const char *windowClass; // lower case
    TerminalPasteKeys::Keys keys;
};

const TerminalPasteKeys::Keys controlV{{XK_Control_L, XK_v}, QStringLiteral("Ctrl+V"), false};
const TerminalPasteKeys::Keys controlShiftV{{XK_Control_L, XK_Shift_L, XK_v}, QStringLiteral("Ctrl+Shift+V"), false};

// Each terminal with the key that pastes the clipboard there by default, as its own
// documentation or default settings give it. xterm binds nothing to the clipboard: its
// Shift+Insert reads PRIMARY, so the clip goes there too.
const Terminal terminals[] = {
    {"gnome-terminal", controlShiftV},
    {"gnome-terminal-server", controlShiftV},
    {"org.gnome.console", controlShiftV},
    {"kgx", controlShiftV},
    {"konsole", controlShiftV},
    {"yakuake", controlShiftV},
    {"xfce4-terminal", controlShiftV},
    {"kitty", controlShiftV},
    {"alacritty", controlShiftV},
    {"lxterminal", controlShiftV},
    // st (Debian's stterm): "Ctrl-Shift-v  Paste from the clipboard selection."
    {"st", controlShiftV},
    {"st-256color", controlShiftV},
    {"stterm", controlShiftV},
    {"stterm-256color", controlShiftV},
    {"terminator", controlShiftV},
    {"tilix", controlShiftV},
    {"com.gexperts.tilix", controlShiftV},
    {"mate-terminal", controlShiftV},
    {"qterminal", controlShiftV},
    {"sakura", controlShiftV},
    {"terminology", controlShiftV},
    {"guake", controlShiftV},
    {"tilda", controlShiftV},
    {"org.wezfurlong.wezterm", controlShiftV},
    {"wezterm", controlShiftV},
    {"cool-retro-term", controlShiftV},
    {"roxterm", controlShiftV},
    {"foot", controlShiftV},
    {"hyper", controlShiftV},
    {"tabby", controlShiftV},
    {"deepin-terminal", controlShiftV},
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

// A class the table does not know that names a terminal ("Myterm", "fancy-terminal"):
// nearly every terminal takes Ctrl+V as a key of its own and pastes with Ctrl+Shift+V.
bool namesATerminal(const QByteArray &name)
{
    return name.toLower().contains("term");
}

} // namespace

TerminalPasteKeys::Keys TerminalPasteKeys::forWindowClass(const QByteArray &instance, const QByteArray &windowClass)
{
    if (const Keys *keys = find(windowClass))
        return *keys;
    if (const Keys *keys = find(instance))
        return *keys;
    if (namesATerminal(windowClass) || namesATerminal(instance))
        return controlShiftV;
    return controlV;
}
