#pragma once

#include "platform/PasteKeystroke.h"
#include "platform/PasteTarget.h"

#include <optional>

// The synthetic paste keystroke and the keyboard state it must not merge with.
// Main thread only.
class Keystrokes
{
public:
    virtual ~Keystrokes() = default;

    // The keystroke that pastes the clipboard into the target's window, chosen by the
    // kind of window; none when the keyboard has no key for it (no key types "v").
    virtual std::optional<PasteKeystroke> pasteKeystroke(const PasteTarget &target) = 0;

    // Whether any modifier (Shift, Control, Alt, Super, AltGr) or Return or keypad
    // Enter is held down; lock keys do not count.
    virtual bool pasteKeysDown() = 0;

    // Presses the keystroke's keys in order and releases them in reverse; false when
    // the events could not be posted.
    virtual bool postPaste(const PasteKeystroke &keystroke) = 0;
};
