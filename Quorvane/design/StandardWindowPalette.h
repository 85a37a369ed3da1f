#pragma once

#include "design/Appearance.h"

#include <QObject>
#include <QPalette>

class Theme;
class QWidget;

// Qt's own windows in the theme's appearance. Dialogs, alerts, menus and tooltips are
// drawn by the style from a palette, the desktop's unless told otherwise, which stays
// light in a dark appearance. Following a theme, each dialog and each menu without
// colours of its own takes the theme's palette when it is first shown, tooltips take
// it at once, and all of them take it again whenever the appearance changes.
class StandardWindowPalette final : public QObject
{
    Q_OBJECT

public:
    // Watches the application's windows from now on; a child of `theme`.
    explicit StandardWindowPalette(Theme &theme);

    // The theme's colours in the roles the style draws windows, fields and buttons with.
    static QPalette forAppearance(Appearance appearance);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(QWidget *window) const;
    void applyToAll() const;

    Theme &m_theme;
};
