/*
 * Gives a scroll area's two bars a palette mixed from the theme's surface and ink colours. The
 * palette holds fixed colours, so follow() builds it once at the call and again whenever the
 * appearance changes.
 */
#include "design/ThemedScrollBars.h"

#include "design/DesignStyle.h"

#include <QAbstractScrollArea>
#include <QPalette>
#include <QScrollBar>

namespace {

// `amount` of the way from `from` to `to`, opaque.
QColor mixed(const QColor &from, const QColor &to, qreal amount)
{
    // An amount of 0 gives `from` and 1 gives `to`. With the dark surface's red of 27 and the
    // ink's 236, 0.22 gives 27 + 209 * 0.22, about 73.
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                            from.greenF() + (to.greenF() - from.greenF()) * amount,
                            from.blueF() + (to.blueF() - from.blueF()) * amount);
}

void colour(QScrollBar *bar)
{
    const QColor surface = DesignStyle::color(Theme::surface);
    const QColor ink = DesignStyle::color(Theme::ink);
    QPalette palette = bar->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
        palette.setColor(role, surface);
    palette.setColor(QPalette::Button, mixed(surface, ink, 0.22));
    palette.setColor(QPalette::Light, mixed(surface, ink, 0.30));
    palette.setColor(QPalette::Midlight, mixed(surface, ink, 0.26));
    palette.setColor(QPalette::Mid, mixed(surface, ink, 0.16));
    palette.setColor(QPalette::Dark, mixed(surface, ink, 0.12));
    palette.setColor(QPalette::Shadow, mixed(surface, ink, 0.08));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, DesignStyle::color(Theme::inkSecondary));
    bar->setPalette(palette);
}

void colourBoth(QAbstractScrollArea *area)
{
    colour(area->horizontalScrollBar());
    colour(area->verticalScrollBar());
}

} // namespace

void ThemedScrollBars::follow(QAbstractScrollArea *area)
{
    colourBoth(area);
    // With `area` as the context object the connection ends when the area is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(&Theme::shared(), &Theme::appearanceChanged, area, [area] { colourBoth(area); });
}
