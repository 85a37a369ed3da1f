/*
 * Turns a paste target into the key codes of its paste combination and types them through XTest.
 * pasteKeystroke() looks up the window's class, gets the keysyms chosen for it and maps each to a
 * key code; postPaste() later presses and releases those codes, and pasteKeysDown() tells whether
 * a watched key is still down. These calls go through keymapReady(), which connects on first use
 * and refreshes the cached keymap and the watched keys once the listener has marked them stale.
 * Key codes have a meaning only within the keymap they were looked up in.
 */
#include "linux/X11Keystrokes.h"

#include "linux/TerminalPasteKeys.h"

#include <QByteArray>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>

namespace {

// The keys that must be up before the keystroke: every modifier that changes what
// Ctrl+V does (lock keys excluded), and the Return keys of the panel's own shortcuts.
constexpr std::array watchedKeysyms{
    XK_Shift_L, XK_Shift_R,     XK_Control_L,        XK_Control_R,        XK_Alt_L,      XK_Alt_R,
    XK_Meta_L,  XK_Meta_R,      XK_Super_L,          XK_Super_R,          XK_Hyper_L,    XK_Hyper_R,
    XK_Mode_switch, XK_ISO_Level3_Shift, XK_ISO_Level5_Shift, XK_Return, XK_KP_Enter,
};

// A keymap may carry a modifier on the right-hand key only.
KeySym rightHanded(KeySym sym)
{
    // NoSymbol tells pasteKeystroke() that there is no second key to try.
    switch (sym) {
    case XK_Control_L: return XK_Control_R;
    case XK_Shift_L: return XK_Shift_R;
    case XK_Alt_L: return XK_Alt_R;
    default: return NoSymbol;
    }
}

// Takes the place of Xlib's default handler, which prints the error and exits the process. Xlib
// ignores the value returned.
int ignoreError(Display *, XErrorEvent *)
{
    return 0;
}

// WM_CLASS is another program's text, bound for the log: printable ASCII only, and short.
QString printable(const QByteArray &text)
{
    QString result;
    // Works on bytes, so a two-byte UTF-8 character becomes two question marks, and the cut at 64
    // may fall inside a character.
    for (const char c : text.left(64))
        result += c >= 0x20 && c < 0x7f ? QChar::fromLatin1(c) : QChar(u'?');
    return result;
}

} // namespace

X11Keystrokes::X11Keystrokes() : X11Keystrokes(std::make_shared<X11EventPump>()) { }

X11Keystrokes::X11Keystrokes(std::shared_ptr<X11EventPump> pump) : m_pump(std::move(pump)) { }

X11Keystrokes::~X11Keystrokes()
{
    // The listener captures `this`, and a shared pump may outlive this object, so it has to go.
    m_pump->remove(m_listener);
    if (m_keymap)
        XkbFreeKeyboard(m_keymap, 0, True);
}

// A failure leaves m_display null, so the next call tries again; once it is set, the extension
// queries and the listener are not repeated.
bool X11Keystrokes::connect()
{
    if (m_display)
        return true;
    Display *display = m_pump->x11().xlib();
    if (!display || !m_pump->isOpen())
        return false;
    int opcode = 0, eventBase = 0, errorBase = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &eventBase, &errorBase, &major, &minor))
        return false;
    m_display = display;
    m_xkbEventType = eventBase;
    // A server without XTest still counts as connected: keys can be looked up, and only
    // postPaste() refuses.
    int testEvent = 0, testError = 0, testMajor = 0, testMinor = 0;
    m_hasXTest = XTestQueryExtension(display, &testEvent, &testError, &testMajor, &testMinor);
    // The first mask names the event bits to change, the second their new values; equal masks
    // switch both on.
    XkbSelectEvents(display, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                    XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
    XFlush(display);
    // Only keymap news matter here (and MappingNotify, sent to everyone).
    m_listener = m_pump->listen({[this](const xcb_generic_event_t &event) {
                                     // The top bit marks an event sent by another client and is
                                     // masked off. All XKB events share one type code, so an
                                     // unrelated one costs just an extra read of the keymap.
                                     const int type = event.response_type & 0x7f;
                                     if (type == m_xkbEventType || type == XCB_MAPPING_NOTIFY)
                                         m_stale = true;
                                 },
                                 {}});
    // A change made before the events were selected goes unreported, so the keymap must be read
    // after that point.
    m_stale = true;
    return true;
}

bool X11Keystrokes::keymapReady()
{
    if (!connect())
        return false;
    // Gives the listener the chance to set m_stale before the cached keymap is relied on.
    m_pump->readEvents();
    if (!m_stale && m_keymap)
        return true;
    XkbDescPtr keymap = XkbGetMap(m_display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!keymap)
        return false;
    // The old keymap is freed only once the new one is in hand. If the read fails, it stays and
    // m_stale stays set, so the next call reads again.
    if (m_keymap)
        XkbFreeKeyboard(m_keymap, 0, True);
    m_keymap = keymap;
    m_stale = false;

    m_watchedKeys.clear();
    // An int, because max_key_code can be 255 and an 8-bit counter would wrap to 0 and never end
    // the loop.
    for (int key = keymap->min_key_code; key <= keymap->max_key_code; ++key) {
        const int groups = XkbKeyNumGroups(keymap, key);
        bool watched = false;
        for (int group = 0; group < groups; ++group) {
            // Looks through every level of every group, so a key that gives a watched symbol only
            // with Shift or in another layout is watched too.
            for (int level = 0; level < XkbKeyGroupWidth(keymap, key, group); ++level) {
                const KeySym sym = XkbKeySymEntry(keymap, key, level, group);
                if (std::find(watchedKeysyms.begin(), watchedKeysyms.end(), sym) != watchedKeysyms.end())
                    watched = true;
            }
        }
        if (watched)
            m_watchedKeys.append(quint32(key));
    }
    return true;
}

