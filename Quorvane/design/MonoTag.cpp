/*
 * Paints text on a filled rounded box sized around it. The font is built once in the constructor
 * and used by both sizeHint and paintEvent, so the text is measured as it is drawn.
 */
#include "design/MonoTag.h"

#include "design/DesignStyle.h"

#include <QFontMetricsF>
#include <QPainter>

MonoTag::MonoTag(const QString &text, ThemeColor color, ThemeColor fill, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(color), m_fill(fill), m_font(DesignStyle::font(10.5, QFont::Normal, true))
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MonoTag::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    // Adds 6 px left and right, 2 px above and below.
    return {qCeil(metrics.horizontalAdvance(m_text)) + 12, qCeil(metrics.height()) + 4};
}

void MonoTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(m_fill));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setPen(DesignStyle::color(m_color));
    p.setFont(m_font);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
