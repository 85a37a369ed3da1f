#pragma once

#include <QString>
#include <Qt>

// The panel's keys as model operations: which operation a key press runs, before the
// focused field sees the key. The window passes every key press here (except while an
// input method composes text, when only Ctrl combinations are passed); a press that
// is not handled goes on to the field.
namespace PanelKeyTable {

enum class Operation {
    none,
    requestUnlock,
    togglePalette,
    applyTransform,        // argument 1: copy only
    movePaletteSelection,  // argument: the step
    pasteSelected,         // argument 1: as plain text
    toggleWrap,
    togglePreview,
    removeLastToken,       // handled only when a chip was removed
    deleteSelected,
    moveSelection,         // argument: the step
    setRailFilter,         // argument: the filter's raw value
    togglePin,
    cycleRailFilter,       // argument: the step
    quickPaste,            // argument: the zero-based index
};

struct State
{
    bool locked = false;
    bool paletteOpen = false;
    bool queryEmpty = true;
};

struct Action
{
    Operation operation = Operation::none;
    int argument = 0;
    // Whether the key stops here; removeLastToken decides when it runs.
    bool handled = false;
    // The word the key log writes for this key; none for keys that are not logged.
    const char *logged = nullptr;

    bool operator==(const Action &) const = default;
};

// Only Shift, Ctrl, Alt and Meta count; the keypad flag never does.
Action actionFor(int key, Qt::KeyboardModifiers modifiers, const State &state);

QString name(Operation operation);

// The modifiers of a key-log line: "ctrl", "shift", "alt", "super" in this order,
// joined with "+"; empty for none.
QString modifierText(Qt::KeyboardModifiers modifiers);

} // namespace PanelKeyTable
