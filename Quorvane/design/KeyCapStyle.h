#pragma once

#include "design/Theme.h"
#include "design/ThemeColor.h"

#include <QFont>
#include <QSize>

#include <optional>

// How a key cap looks: its type, ink, fill, optional outline, corner and least size.
struct KeyCapStyle
{
    QFont font;
    ThemeColor ink = Theme::inkTertiary;
    ThemeColor fill = Theme::fillSoft;
    std::optional<ThemeColor> outline;
    qreal radius = 4;
    QSize minimumSize;
    // A decoration is hidden from accessibility (the control beside it carries the
    // words); a cap that stands alone is named after its key.
    bool decoration = true;

    // The panel's inline hint such as "Ctrl+K": 10 px mono in tertiary ink on a soft
    // cap, at least 18 x 16.
    static KeyCapStyle hint();
    // One key of a shortcut in the settings and the walkthrough: medium mono at
    // `fontSize` in secondary ink, a hairline outline, at least 20 x 20.
    static KeyCapStyle key(qreal fontSize);
};
