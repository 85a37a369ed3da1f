/*
 * Paints a filled accent button whose label comes from labelRow, called for the size hints as well
 * as for painting, so both start from the same font and texts. minimumSizeHint measures with empty
 * keys, which lets a layout shrink the button to its title.
 */
#include "design/PanelPrimaryButton.h"

#include "design/ButtonLabelRow.h"
#include "design/DesignStyle.h"

#include <QPainter>

namespace {

ButtonLabelRow labelRow(const QString &title, const QString &keys)
{
    const QColor ink = DesignStyle::color(Theme::onAccent);
    QColor hint = ink;
    // Scales the ink's own alpha instead of setting it, so the hint stays fainter than the title:
    // 1.0 becomes 0.6, 0.5 becomes 0.3.
    hint.setAlphaF(hint.alphaF() * 0.6f);
    return {title, DesignStyle::font(13, QFont::DemiBold), keys, ink, hint};
}

} // namespace

PanelPrimaryButton::PanelPrimaryButton(const QString &title, const QString &keys, QWidget *parent)
    : QAbstractButton(parent), m_keys(keys)
{
    setText(title);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PanelPrimaryButton::setKeys(const QString &keys)
{
    if (m_keys == keys)
        return;
    m_keys = keys;
    updateGeometry();
    update();
}

QSize PanelPrimaryButton::sizeHintWith(const QString &keys) const
{
    return labelRow(text(), keys).sizeHint();
}

QSize PanelPrimaryButton::sizeHint() const
{
    return sizeHintWith(m_keys);
}

QSize PanelPrimaryButton::minimumSizeHint() const
{
    return sizeHintWith({});
}

void PanelPrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(!isEnabled() ? 0.5 : isDown() ? 0.8 : 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(Theme::accent));
    const QRectF box(rect());
    p.drawRoundedRect(box, 7, 7);
    if (hasFocus()) {
        p.setPen(QPen(DesignStyle::color(Theme::onAccent, 0.5), 1));
        p.setBrush(Qt::NoBrush);
        // Inset by 2.5, the 1 px pen covers the band from 2 to 3 px inside the edge.
        p.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), 5, 5);
    }
    labelRow(text(), m_keys).paint(p, box);
}
