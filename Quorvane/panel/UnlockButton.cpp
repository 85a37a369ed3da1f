/*
 * Paints a filled button by hand, with the symbol, title and return key sign laid out as one
 * centred group. The size hint and the painter add up the same constants and measure with the same
 * two fonts, so a part added or resized in one must be changed in the other too.
 */
#include "panel/UnlockButton.h"

#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

constexpr int symbolSide = 14;
constexpr int spacing = 8;
constexpr int padding = 14;
const QString returnKey = QStringLiteral("↵");

QFont titleFont()
{
    return DesignStyle::font(13, QFont::DemiBold);
}

QFont keyFont()
{
    return DesignStyle::font(11, QFont::Normal, true);
}

} // namespace

UnlockButton::UnlockButton(QWidget *parent) : QAbstractButton(parent)
{
    setText(tr("Unlock with password"));
    setAccessibleName(text());
    setAccessibleDescription(tr("Uses your account password"));
    setCursor(Qt::PointingHandCursor);
    // Clicking or tabbing never moves the keyboard focus here, so key presses stay with the widget
    // that has it.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize UnlockButton::sizeHint() const
{
    const qreal width = symbolSide + spacing + QFontMetricsF(titleFont()).horizontalAdvance(text()) + spacing
                        + QFontMetricsF(keyFont()).horizontalAdvance(returnKey);
    // Text widths are fractional, so the sum is rounded up: content of 180.3 gives 181 + 28 = 209.
    return {qCeil(width) + 2 * padding, 28};
}

void UnlockButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.8 : 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(Theme::accent));
    p.drawRoundedRect(QRectF(rect()), 7, 7);

    const QColor ink = DesignStyle::color(Theme::onAccent);
    const qreal titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(text());
    const qreal keyWidth = QFontMetricsF(keyFont()).horizontalAdvance(returnKey);
    // Half of the leftover width goes to each side, so the group stays centred at other widths
    // too.
    qreal x = (width() - (symbolSide + spacing + titleWidth + spacing + keyWidth)) / 2;
    const qreal centerY = height() / 2.0;
    SymbolPainter::paint(p, Symbol::keyFill, QRectF(x, centerY - symbolSide / 2.0, symbolSide, symbolSide), ink);
    x += symbolSide + spacing;
    p.setPen(ink);
    p.setFont(titleFont());
    p.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    x += titleWidth + spacing;
    p.setFont(keyFont());
    QColor faded = ink;
    // Scales the ink's own alpha, so a translucent ink fades further.
    faded.setAlphaF(ink.alphaF() * 0.7f);
    p.setPen(faded);
    p.drawText(QRectF(x, 0, keyWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, returnKey);
}
