/*
 * Paints an outlined button by hand, since QAbstractButton draws nothing itself. The size hints
 * and paintEvent each build a fresh label row through labelRow, so measuring and drawing start
 * from the same font. The setters store a value and schedule a repaint; setKeys also makes the
 * layout ask for the size again.
 */
#include "design/PanelOutlineButton.h"

#include "design/ButtonLabelRow.h"
#include "design/DesignStyle.h"

#include <QPainter>

namespace {

ButtonLabelRow labelRow(const QString &title, const QString &keys, const ThemeColor &tint)
{
    return {title, DesignStyle::font(13, QFont::Medium), keys, DesignStyle::color(tint),
            DesignStyle::color(Theme::inkTertiary)};
}

} // namespace

PanelOutlineButton::PanelOutlineButton(const QString &title, const QString &keys, QWidget *parent)
    : QAbstractButton(parent), m_keys(keys)
{
    setText(title);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PanelOutlineButton::setKeys(const QString &keys)
{
    // The same hint again costs neither a layout pass nor a repaint.
    if (m_keys == keys)
        return;
    m_keys = keys;
    updateGeometry();
    update();
}

void PanelOutlineButton::setTint(const ThemeColor &tint)
{
    m_tint = tint;
    update();
}

void PanelOutlineButton::setStroke(const ThemeColor &stroke, qreal opacity)
{
    m_stroke = stroke;
    m_strokeOpacity = opacity;
    update();
}

QSize PanelOutlineButton::sizeHintWith(const QString &keys) const
{
    return labelRow(text(), keys, m_tint).sizeHint();
}

QSize PanelOutlineButton::sizeHint() const
{
    return sizeHintWith(m_keys);
}

QSize PanelOutlineButton::minimumSizeHint() const
{
    return sizeHintWith({});
}

void PanelOutlineButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled is tested first; the opacity holds for both the fill and the outline below.
    p.setOpacity(!isEnabled() ? 0.5 : isDown() ? 0.7 : 1.0);
    const QRectF box(rect());
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(DesignStyle::color(Theme::fillSoft));
        p.drawRoundedRect(box, 7, 7);
    }
    p.setPen(QPen(DesignStyle::color(m_stroke, m_strokeOpacity), hasFocus() ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    // The 1 px pen, centred half a pixel in, reaches the edge with a corner of 6.5 + 0.5 = 7, the
    // same as the pressed fill.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6.5, 6.5);
    labelRow(text(), m_keys, m_tint).paint(p, box);
}