std::optional<quint32> X11Keystrokes::keyCodeForV()
{
    if (!keymapReady())
        return std::nullopt;
    XkbStateRec state{};
    const int activeGroup = XkbGetState(m_display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    const auto typesV = [this](int key, int group) {
        // A key may have fewer groups than the keyboard. With group 1 active, a key that has one
        // group fails 1 < 1 here and is left to the second pass.
        return group < XkbKeyNumGroups(m_keymap, key) && XkbKeySymEntry(m_keymap, key, 0, group) == XK_v;
    };
    for (int key = m_keymap->min_key_code; key <= m_keymap->max_key_code; ++key) {
        if (typesV(key, activeGroup))
            return quint32(key);
    }
    for (int key = m_keymap->min_key_code; key <= m_keymap->max_key_code; ++key) {
        for (int group = 0; group < XkbNumKbdGroups; ++group) {
            if (typesV(key, group))
                return quint32(key);
        }
    }
    return std::nullopt;
}

bool X11Keystrokes::pasteKeysDown()
{
    if (!keymapReady())
        return false;
    // One bit per key code, 256 in all: code 50 is bit 2 of byte 6.
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    return std::any_of(m_watchedKeys.cbegin(), m_watchedKeys.cend(), [&keys](quint32 key) {
        return (keys[key / 8] >> (key % 8)) & 1;
    });
}

// Reads m_keymap without a check, so keymapReady() must have succeeded first.
std::optional<quint32> X11Keystrokes::keyCodeFor(quint32 keysym) const
{
    for (int key = m_keymap->min_key_code; key <= m_keymap->max_key_code; ++key) {
        for (int group = 0; group < XkbKeyNumGroups(m_keymap, key); ++group) {
            if (XkbKeySymEntry(m_keymap, key, 0, group) == keysym)
                return quint32(key);
        }
    }
    return std::nullopt;
}

std::pair<QByteArray, QByteArray> X11Keystrokes::windowClass(quint64 window)
{
    // X window ids have 32 bits; a larger value cannot name a window.
    if (window == None || window > UINT32_MAX || !connect())
        return {};
    // The window may be gone by now; its BadWindow must not end the program.
    XSync(m_display, False);
    // The handler serves the whole process, so it is swapped for as short a time as possible. The
    // sync before it leaves errors of earlier requests to the previous handler.
    const XErrorHandler previous = XSetErrorHandler(ignoreError);
    XClassHint hint{};
    const Status found = XGetClassHint(m_display, Window(window), &hint);
    // Makes an error of this lookup arrive while ignoreError() is still installed.
    XSync(m_display, False);
    XSetErrorHandler(previous);
    if (!found)
        return {};
    std::pair<QByteArray, QByteArray> names{QByteArray(hint.res_name), QByteArray(hint.res_class)};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return names;
}

std::optional<PasteKeystroke> X11Keystrokes::pasteKeystroke(const PasteTarget &target)
{
    if (!keymapReady())
        return std::nullopt;
    const auto [instance, className] = windowClass(target.window);
    const TerminalPasteKeys::Keys keys = TerminalPasteKeys::forWindowClass(instance, className);
    PasteKeystroke keystroke{keys.text, printable(className), keys.readsPrimarySelection, {}};
    for (const quint32 keysym : keys.keysyms) {
        // "v" prefers the active group; the other symbols are taken from whichever group has them
        // first.
        std::optional<quint32> keyCode = keysym == XK_v ? keyCodeForV() : keyCodeFor(keysym);
        if (!keyCode && rightHanded(keysym) != NoSymbol)
            keyCode = keyCodeFor(quint32(rightHanded(keysym)));
        // One missing key drops the whole combination, since the remaining keys would type
        // something else.
        if (!keyCode)
            return std::nullopt;
        keystroke.keyCodes.append(*keyCode);
    }
    return keystroke;
}

bool X11Keystrokes::postPaste(const PasteKeystroke &keystroke)
{
    if (!keymapReady() || !m_hasXTest || keystroke.keyCodes.isEmpty())
        return false;
    // A code outside the keymap would be a protocol error, which ends the program.
    for (const quint32 keyCode : keystroke.keyCodes) {
        if (keyCode < quint32(m_keymap->min_key_code) || keyCode > quint32(m_keymap->max_key_code))
            return false;
    }
    bool posted = true;
    // The codes go down in list order and come up in reverse: 37, 55 gives 37 down, 55 down, 55
    // up, 37 up. After a failed press, no further key is pressed.
    for (const quint32 keyCode : keystroke.keyCodes)
        posted = posted && XTestFakeKeyEvent(m_display, keyCode, True, CurrentTime);
    // Every key that went down comes up again, also after a failure.
    for (auto keyCode = keystroke.keyCodes.crbegin(); keyCode != keystroke.keyCodes.crend(); ++keyCode)
        posted = XTestFakeKeyEvent(m_display, *keyCode, False, CurrentTime) && posted;
    // Waits until the server has processed the events, not merely until they are buffered.
    XSync(m_display, False);
    return posted;
}
