/*
 * Draws the button by hand; sizeHint and paintEvent use the same three measures, so the width
 * asked for matches what is drawn.
 */
#include "onboarding/BackButton.h"

#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal chevron = 10;
constexpr qreal gap = 5;
constexpr qreal padding = 6;

} // namespace

BackButton::BackButton(QWidget *parent) : QPushButton(tr("Back"), parent)
{
    setFont(DesignStyle::font(13, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // In a QDialog a push button is auto-default and, while focused, would take Return from the
    // default button.
    setAutoDefault(false);
}

QSize BackButton::sizeHint() const
{
    // For a word 30.2 wide this is 12 + 10 + 5 + 30.2 = 57.2, rounded up to 58 so the last letter
    // keeps its room.
    return {qCeil(padding * 2 + chevron + gap + QFontMetricsF(font()).horizontalAdvance(text())), 28};
}

void BackButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.7);
    if (hasFocus()) {
        p.setPen(QPen(DesignStyle::color(Theme::accent, 0.6), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    const QColor ink = DesignStyle::color(Theme::inkSecondary);
    SymbolPainter::paint(p, Symbol::chevronLeft,
                            QRectF(padding, (height() - chevron) / 2, chevron, chevron).adjusted(2, 1, -2, -1), ink);
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(padding + chevron + gap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
