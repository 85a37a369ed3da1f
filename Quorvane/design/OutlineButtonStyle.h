#pragma once

#include "design/KeyCapStyle.h"
#include "design/Theme.h"
#include "design/ThemeColor.h"

#include <optional>

// What tells the panel's outlined button from the settings' and the walkthrough's:
// colours, geometry, and how it shows being pressed, focused and its key hint.
struct OutlineButtonStyle
{
    ThemeColor tint = Theme::ink; // the label
    ThemeColor stroke = Theme::stroke;
    qreal strokeOpacity = 1.0;
    int height = 28;
    int padding = 12;
    int keysGap = 8;
    // The outline's corner; the outline runs half a pixel inside the edge.
    qreal radius = 7;
    qreal disabledOpacity = 0.5;
    // A squeezable button stretches with its layout, gives up its key hint first, is
    // reached with Tab and shows the pointing hand; else it keeps exactly its label's size.
    bool squeezable = false;
    // Pressed: this fill behind the label, out to the outline's outer edge or only to
    // its middle, and the whole button drawn at `pressedOpacity`.
    ThemeColor pressedFill = Theme::fill;
    bool pressedFillToEdge = false;
    qreal pressedOpacity = 1.0;
    // Focused: an accent ring inside the outline; else the outline drawn 2 px wide.
    bool focusRing = true;
    // The key hint drawn as a key cap at `keyCapOpacity`; without a cap style, as
    // 10 px mono text in tertiary ink.
    std::optional<KeyCapStyle> keyCap = KeyCapStyle::key(9);
    qreal keyCapOpacity = 0.8;

    // The panel's: 30 high, the hint as text 7 after the title; pressed, a soft fill
    // and 70 %; focused, a thicker outline.
    static OutlineButtonStyle panel();
    // The settings window's and the walkthrough's: 28 high, the hint a key cap 8 after
    // the title; pressed, a fill; focused, an accent ring.
    static OutlineButtonStyle window() { return {}; }

    // The label and the outline in one colour, the outline at `opacity`.
    OutlineButtonStyle tinted(ThemeColor color, qreal opacity = 1.0) const;
};
