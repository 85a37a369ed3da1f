/*
 * Paints the accent fill, the focus ring and the label, then the key hint at the x that
 * LabeledButton's paintLabel returns. drawnOpacity covers only the enabled state; paintEvent
 * multiplies in the pressed dimming.
 */
#include "design/PrimaryButton.h"

#include "design/DesignStyle.h"

#include <QEvent>
#include <QPainter>

PrimaryButton::PrimaryButton(const QString &title, const ButtonStyle &style, QWidget *parent)
    : LabeledButton(title, {style.height, style.padding, style.keysGap, 6, style.squeezable}, parent), m_style(style)
{
    setFont(DesignStyle::font(13, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
}

void PrimaryButton::setDisabledOpacity(qreal opacity)
{
    // Opacity takes no space, so a repaint is enough.
    m_style.disabledOpacity = opacity;
    update();
}

qreal PrimaryButton::drawnOpacity() const
{
    return isEnabled() ? 1.0 : m_style.disabledOpacity;
}

void PrimaryButton::changeEvent(QEvent *event)
{
    // Disabling swaps the pointing hand for the arrow and enabling brings it back; the base class
    // still gets the event afterwards.
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    LabeledButton::changeEvent(event);
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity() * (isDown() ? 0.8 : 1.0));
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(Theme::accent));
    const QRectF box(rect());
    p.drawRoundedRect(box, 7, 7);
    if (hasFocus()) {
        p.setPen(QPen(DesignStyle::color(Theme::onAccent, 0.5), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), 5, 5);
    }
    const qreal x = paintLabel(p, DesignStyle::color(Theme::onAccent));
    if (!keys().isEmpty()) {
        // The factors multiply: on a pressed button the hint is drawn at 0.8 x 0.6 = 0.48.
        p.setOpacity(p.opacity() * 0.6);
        p.setFont(keysFont());
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, keys());
    }
}
