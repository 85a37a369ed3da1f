#include "linux/X11GlobalShortcut.h"

#include "linux/X11Reply.h"

#include <QLoggingCategory>

#include <xcb/xcb.h>
// xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <utility>

Q_LOGGING_CATEGORY(lcShortcut, "app.quorvane.Quorvane.Kit.global-shortcut")

namespace {

constexpr std::uint32_t keysymAltL = 0xffe9, keysymAltR = 0xffea;
constexpr std::uint32_t keysymSuperL = 0xffeb, keysymSuperR = 0xffec;
constexpr std::uint32_t keysymNumLock = 0xff7f;

// The X keysym of a Qt key; none for keys a shortcut cannot be made of here.
std::optional<std::uint32_t> keysymFor(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::uint32_t(key - Qt::Key_A + 'a');
    // Printable ASCII: Qt's key values and Latin-1 keysyms are the characters.
    if (key >= 0x20 && key <= 0x7e)
        return std::uint32_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return std::uint32_t(0xffbe + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Print: return 0xff61;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    default: return std::nullopt;
    }
}

// The keyboard's keysym table, for finding keys by what they type.
struct KeyboardMapping
{
    X11Reply<xcb_get_keyboard_mapping_reply_t> reply;
    std::uint8_t minKeycode = 0;

    // Every keycode that types the keysym in any group or level.
    QList<std::uint8_t> keycodes(std::uint32_t keysym) const
    {
        QList<std::uint8_t> found;
        if (!reply || !reply->keysyms_per_keycode)
            return found;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
        const int count = xcb_get_keyboard_mapping_keysyms_length(reply.get());
        const int perKeycode = reply->keysyms_per_keycode;
        for (int i = 0; i < count; ++i) {
            const auto keycode = std::uint8_t(minKeycode + i / perKeycode);
            if (keysyms[i] == keysym && !found.contains(keycode))
                found.append(keycode);
        }
        return found;
    }

    bool types(std::uint8_t keycode, std::uint32_t keysym) const { return keycodes(keysym).contains(keycode); }

    // What the key types at the first level of `group`. The core table lists the first
    // two groups' two levels first; a later group falls back to the first.
    std::optional<std::uint32_t> firstLevel(std::uint8_t keycode, int group) const
    {
        if (!reply || !reply->keysyms_per_keycode || keycode < minKeycode)
            return std::nullopt;
        const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
        const int count = xcb_get_keyboard_mapping_keysyms_length(reply.get());
        const int perKeycode = reply->keysyms_per_keycode;
        const int row = (keycode - minKeycode) * perKeycode;
        const int column = group == 1 && perKeycode > 2 ? 2 : 0;
        if (row + column >= count)
            return std::nullopt;
        const xcb_keysym_t keysym = keysyms[row + column] ? keysyms[row + column] : keysyms[row];
        return keysym ? std::optional<std::uint32_t>(keysym) : std::nullopt;
    }
};

// The Qt key of a printable Latin-1 keysym; none for any other.
std::optional<Qt::Key> printableKey(std::uint32_t keysym)
{
    if (keysym >= 'a' && keysym <= 'z')
        return Qt::Key(Qt::Key_A + int(keysym - 'a'));
    if (keysym >= 0x20 && keysym <= 0x7e)
        return Qt::Key(keysym);
    return std::nullopt;
}

KeyboardMapping keyboardMapping(xcb_connection_t *connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    KeyboardMapping mapping;
    mapping.minKeycode = setup->min_keycode;
    mapping.reply.reset(xcb_get_keyboard_mapping_reply(
        connection,
        xcb_get_keyboard_mapping(connection, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
        nullptr));
    return mapping;
}

struct ModifierMasks
{
    std::uint16_t alt = XCB_MOD_MASK_1;
    std::uint16_t super = XCB_MOD_MASK_4;
    std::uint16_t numLock = XCB_MOD_MASK_2;
    QList<std::uint8_t> keys;
};

// Which of Mod1..Mod5 carry Alt, Super and Num Lock on this server.
ModifierMasks modifierMasks(xcb_connection_t *connection, const KeyboardMapping &mapping)
{
    ModifierMasks masks;
    X11Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!reply)
        return masks;
    const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    const int perModifier = reply->keycodes_per_modifier;
    std::optional<std::uint16_t> alt, super, numLock;
    for (int i = 0; i < 8 * perModifier; ++i) {
        if (keycodes[i] && !masks.keys.contains(keycodes[i]))
            masks.keys.append(keycodes[i]);
    }
    for (int modifier = 3; modifier < 8; ++modifier) { // Mod1 .. Mod5
        const auto mask = std::uint16_t(1u << modifier);
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (!keycode)
                continue;
            if (!alt && (mapping.types(keycode, keysymAltL) || mapping.types(keycode, keysymAltR)))
                alt = mask;
            if (!super && (mapping.types(keycode, keysymSuperL) || mapping.types(keycode, keysymSuperR)))
                super = mask;
            if (!numLock && mapping.types(keycode, keysymNumLock))
                numLock = mask;
        }
    }
    masks.alt = alt.value_or(masks.alt);
    masks.super = super.value_or(masks.super);
    masks.numLock = numLock.value_or(masks.numLock);
    return masks;
}

} // namespace

