#pragma once

#include <QKeyCombination>
#include <QString>
#include <QStringList>

#include <optional>

class QKeyEvent;

// The combinations of the global shortcut: which are refused, how one is stored in
// the settings and how it is shown. Super is Qt's Meta modifier.

// Super+Shift+V: Ctrl+Shift+V is the terminals' paste on Linux.
QKeyCombination defaultTogglePanelShortcut();

enum class ShortcutRefusal {
    // Without Ctrl, Alt or Super it would take a key from typing.
    noModifier,
    // Plain Ctrl+C, Ctrl+V and Ctrl+X stay copy, paste and cut.
    reserved,
};

std::optional<ShortcutRefusal> shortcutRefusal(QKeyCombination combination);

// The combination a key press forms; none for a press of a modifier or lock key alone.
std::optional<QKeyCombination> shortcutFromKeyEvent(const QKeyEvent &event);

// Whether Caps Lock was on for the key event. Qt has no modifier for it: the window
// system's key state tells.
bool isCapsLockOn(const QKeyEvent &event);

// A key that only modifies others (or that Qt cannot name): never a shortcut's own key.
bool isShortcutModifierKey(int key);

// Stored as Qt's portable text ("Meta+Shift+V"). Reading answers none for text that
// is not one allowed combination.
QString shortcutStoredText(QKeyCombination combination);
std::optional<QKeyCombination> shortcutFromStoredText(const QString &text);

// The words of the key caps, modifiers first in the order Super, Alt, Shift, Ctrl:
// {"Super", "Shift", "V"}, {"Shift", "Ctrl", "C"}.
QStringList shortcutKeyNames(QKeyCombination combination);
// The key caps joined by "+": "Super+Shift+V".
QString shortcutText(QKeyCombination combination);
