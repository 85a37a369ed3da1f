/*
 * Draws a vector glyph in one ink at any size, so no bitmaps need to be stored. paint does the
 * drawing, and pixmap runs it over a transparent image.
 */
#include "statusmenu/StatusGlyphIconEngine.h"

#include <QPainter>
#include <QPixmap>

namespace {
// The glyph's grid, in units.
constexpr double gridSide = 18;
}

StatusGlyphIconEngine::StatusGlyphIconEngine(QPainterPath glyph, QColor ink, QString iconName)
    : m_glyph(std::move(glyph)), m_ink(ink), m_iconName(std::move(iconName))
{
}

void StatusGlyphIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State)
{
    // Square, centred in the rectangle the tray gives.
    const double side = std::min(rect.width(), rect.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // In a 22 by 16 rectangle at the origin the side is 16, so the glyph moves 3 right and 0 down.
    // The translation comes before the scale so that it counts in painter units, not grid units.
    painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
    painter->scale(side / gridSide, side / gridSide);
    painter->fillPath(m_glyph, m_ink);
    painter->restore();
}

QPixmap StatusGlyphIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap pixmap(size);
    // A new QPixmap starts with undefined pixels, and the glyph covers only some of them.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

QList<QSize> StatusGlyphIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    // Trays ask for sizes from 16 to 48 pixels; a StatusNotifierItem host gets each.
    QList<QSize> sizes;
    for (int side : {16, 18, 22, 24, 32, 36, 44, 48})
        sizes << QSize(side, side);
    return sizes;
}

QIconEngine *StatusGlyphIconEngine::clone() const
{
    return new StatusGlyphIconEngine(m_glyph, m_ink, m_iconName);
}
