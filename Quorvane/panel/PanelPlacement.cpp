#include "panel/PanelPlacement.h"

#include <algorithm>
#include <cmath>

QRect PanelPlacement::workingArea(const QList<Screen> &screens, QPoint pointer)
{
    if (screens.isEmpty())
        return fallbackArea;
    for (const Screen &screen : screens) {
        if (screen.frame.contains(pointer))
            return screen.available;
    }
    return screens.first().available;
}

PanelPlacement PanelPlacement::place(const QList<Screen> &screens, QPoint pointer, QSize currentSize,
                                     PanelPositionChoice choice)
{
    const QRect area = workingArea(screens, pointer);
    const QSize maximum(int(std::floor(area.width() * 0.8)), int(std::floor(area.height() * 0.8)));

    // Minimum first, then maximum: a screen too small for the minimum gets its 80 %.
    const QSize size(std::min(std::max(currentSize.width(), minimumSize.width()), maximum.width()),
                     std::min(std::max(currentSize.height(), minimumSize.height()), maximum.height()));

    QPoint origin;
    switch (choice) {
    case PanelPositionChoice::followCursor:
        origin = {pointer.x() - size.width() / 2, pointer.y() - cursorLift};
        break;
    case PanelPositionChoice::screenCenter:
        origin = {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
        break;
    case PanelPositionChoice::underMenuBar:
        origin = {area.x() + (area.width() - size.width()) / 2, area.y() + edgeMargin};
        break;
    }

    // The right and top bounds are applied last, so they win on a screen too small for
    // both margins: the panel's top edge and its close corner stay reachable.
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    const int x = std::min(right - size.width() - edgeMargin, std::max(origin.x(), area.x() + edgeMargin));
    const int y = std::max(area.y() + edgeMargin, std::min(origin.y(), bottom - size.height() - edgeMargin));
    return {QRect(QPoint(x, y), size), maximum};
}
