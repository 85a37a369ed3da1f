#pragma once

#include "preferences/PanelPositionChoice.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where and how large the panel opens: on the screen under the pointer, at the place
// the position choice names, never larger than 80 % of that screen's working area and
// never closer than 8 pixels to its edges. The card's geometry, in the desktop's
// coordinates (y grows downwards); the window adds its shadow around it.
struct PanelPlacement
{
    struct Screen
    {
        QRect frame;     // the whole screen
        QRect available; // without panels and docks; its top is the "menu bar" edge
        bool operator==(const Screen &) const = default;
    };

    static constexpr QSize defaultSize{760, 500};
    static constexpr QSize minimumSize{620, 400};
    static constexpr int edgeMargin = 8;
    // The top edge sits this far above the pointer when following it.
    static constexpr int cursorLift = 24;
    // The working area when the system reports no screen at all.
    static constexpr QRect fallbackArea{0, 0, 1440, 900};

    QRect frame;
    QSize maximumSize;

    bool operator==(const PanelPlacement &) const = default;

    // `screens` in the system's order, the first being the primary one.
    static PanelPlacement place(const QList<Screen> &screens, QPoint pointer, QSize currentSize,
                                PanelPositionChoice choice);
    // The working area of the screen under the pointer (the primary one when none is).
    static QRect workingArea(const QList<Screen> &screens, QPoint pointer);
};