X11GlobalShortcut::X11GlobalShortcut(const QByteArray &display)
    : X11GlobalShortcut(std::make_shared<X11EventPump>(display))
{
}

X11GlobalShortcut::X11GlobalShortcut(std::shared_ptr<X11EventPump> pump) : m_pump(std::move(pump)), m_x11(m_pump->x11())
{
    if (!m_pump->isOpen() && m_x11.error() == XCB_CONN_CLOSED_PARSE_ERR) {
        qCInfo(lcShortcut, "No X11 display: the global shortcut is not available");
        return;
    }
    if (!m_pump->isOpen()) {
        qCWarning(lcShortcut, "Cannot connect to the X11 display (error %d): the global shortcut is not available",
                  m_x11.error());
        return;
    }
    xcb_connection_t *connection = m_x11.connection();

    // Without this a held key sends release and press pairs, and holding the shortcut
    // would flip the panel open and shut.
    X11Reply<xcb_xkb_use_extension_reply_t> xkb(
        xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr));
    X11Reply<xcb_xkb_per_client_flags_reply_t> flags;
    if (xkb && xkb->supported) {
        flags.reset(xcb_xkb_per_client_flags_reply(
            connection,
            xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
    }
    if (!flags || !(flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT))
        qCWarning(lcShortcut, "The X server has no detectable auto-repeat: holding the shortcut repeats it");
    // A new layout (setxkbmap, a layout switcher) moves the letters to other keys.
    // Without XKB the core MappingNotify, sent to every client, says the same.
    if (xkb && xkb->supported) {
        if (const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_xkb_id))
            m_xkbFirstEvent = extension->first_event;
        constexpr std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        constexpr std::uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
            | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, mapParts, mapParts, nullptr);
        xcb_flush(connection);
    }

    m_listener = m_pump->listen({[this](const xcb_generic_event_t &event) { keyboardEvent(event); },
                                 [this] { eventsRead(); }});
}

X11GlobalShortcut::~X11GlobalShortcut()
{
    letGoOfKeys();
    m_pump->remove(m_listener);
}

std::optional<Qt::Key> X11GlobalShortcut::unshiftedKey(quint32 keycode, quint32 state) const
{
    if (!connected() || keycode > 255)
        return std::nullopt;
    // XKB puts the keyboard group in bits 13 and 14 of a core event's state.
    const int group = int((state >> 13) & 3);
    const std::optional<std::uint32_t> keysym =
        keyboardMapping(m_x11.connection()).firstLevel(std::uint8_t(keycode), group);
    return keysym ? printableKey(*keysym) : std::nullopt;
}

bool X11GlobalShortcut::connected() const
{
    return m_x11.isOpen();
}

std::optional<GlobalShortcut::Error> X11GlobalShortcut::setCombination(std::optional<QKeyCombination> combination)
{
    if (!connected())
        return Error::unavailable;
    std::optional<Grab> wanted;
    if (combination) {
        Error error{};
        wanted = grabFor(*combination, error);
        if (!wanted)
            return error;
    }
    if (wanted == m_grab) {
        m_combination = combination;
        return std::nullopt;
    }
    letGoOfKeys();
    if (wanted) {
        if (const auto error = grab(*wanted))
            return error;
    }
    if (m_grab)
        ungrab(*m_grab, wanted);
    m_grab = wanted;
    m_combination = combination;
    m_pressed = false;
    xcb_flush(m_x11.connection());
    return std::nullopt;
}

