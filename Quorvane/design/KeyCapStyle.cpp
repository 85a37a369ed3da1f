/*
 * Fills both presets by position, so the values must follow the struct's field order; ink and fill
 * share a type and would swap silently.
 */
#include "design/KeyCapStyle.h"

#include "design/DesignStyle.h"

KeyCapStyle KeyCapStyle::hint()
{
    return {DesignStyle::font(10, QFont::Normal, true), Theme::inkTertiary, Theme::fillSoft, std::nullopt, 4,
            QSize(18, 16), true};
}

KeyCapStyle KeyCapStyle::key(qreal fontSize)
{
    return {DesignStyle::font(fontSize, QFont::Medium, true), Theme::inkSecondary, Theme::fillSoft, Theme::hairline, 5,
            QSize(20, 20), false};
}
