/*
 * Paints a push button by hand as a thin rounded outline around centred text, filled only while
 * pressed and drawn at half opacity when disabled. Colours are kept as theme values and resolved
 * at each paint, and the size hint is worked out from the current text.
 */
#include "settings/OutlineButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

OutlineButton::OutlineButton(const QString &text, ThemeColor tint, ThemeColor stroke, qreal strokeOpacity,
                             QWidget *parent)
    : QPushButton(text, parent), m_tint(tint), m_stroke(stroke), m_strokeOpacity(strokeOpacity)
{
    setFont(SettingsStyle::font(13, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize OutlineButton::sizeHint() const
{
    // Rounding up keeps a fractional text width from being clipped: 50.3 becomes 51, plus 24 of
    // padding gives 75.
    return {qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + 24, 28};
}

void OutlineButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(SettingsStyle::color(m_stroke, m_strokeOpacity), 1));
    p.setBrush(isDown() ? SettingsStyle::color(Theme::fill) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 7, 7);
    if (hasFocus()) {
        p.setPen(QPen(SettingsStyle::color(Theme::accent, 0.6), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 5, 5);
    }
    p.setPen(SettingsStyle::color(m_tint));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
