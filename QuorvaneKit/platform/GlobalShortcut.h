#pragma once

#include <QKeyCombination>

#include <functional>
#include <optional>

// A key combination that reaches the program whichever application is in front.
class GlobalShortcut
{
public:
    enum class Error {
        // The session offers no global shortcuts (no X11 display).
        unavailable,
        // No key of the current keyboard layout types the combination's key.
        unknownKey,
        // Another program holds the combination.
        taken,
    };

    virtual ~GlobalShortcut() = default;

    // Registers the combination in place of the previous one; none releases it. On
    // an error nothing changes: the previous combination stays registered.
    virtual std::optional<Error> setCombination(std::optional<QKeyCombination> combination) = 0;

    // The key a physical key types without Shift in the keyboard group of `state`: what
    // a combination pressed with Shift is made of ("1" for Ctrl+Shift+1 on a US layout,
    // not the "!" Shift makes it type). `keycode` and `state` are the window system's,
    // as a key event carries them. None when the key types no printable character or
    // the window system cannot tell.
    virtual std::optional<Qt::Key> unshiftedKey(quint32 keycode, quint32 state) const
    {
        Q_UNUSED(keycode);
        Q_UNUSED(state);
        return std::nullopt;
    }

    // Keys typed right after the combination belong to what it opens: they are held
    // back from its press until this is called, however long that takes, then go to
    // the window that has the keyboard. Call it once that window has the focus, or at
    // once when the combination opened nothing or its window will not take the focus.
    virtual void releaseHeldKeys() { }

    // Called on the main thread when the combination is released; a held combination
    // fires once, on its release.
    std::function<void()> onReleased;
    // Called on the main thread when the keyboard's layout changed and the combination
    // was registered again on the keys that now type it: with the error when that
    // failed (the combination then does nothing until the next change), none when it
    // works again.
    std::function<void(std::optional<Error>)> onReregistered;
};
