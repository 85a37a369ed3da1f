#pragma once

#include <QtGlobal>

// The geometry that tells the panel's filled button from the settings' and the
// walkthrough's: height, room either side of the label, the gap before the key hint,
// the opacity while disabled, and whether the button may be squeezed below its label.
struct ButtonStyle
{
    int height = 28;
    int padding = 14;
    int keysGap = 8;
    qreal disabledOpacity = 0.4;
    // A squeezable button stretches with its layout and gives up its key hint first;
    // else it keeps exactly its label's size.
    bool squeezable = false;

    // The panel's: 30 high, 12 either side, the hint 7 after the title.
    static ButtonStyle panel() { return {30, 12, 7, 0.5, true}; }
    // The settings window's and the walkthrough's: 28 high, 14 either side.
    static ButtonStyle window() { return {}; }
};
