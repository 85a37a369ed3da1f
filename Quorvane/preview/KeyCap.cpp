/*
 * Draws a key's text on a rounded cap, either as a widget of its own or through static helpers on
 * another view's painter. sizeFor and paint share textFont, so a box measured by one fits the text
 * drawn by the other.
 */
#include "preview/KeyCap.h"

#include "preview/AccessibilityHiding.h"
#include "preview/PanelStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

KeyCap::KeyCap(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    AccessibilityHiding::hide(this);
}

void KeyCap::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // The size policy is fixed, so the layout must ask for the new hint; the repaint covers a text
    // of equal size.
    updateGeometry();
    update();
}

QFont KeyCap::textFont()
{
    return PanelStyle::font(10, QFont::Normal, true);
}

QSize KeyCap::sizeFor(const QString &text)
{
    const QFontMetricsF metrics(textFont());
    // A text 24.1 px wide gives 25 + 10 = 35.
    return {std::max(18, qCeil(metrics.horizontalAdvance(text)) + 10), std::max(16, qCeil(metrics.height()))};
}

QSize KeyCap::sizeHint() const
{
    return sizeFor(m_text);
}

void KeyCap::paint(QPainter &p, const QRectF &box, const QString &text)
{
    // Leaves the caller's pen, brush, font and hints as they were.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PanelStyle::color(Theme::fillSoft));
    p.drawRoundedRect(box, 4, 4);
    p.setPen(PanelStyle::color(Theme::inkTertiary));
    p.setFont(textFont());
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

void KeyCap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_text);
}
