/*
 * Draws a push button whose size hints and painting go through the same labelRow, so what is
 * measured is what is drawn.
 */
#include "preview/PanelPrimaryButton.h"

#include "preview/ButtonLabelRow.h"
#include "preview/PanelStyle.h"

#include <QPainter>

namespace {

ButtonLabelRow labelRow(const QString &title, const QString &keys)
{
    const QColor ink = PanelStyle::color(Theme::onAccent);
    QColor hint = ink;
    // Scales the ink's own alpha, so a translucent ink gives a hint fainter still.
    hint.setAlphaF(hint.alphaF() * 0.6f);
    return {title, PanelStyle::font(13, QFont::DemiBold), keys, ink, hint};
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
    // The keys count in sizeHint, so the layout has to ask again, besides the repaint.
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
    // Measured without the keys: a tight layout may squeeze out the hint's room but not the
    // title's.
    return sizeHintWith({});
}

void PanelPrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(!isEnabled() ? 0.5 : isDown() ? 0.8 : 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(PanelStyle::color(Theme::accent));
    const QRectF box(rect());
    p.drawRoundedRect(box, 7, 7);
    if (hasFocus()) {
        p.setPen(QPen(PanelStyle::color(Theme::onAccent, 0.5), 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the 1 px focus line on whole pixels.
        p.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), 5, 5);
    }
    labelRow(text(), m_keys).paint(p, box);
}
