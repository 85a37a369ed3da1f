#pragma once

#include <QtGlobal>

#include <optional>

// The synthetic paste keystroke and the keyboard state it must not merge with.
// Main thread only.
class Keystrokes
{
public:
    virtual ~Keystrokes() = default;

    // The key that types "v" in the current keyboard layout (any of its groups); none
    // when no key does.
    virtual std::optional<quint32> keyCodeForV() = 0;

    // Whether any modifier (Shift, Control, Alt, Super, AltGr) or Return or keypad
    // Enter is held down; lock keys do not count.
    virtual bool pasteKeysDown() = 0;

    // Presses and releases the key with the paste modifier (Control on Linux); false
    // when the events could not be posted.
    virtual bool postPaste(quint32 keyCode) = 0;
};
