#pragma once

#include "platform/GlobalShortcut.h"
#include "linux/X11EventPump.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <memory>

// A passive key grab on the root window, over the GUI thread's connection: one
// grab per key that types the combination's key and per state of Caps Lock and Num
// Lock, so the shortcut works whatever the lock keys say. The grab's reply is
// checked, so a combination another program holds is an error, not a silent no-op.
// Held keys repeat as presses only (XKB's detectable auto-repeat), so the release
// fires once. A change of the keyboard's layout or mapping (setxkbmap, a layout
// switcher) moves the grab to the keys that type the combination now.
//
// The keys typed right after the combination are kept from the window behind: its
// press freezes the keyboard (a synchronous grab) until the press is read here, when a
// grab of the whole keyboard takes over with the keyboard running on. Every key but the
// combination's own and the modifiers is then kept, however long the window the
// combination opens takes, and at releaseHeldKeys() sent in order to the window that
// has the focus by then (as sent events, which some programs, xterm among them, ignore).
class X11GlobalShortcut final : public GlobalShortcut
{
public:
    // On a connection of its own to `display` (empty: $DISPLAY).
    explicit X11GlobalShortcut(const QByteArray &display = {});
    explicit X11GlobalShortcut(std::shared_ptr<X11EventPump> pump);
    ~X11GlobalShortcut() override;

    X11GlobalShortcut(const X11GlobalShortcut &) = delete;
    X11GlobalShortcut &operator=(const X11GlobalShortcut &) = delete;

    std::optional<Error> setCombination(std::optional<QKeyCombination> combination) override;
    void releaseHeldKeys() override;
    std::optional<Qt::Key> unshiftedKey(quint32 keycode, quint32 state) const override;

private:
    struct Grab
    {
        QList<std::uint8_t> keycodes;
        std::uint16_t modifiers = 0;
        // The extra modifier states (Caps Lock, Num Lock) grabbed as well.
        QList<std::uint16_t> lockStates;
        // The keys of every modifier, let through while keys are held.
        QList<std::uint8_t> modifierKeys;
        bool operator==(const Grab &) const = default;
    };

    bool connected() const;
    std::optional<Grab> grabFor(QKeyCombination combination, Error &error);
    std::optional<Error> grab(const Grab &grab);
    // Releases our grabs of `grab`, except those `keep` holds too.
    void ungrab(const Grab &grab, const std::optional<Grab> &keep);
    void keyboardEvent(const xcb_generic_event_t &event);
    // After a run of events: follows a new keymap, says when the connection is lost.
    void eventsRead();
    // Grabs the combination again on the keys of the current mapping.
    void followMapping();
    // Whether a press with these modifiers (Caps Lock and Num Lock aside) types the
    // combination.
    bool isCombinationState(std::uint16_t state) const;
    void allowEvents(std::uint8_t mode);
    void letGoOfKeys();
    // Sends the kept keys to the window that has the keyboard.
    void sendKeys(const QList<xcb_key_press_event_t> &keys);

    std::shared_ptr<X11EventPump> m_pump;
    X11Connection &m_x11;
    int m_listener = -1;
    bool m_lostTold = false;
    std::optional<Grab> m_grab;
    // What the user chose; kept while a new mapping left it without a grab.
    std::optional<QKeyCombination> m_combination;
    std::uint8_t m_xkbFirstEvent = 0;
    bool m_mappingChanged = false;
    bool m_pressed = false;
    // From the combination's press until releaseHeldKeys(): the keyboard is ours, and
    // the keys typed meanwhile are kept for the window that will have it.
    bool m_keysHeld = false;
    QList<xcb_key_press_event_t> m_keptKeys;
    // Asked to let go while the combination was down: done at its release.
    bool m_letGoOnRelease = false;
};
