#pragma once

#include "platform/GlobalShortcut.h"
#include "platform/linux/X11Connection.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <memory>

class QSocketNotifier;

// A passive key grab on the root window, on a display connection of its own: one
// grab per key that types the combination's key and per state of Caps Lock and Num
// Lock, so the shortcut works whatever the lock keys say. The grab's reply is
// checked, so a combination another program holds is an error, not a silent no-op.
// Held keys repeat as presses only (XKB's detectable auto-repeat), so the release
// fires once. A change of the keyboard's layout or mapping (setxkbmap, a layout
// switcher) moves the grab to the keys that type the combination now.
class X11GlobalShortcut final : public GlobalShortcut
{
public:
    // `display` empty: $DISPLAY.
    explicit X11GlobalShortcut(const QByteArray &display = {});
    ~X11GlobalShortcut() override;

    X11GlobalShortcut(const X11GlobalShortcut &) = delete;
    X11GlobalShortcut &operator=(const X11GlobalShortcut &) = delete;

    std::optional<Error> setCombination(std::optional<QKeyCombination> combination) override;

private:
    struct Grab
    {
        QList<std::uint8_t> keycodes;
        std::uint16_t modifiers = 0;
        // The extra modifier states (Caps Lock, Num Lock) grabbed as well.
        QList<std::uint16_t> lockStates;
        bool operator==(const Grab &) const = default;
    };

    bool connected() const;
    std::optional<Grab> grabFor(QKeyCombination combination, Error &error);
    std::optional<Error> grab(const Grab &grab);
    // Releases our grabs of `grab`, except those `keep` holds too.
    void ungrab(const Grab &grab, const std::optional<Grab> &keep);
    void readEvents();
    // Grabs the combination again on the keys of the current mapping.
    void followMapping();

    X11Connection m_x11;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::optional<Grab> m_grab;
    // What the user chose; kept while a new mapping left it without a grab.
    std::optional<QKeyCombination> m_combination;
    std::uint8_t m_xkbFirstEvent = 0;
    bool m_mappingChanged = false;
    bool m_pressed = false;
};
