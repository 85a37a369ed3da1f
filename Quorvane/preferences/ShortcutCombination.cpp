/*
 * Turns key presses into shortcut combinations, judges them, and converts them to stored text and
 * to key names for display. Recording and reading back share the same modifier mask and key test,
 * but only reading back applies the refusal rules; a caller that records a key press must ask
 * shortcutRefusal itself.
 */
#include "preferences/ShortcutCombination.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>

namespace {

// Leaves out the keypad flag, so a digit from the number pad records like the same digit from the
// main row.
constexpr Qt::KeyboardModifiers shortcutModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;


} // namespace

// Qt's own modifiers don't report Caps Lock, hence the native bits.
bool isCapsLockOn(const QKeyEvent &event)
{
#ifdef Q_OS_MACOS
    return event.nativeModifiers() & (1u << 16); // NSEventModifierFlagCapsLock
#else
    return event.nativeModifiers() & (1u << 1); // the X11 and xkb Lock modifier
#endif
}

bool isShortcutModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

QKeyCombination defaultTogglePanelShortcut()
{
    return QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_V);
}

std::optional<ShortcutRefusal> shortcutRefusal(QKeyCombination combination)
{
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & shortcutModifiers;
    // Shift alone is not enough: Shift+V is just a typed capital.
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return ShortcutRefusal::noModifier;
    const Qt::Key key = combination.key();
    // Tests for Ctrl as the sole modifier, so Ctrl+V is reserved but Ctrl+Shift+V is allowed.
    if (modifiers == Qt::ControlModifier && (key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_X))
        return ShortcutRefusal::reserved;
    return std::nullopt;
}

std::optional<QKeyCombination> shortcutFromKeyEvent(const QKeyEvent &event)
{
    const int key = event.key();
    // While only Meta is down there is no combination yet; one comes with the first ordinary key.
    if (isShortcutModifierKey(key))
        return std::nullopt;
    // Shift+Tab arrives as Backtab; the key is Tab.
    const Qt::Key plain = key == Qt::Key_Backtab ? Qt::Key_Tab : Qt::Key(key);
    return QKeyCombination(event.modifiers() & shortcutModifiers, plain);
}

QString shortcutStoredText(QKeyCombination combination)
{
    return QKeySequence(combination).toString(QKeySequence::PortableText);
}

std::optional<QKeyCombination> shortcutFromStoredText(const QString &text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Empty text holds no combination and "Ctrl+K, Ctrl+C" holds two; both give none.
    if (sequence.count() != 1)
        return std::nullopt;
    const QKeyCombination combination = sequence[0];
    // Unlike a key press, stored text with a modifier outside the mask is refused, not trimmed.
    if (isShortcutModifierKey(combination.key()) || (combination.keyboardModifiers() & ~shortcutModifiers)
        || shortcutRefusal(combination))
        return std::nullopt;
    return combination;
}

QStringList shortcutKeyNames(QKeyCombination combination)
{
    QStringList names;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // Control, Option, Shift, Command as the key caps read everywhere: on Linux that is
    // Super, Alt, Shift, Ctrl.
    if (modifiers & Qt::MetaModifier)
        names.append(QCoreApplication::translate("Shortcut", "Super"));
    if (modifiers & Qt::AltModifier)
        names.append(QCoreApplication::translate("Shortcut", "Alt"));
    if (modifiers & Qt::ShiftModifier)
        names.append(QCoreApplication::translate("Shortcut", "Shift"));
    if (modifiers & Qt::ControlModifier)
        names.append(QCoreApplication::translate("Shortcut", "Ctrl"));
    // Last, so Meta+Shift+V lists as Super, Shift, V.
    names.append(QKeySequence(combination.key()).toString(QKeySequence::NativeText));
    return names;
}

QString shortcutText(QKeyCombination combination)
{
    return shortcutKeyNames(combination).join(u'+');
}
