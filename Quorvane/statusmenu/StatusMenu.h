#pragma once

#include "design/Appearance.h"

#include <QMenu>

// A tray menu, drawn in one appearance from the theme's colours (the desktop's menu
// palette would not follow the program's appearance). A popup menu holds the keyboard
// while it is open and Qt's shortcut map never reaches the actions of a menu without a
// menu bar, so the menu itself triggers the row whose key equivalent was pressed: every
// key a row shows works while it is open.
class StatusMenu : public QMenu
{
    Q_OBJECT

public:
    explicit StatusMenu(QWidget *parent = nullptr);

    // Draws the menu and its submenus in `appearance`.
    void setAppearance(Appearance appearance);
    Appearance appearance() const { return m_appearance; }
    static QPalette paletteFor(Appearance appearance);

    // The enabled row whose key equivalent is `keys`, if any; with `ignored`
    // modifiers left out of the comparison.
    QAction *actionForKeys(QKeyCombination keys, Qt::KeyboardModifiers ignored = {}) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Closes the menu, then runs the row, so nothing the row opens sits under the menu.
    void triggerRow(QAction *action);
    void actionEvent(QActionEvent *event) override;

private:
    Appearance m_appearance = Appearance::light;
};