std::optional<X11GlobalShortcut::Grab> X11GlobalShortcut::grabFor(QKeyCombination combination, Error &error)
{
    const auto keysym = keysymFor(combination.key());
    const KeyboardMapping mapping = keyboardMapping(m_x11.connection());
    Grab result;
    if (keysym)
        result.keycodes = mapping.keycodes(*keysym);
    if (result.keycodes.isEmpty()) {
        error = Error::unknownKey;
        return std::nullopt;
    }
    const ModifierMasks masks = modifierMasks(m_x11.connection(), mapping);
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ShiftModifier)
        result.modifiers |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        result.modifiers |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        result.modifiers |= masks.alt;
    if (modifiers & Qt::MetaModifier)
        result.modifiers |= masks.super;
    result.modifierKeys = masks.keys;
    for (const std::uint16_t state : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), masks.numLock,
                                      std::uint16_t(XCB_MOD_MASK_LOCK | masks.numLock)}) {
        if (!result.lockStates.contains(state))
            result.lockStates.append(state);
    }
    return result;
}

std::optional<GlobalShortcut::Error> X11GlobalShortcut::grab(const Grab &wanted)
{
    QList<xcb_void_cookie_t> cookies;
    for (const std::uint8_t keycode : wanted.keycodes) {
        for (const std::uint16_t state : wanted.lockStates) {
            // Synchronous: the keyboard freezes at the press, so nothing typed after it
            // slips past to the window behind before the keys are held.
            cookies.append(xcb_grab_key_checked(m_x11.connection(), 1, m_x11.root(), wanted.modifiers | state, keycode,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
        }
    }
    bool taken = false;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (X11Reply<xcb_generic_error_t> error{xcb_request_check(m_x11.connection(), cookie)}) {
            // BadAccess: another client grabbed it first.
            taken = true;
        }
    }
    if (!taken)
        return std::nullopt;
    // Ungrabbing only releases our own grabs; the other program keeps its.
    ungrab(wanted, m_grab);
    return Error::taken;
}

void X11GlobalShortcut::ungrab(const Grab &grab, const std::optional<Grab> &keep)
{
    for (const std::uint8_t keycode : grab.keycodes) {
        for (const std::uint16_t state : grab.lockStates) {
            const bool kept = keep && keep->modifiers == grab.modifiers && keep->keycodes.contains(keycode)
                && keep->lockStates.contains(state);
            if (!kept)
                xcb_ungrab_key(m_x11.connection(), keycode, m_x11.root(), grab.modifiers | state);
        }
    }
    xcb_flush(m_x11.connection());
}

void X11GlobalShortcut::keyboardEvent(const xcb_generic_event_t &event)
{
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto &mapping = reinterpret_cast<const xcb_mapping_notify_event_t &>(event);
        if (mapping.request != XCB_MAPPING_POINTER)
            m_mappingChanged = true;
        return;
    }
    if (m_xkbFirstEvent && type == m_xkbFirstEvent) {
        const std::uint8_t xkbType = reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t &>(event).xkbType;
        if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY)
            m_mappingChanged = true;
        return;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return;
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(&event);
    // While the keys are held every key comes here: the combination's key typed
    // without its modifiers (a query starting with "v") is a key for the panel,
    // its repeats while held down are not, whatever was let go meanwhile.
    const bool ours = m_grab && m_grab->keycodes.contains(key->detail)
        && (m_pressed || (type == XCB_KEY_PRESS && isCombinationState(key->state)));
    if (!ours) {
        if (m_grab && m_grab->modifierKeys.contains(key->detail))
            return;
        if (m_keysHeld)
            m_keptKeys.append(*key);
        else if (key->event == m_x11.root())
            // Typed just before the keys were let go, it reached us under the grab.
            sendKeys({*key});
        return;
    }
    if (type == XCB_KEY_PRESS) {
        m_pressed = true;
        if (!m_keysHeld) {
            // The press's own grab ends with the key's release; this one lasts until
            // the keys are let go. The keyboard runs on under it rather than stay
            // frozen: a key held frozen in the server for long comes out stuck, the
            // server's auto-repeat of it queued behind its own release.
            m_keysHeld = true;
            xcb_discard_reply(m_x11.connection(),
                              xcb_grab_keyboard(m_x11.connection(), 0, m_x11.root(), XCB_CURRENT_TIME,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
                                  .sequence);
        }
        allowEvents(XCB_ALLOW_ASYNC_KEYBOARD);
        return;
    }
    allowEvents(XCB_ALLOW_ASYNC_KEYBOARD);
    if (m_pressed) {
        m_pressed = false;
        if (onReleased)
            onReleased();
    }
    if (m_letGoOnRelease)
        letGoOfKeys();
}

void X11GlobalShortcut::eventsRead()
{
    if (!connected()) {
        if (!m_lostTold) {
            m_lostTold = true;
            qCWarning(lcShortcut, "The X11 connection was lost: the global shortcut stops working");
        }
        return;
    }
    // One new grab for a burst of notifications (setxkbmap sends several).
    if (m_mappingChanged) {
        m_mappingChanged = false;
        followMapping();
    }
}

void X11GlobalShortcut::followMapping()
{
    if (!m_combination)
        return;
    Error error{};
    const std::optional<Grab> wanted = grabFor(*m_combination, error);
    if (wanted == m_grab)
        return;
    const bool worked = m_grab.has_value();
    // The keys of the old grab now type something else: they are let go first.
    if (m_grab)
        ungrab(*m_grab, std::nullopt);
    m_grab.reset();
    m_pressed = false;
    std::optional<Error> failure;
    if (!wanted)
        failure = error;
    else if (const auto refused = grab(*wanted))
        failure = refused;
    else
        m_grab = wanted;
    xcb_flush(m_x11.connection());
    if (failure)
        qCWarning(lcShortcut, "The keyboard's layout changed and the shortcut could not be registered again");
    else
        qCInfo(lcShortcut, "The keyboard's layout changed: the shortcut is registered on its new keys");
    if ((failure || !worked) && onReregistered)
        onReregistered(failure);
}

bool X11GlobalShortcut::isCombinationState(std::uint16_t state) const
{
    std::uint16_t locks = 0;
    for (const std::uint16_t lock : m_grab->lockStates)
        locks |= lock;
    // The modifier bits only; pointer buttons held do not matter.
    return (state & 0xff & ~locks) == m_grab->modifiers;
}

void X11GlobalShortcut::releaseHeldKeys()
{
    if (m_keysHeld && m_pressed) {
        // Let go now, the combination's release would go to another window and the
        // combination would be left down.
        m_letGoOnRelease = true;
        return;
    }
    letGoOfKeys();
}

void X11GlobalShortcut::letGoOfKeys()
{
    m_letGoOnRelease = false;
    if (!m_keysHeld || !connected()) {
        m_keysHeld = false;
        m_keptKeys.clear();
        return;
    }
    m_keysHeld = false;
    // A combination still down now ends in another window.
    m_pressed = false;
    xcb_connection_t *connection = m_x11.connection();
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    const QList<xcb_key_press_event_t> kept = std::exchange(m_keptKeys, {});
    if (!kept.isEmpty())
        sendKeys(kept);
    else
        xcb_flush(connection);
}

void X11GlobalShortcut::sendKeys(const QList<xcb_key_press_event_t> &keys)
{
    xcb_connection_t *connection = m_x11.connection();
    // The window that has the keyboard now: the one the combination opened, once it took it.
    X11Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT) {
        qCInfo(lcShortcut, "Keys typed after the shortcut were dropped: no window has the keyboard");
        return;
    }
    for (xcb_key_press_event_t key : keys) {
        const bool press = (key.response_type & 0x7f) == XCB_KEY_PRESS;
        key.event = focus->focus;
        key.child = XCB_WINDOW_NONE;
        key.same_screen = 1;
        // Sent as the server would have: the state in each event gives its modifiers.
        xcb_send_event(connection, 0, focus->focus, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char *>(&key));
    }
    xcb_flush(connection);
}

void X11GlobalShortcut::allowEvents(std::uint8_t mode)
{
    xcb_allow_events(m_x11.connection(), mode, XCB_CURRENT_TIME);
    xcb_flush(m_x11.connection());
}
