/*
 * Decides from the key, its modifiers and the panel's state alone which operation a key press
 * runs, and keeps nothing between calls. The checks run from the narrowest state to the widest:
 * locked, palette open, then the plain list, and the first match wins, so their order is part of
 * the table. The small helpers build the answers: run an operation, stop the key, or let it
 * through.
 */
#include "panel/PanelKeyTable.h"

#include <QStringList>

namespace PanelKeyTable {

namespace {

// Modifiers are compared as a whole, so any other flag must be masked out first: Enter on the
// keypad carries the keypad flag and would otherwise never equal "no modifiers".
constexpr Qt::KeyboardModifiers counted = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isReturn(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

Action handled(Operation operation, int argument = 0)
{
    return {operation, argument, true};
}

// Works on a copy, so the shared constants below stay without a word. Only the pointer is kept, so
// the word must outlive the action, as a literal does.
Action logged(Action action, const char *word)
{
    action.logged = word;
    return action;
}

// Both run nothing; they differ in whether the focused field still gets the key.
constexpr Action swallowed{Operation::none, 0, true};
constexpr Action passed{Operation::none, 0, false};

} // namespace

Action actionFor(int key, Qt::KeyboardModifiers modifiers, const State &state)
{
    const Qt::KeyboardModifiers m = modifiers & counted;
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;

    // A modifier pressed alone is let through even while locked, where other keys are stopped.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_Super_L || key == Qt::Key_Super_R)
        return passed;

    // Stands before all shortcuts, so that no clip can be pasted, deleted or pinned by key while
    // locked. Apart from Escape and the plain Return, keys stop here and no typing reaches the
    // field.
    if (state.locked) {
        if (key == Qt::Key_Escape)
            return passed;
        if (isReturn(key) && m == none)
            return handled(Operation::requestUnlock);
        return swallowed;
    }

    // Comes before the palette's own branch, so that the same key opens the palette and closes it.
    if (key == Qt::Key_K && m == ctrl)
        return handled(Operation::togglePalette);

    // This branch returns in every case, so the list's shortcuts do not run behind an open
    // palette: Ctrl+P goes to the field instead of pinning.
    if (state.paletteOpen) {
        if (isReturn(key)) {
            if (m == none || m == ctrl)
                return logged(handled(Operation::applyTransform, 0), "paletteApply");
            if (m == alt)
                return logged(handled(Operation::applyTransform, 1), "paletteCopy");
            // Return with other modifiers, such as Shift, does nothing here and does not reach the
            // field.
            return swallowed;
        }
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && m == none)
            return handled(Operation::movePaletteSelection, key == Qt::Key_Down ? 1 : -1);
        return passed;
    }

    if (isReturn(key)) {
        if (m == ctrl)
            return logged(handled(Operation::pasteSelected, 0), "paste");
        if (m == ctrlShift)
            return logged(handled(Operation::pasteSelected, 1), "pastePlain");
        // Return alone does not paste; it is stopped, but still gets its word in the key log.
        if (m == none)
            return logged(swallowed, "ignored");
        return passed;
    }
    if (key == Qt::Key_Z && m == alt)
        return handled(Operation::toggleWrap);
    if (key == Qt::Key_Tab && m == none)
        return handled(Operation::togglePreview);
    // Carries an operation although `handled` is false, so a caller must not take false to mean
    // that there is nothing to run.
    if (key == Qt::Key_Backspace && m == none)
        return {Operation::removeLastToken, 0, false};
    // Ctrl+Backspace deletes a word while there is text to edit.
    if (key == Qt::Key_Backspace && m == ctrl)
        return state.queryEmpty ? handled(Operation::deleteSelected) : passed;
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && m == none)
        return handled(Operation::moveSelection, key == Qt::Key_Down ? 1 : -1);
    if (m == ctrlAlt) {
        // The filters count from zero: Ctrl+Alt+3 gives 2, and Ctrl+Alt+8 is let through.
        if (key >= Qt::Key_1 && key <= Qt::Key_7)
            return handled(Operation::setRailFilter, key - Qt::Key_1);
        return passed;
    }
    if (m == ctrl) {
        if (key == Qt::Key_P)
            return handled(Operation::togglePin);
        if (key == Qt::Key_BracketLeft)
            return handled(Operation::cycleRailFilter, -1);
        if (key == Qt::Key_BracketRight)
            return handled(Operation::cycleRailFilter, 1);
        // Ctrl+1 gives index 0 and Ctrl+9 gives 8; Ctrl+0 falls through to the field, as do Ctrl
        // keys not named here.
        if (key >= Qt::Key_1 && key <= Qt::Key_9)
            return logged(handled(Operation::quickPaste, key - Qt::Key_1), "quickPaste");
    }
    return passed;
}

QString name(Operation operation)
{
    // Has no default case, so that a compiler can warn when a new operation lacks its name.
    switch (operation) {
    case Operation::none: return QStringLiteral("none");
    case Operation::requestUnlock: return QStringLiteral("requestUnlock");
    case Operation::togglePalette: return QStringLiteral("togglePalette");
    case Operation::applyTransform: return QStringLiteral("applyTransform");
    case Operation::movePaletteSelection: return QStringLiteral("movePaletteSelection");
    case Operation::pasteSelected: return QStringLiteral("pasteSelected");
    case Operation::toggleWrap: return QStringLiteral("toggleWrap");
    case Operation::togglePreview: return QStringLiteral("togglePreview");
    case Operation::removeLastToken: return QStringLiteral("removeLastToken");
    case Operation::deleteSelected: return QStringLiteral("deleteSelected");
    case Operation::moveSelection: return QStringLiteral("moveSelection");
    case Operation::setRailFilter: return QStringLiteral("setRailFilter");
    case Operation::togglePin: return QStringLiteral("togglePin");
    case Operation::cycleRailFilter: return QStringLiteral("cycleRailFilter");
    case Operation::quickPaste: return QStringLiteral("quickPaste");
    }
    return {};
}

QString modifierText(Qt::KeyboardModifiers modifiers)
{
    QStringList names;
    if (modifiers & Qt::ControlModifier)
        names << QStringLiteral("ctrl");
    if (modifiers & Qt::ShiftModifier)
        names << QStringLiteral("shift");
    if (modifiers & Qt::AltModifier)
        names << QStringLiteral("alt");
    if (modifiers & Qt::MetaModifier)
        names << QStringLiteral("super");
    return names.join(u'+');
}

} // namespace PanelKeyTable
