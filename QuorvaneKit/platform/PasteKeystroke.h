#pragma once

#include <QList>
#include <QString>

// The keystroke that pastes into one window. The platform chooses it for the kind of
// window (terminals paste with other keys than Ctrl+V) and posts it as it is; the core
// only logs it and, for a key that pastes the primary selection, puts the clip there too.
struct PasteKeystroke
{
    QString keys;        // as the user would press them: "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert"
    QString windowClass; // the window's class the choice went by; empty when it has none
    // The key pastes the primary selection rather than the clipboard.
    bool readsPrimarySelection = false;
    // The platform's key codes, pressed in this order and released in reverse.
    QList<quint32> keyCodes;

    bool operator==(const PasteKeystroke &) const = default;
};
