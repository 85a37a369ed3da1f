/*
 * Colours a popup menu from the theme and runs its rows from the keyboard. The stored appearance
 * yields one palette, which goes to the menu, to the submenus it holds and to those added later. A
 * key press with a modifier beyond Shift and the keypad flag is matched against the rows'
 * shortcuts; a match closes the menu and triggers the row, and other presses fall through to
 * QMenu.
 */
#include "statusmenu/StatusMenu.h"

#include "design/Theme.h"

#include <QActionEvent>
#include <QKeyEvent>

StatusMenu::StatusMenu(QWidget *parent) : QMenu(parent)
{
    // Applies the default appearance, so a menu that is never given one still has the theme's
    // colours.
    setAppearance(m_appearance);
}

QPalette StatusMenu::paletteFor(Appearance appearance)
{
    QPalette colors;
    const QColor surface = Theme::surfaceRaised.resolve(appearance);
    const QColor ink = Theme::ink.resolve(appearance);
    const QColor off = Theme::inkTertiary.resolve(appearance);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        colors.setColor(role, surface);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colors.setColor(role, ink);
    // This loop has to follow the one above: setColor without a group writes the disabled group
    // too, and would overwrite the dimmed colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colors.setColor(QPalette::Disabled, role, off);
    // No etched shadow under disabled text.
    colors.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    colors.setColor(QPalette::Highlight, Theme::accent.resolve(appearance));
    colors.setColor(QPalette::HighlightedText, Theme::onAccent.resolve(appearance));
    return colors;
}

void StatusMenu::setAppearance(Appearance appearance)
{
    m_appearance = appearance;
    const QPalette colors = paletteFor(appearance);
    setPalette(colors);
    // A submenu is a window of its own, and Qt does not pass a palette down to windows by default,
    // so it is set on each directly.
    for (QAction *action : actions())
        if (QMenu *submenu = action->menu())
            submenu->setPalette(colors);
    update();
}

void StatusMenu::actionEvent(QActionEvent *event)
{
    // A submenu takes the menu's appearance when it is added.
    if (event->type() == QEvent::ActionAdded && event->action()->menu())
        event->action()->menu()->setPalette(paletteFor(m_appearance));
    QMenu::actionEvent(event);
}

QAction *StatusMenu::actionForKeys(QKeyCombination keys, Qt::KeyboardModifiers ignored) const
{
    // The keypad flag is dropped on both sides, so Ctrl+1 from the keypad finds a row with Ctrl+1.
    // With Shift in the ignored set, Ctrl+Shift+P also finds a row with Ctrl+P.
    const Qt::KeyboardModifiers mask = ~(ignored | Qt::KeypadModifier);
    const QKeyCombination wanted(keys.keyboardModifiers() & mask, keys.key());
    for (QAction *action : actions()) {
        if (action->isSeparator() || action->menu() || !action->isVisible() || !action->isEnabled())
            continue;
        const QKeySequence shortcut = action->shortcut();
        // One key press cannot complete a sequence of several, and an empty sequence has no
        // element 0 to read below.
        if (shortcut.count() != 1)
            continue;
        const QKeyCombination own = shortcut[0];
        if (QKeyCombination(own.keyboardModifiers() & mask, own.key()) == wanted)
            return action;
    }
    return nullptr;
}

void StatusMenu::triggerRow(QAction *action)
{
    close();
    action->activate(QAction::Trigger);
}

void StatusMenu::keyPressEvent(QKeyEvent *event)
{
    // Key equivalents always hold Ctrl, Alt or Super; other keys move and jump.
    if (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) {
        if (QAction *action = actionForKeys(QKeyCombination(event->modifiers(), Qt::Key(event->key())))) {
            triggerRow(action);
            return;
        }
    }
    QMenu::keyPressEvent(event);
}
