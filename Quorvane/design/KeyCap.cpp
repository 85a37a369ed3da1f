/*
 * Draws a key's name centred on a rounded box and works out the size that box needs. Both jobs are
 * static functions taking text and style, and the widget's own sizeHint and paintEvent pass in its
 * members, so a cap painted inside another widget matches a standalone one.
 */
#include "design/KeyCap.h"

#include "design/AccessibilityHiding.h"
#include "design/DesignStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

KeyCap::KeyCap(const QString &text, const KeyCapStyle &style, QWidget *parent)
    : QWidget(parent), m_text(text), m_style(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (m_style.decoration)
        AccessibilityHiding::hide(this);
    else
        setAccessibleName(text);
}

void KeyCap::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    if (!m_style.decoration)
        setAccessibleName(text);
    updateGeometry();
    update();
}

QSize KeyCap::sizeFor(const QString &text, const KeyCapStyle &style)
{
    const QFontMetricsF metrics(style.font);
    // Leaves 5 px each side of the text: 23.2 px gives 24 + 10 = 34, while 6 px gives 16 and a
    // minimum of 18 wins.
    return {std::max(style.minimumSize.width(), qCeil(metrics.horizontalAdvance(text)) + 10),
            std::max(style.minimumSize.height(), qCeil(metrics.height()))};
}

QSize KeyCap::sizeHint() const
{
    return sizeFor(m_text, m_style);
}

void KeyCap::paint(QPainter &p, const QRectF &box, const QString &text, const KeyCapStyle &style)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(DesignStyle::color(style.fill));
    if (style.outline) {
        p.setPen(QPen(DesignStyle::color(*style.outline), 1));
        // Half a pixel in, the 1 px pen lies wholly inside the box.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), style.radius, style.radius);
    } else {
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(box, style.radius, style.radius);
    }
    p.setPen(DesignStyle::color(style.ink));
    p.setFont(style.font);
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

void KeyCap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_text, m_style);
}
