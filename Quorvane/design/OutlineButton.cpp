/*
 * Paints an outlined button in layers: the pressed fill, the outline, the focus ring, the label
 * from LabeledButton, then the key hint at the x that paintLabel returns. The base class gets the
 * style's geometry once, at construction. keysWidth must agree with how paintEvent draws the hint,
 * or the row is measured and centred wrongly.
 */
#include "design/OutlineButton.h"

#include "design/DesignStyle.h"
#include "design/KeyCap.h"

#include <QPainter>

OutlineButton::OutlineButton(const QString &title, const OutlineButtonStyle &style, QWidget *parent)
    : LabeledButton(title, {style.height, style.padding, style.keysGap, 5, style.squeezable}, parent), m_style(style)
{
    setFont(DesignStyle::font(13, QFont::Medium));
    if (style.squeezable)
        setCursor(Qt::PointingHandCursor);
}

qreal OutlineButton::drawnOpacity() const
{
    // Disabled wins over pressed.
    return !isEnabled() ? m_style.disabledOpacity : isDown() ? m_style.pressedOpacity : 1.0;
}

qreal OutlineButton::keysWidth(const QString &keys) const
{
    if (m_style.keyCap)
        return KeyCap::sizeFor(keys, *m_style.keyCap).width();
    return LabeledButton::keysWidth(keys);
}

void OutlineButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity());
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(DesignStyle::color(m_style.pressedFill));
        // The outline's pen is centred half a pixel in, so a fill to its outer edge needs a corner
        // half a pixel larger: 6.5 + 0.5 = 7.
        if (m_style.pressedFillToEdge)
            p.drawRoundedRect(QRectF(rect()), m_style.radius + 0.5, m_style.radius + 0.5);
        else
            p.drawRoundedRect(outline, m_style.radius, m_style.radius);
    }
    const bool thickOutline = hasFocus() && !m_style.focusRing;
    p.setPen(QPen(DesignStyle::color(m_style.stroke, m_style.strokeOpacity), thickOutline ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outline, m_style.radius, m_style.radius);
    if (hasFocus() && m_style.focusRing) {
        p.setPen(QPen(DesignStyle::color(Theme::accent, 0.6), 1));
        p.drawRoundedRect(outline.adjusted(2, 2, -2, -2), m_style.radius - 2, m_style.radius - 2);
    }

    const qreal x = paintLabel(p, DesignStyle::color(m_style.tint));
    const QString hint = keys();
    if (hint.isEmpty())
        return;
    if (m_style.keyCap) {
        // setOpacity replaces the value, so the button's own dimming is multiplied in: 0.5 when
        // disabled and 0.8 for the cap give 0.4.
        p.setOpacity(p.opacity() * m_style.keyCapOpacity);
        const QSize cap = KeyCap::sizeFor(hint, *m_style.keyCap);
        // Keeps at least 4 px free above and below: a 28 px button limits the cap to 20.
        const qreal capHeight = std::min<qreal>(cap.height(), height() - 8);
        KeyCap::paint(p, QRectF(x, (height() - capHeight) / 2, cap.width(), capHeight), hint, *m_style.keyCap);
    } else {
        p.setPen(DesignStyle::color(Theme::inkTertiary));
        p.setFont(keysFont());
        p.drawText(QRectF(x, 0, keysWidth(hint) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   hint);
    }
}
