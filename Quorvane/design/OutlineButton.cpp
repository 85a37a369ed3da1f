#include "design/OutlineButton.h"

#include "design/DesignStyle.h"
#include "design/KeyCap.h"
#include "design/SymbolPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

OutlineButton::OutlineButton(const QString &text, ThemeColor tint, ThemeColor stroke, qreal strokeOpacity,
                             QWidget *parent)
    : QPushButton(text, parent), m_tint(tint), m_stroke(stroke), m_strokeOpacity(strokeOpacity)
{
    setFont(DesignStyle::font(13, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OutlineButton::setLeadingSymbol(Symbol symbol, qreal symbolSize)
{
    m_symbol = symbol;
    m_symbolSize = symbolSize;
    updateGeometry();
    update();
}

void OutlineButton::setTrailingKeycap(const QString &text, qreal fontSize, qreal opacity)
{
    m_keycap = text;
    m_keycapSize = fontSize;
    m_keycapOpacity = opacity;
    updateGeometry();
    update();
}

QSize OutlineButton::sizeHint() const
{
    qreal width = QFontMetricsF(font()).horizontalAdvance(text());
    if (m_symbol)
        width += m_symbolSize + 5;
    if (!m_keycap.isEmpty())
        width += 8 + KeyCap::sizeFor(m_keycap, KeyCapStyle::key(m_keycapSize)).width();
    return {qCeil(width) + 24, 28};
}

void OutlineButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(DesignStyle::color(m_stroke, m_strokeOpacity), 1));
    p.setBrush(isDown() ? DesignStyle::color(Theme::fill) : QColor(Qt::transparent));
    p.drawRoundedRect(box, 7, 7);
    if (hasFocus()) {
        p.setPen(QPen(DesignStyle::color(Theme::accent, 0.6), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 5, 5);
    }
    p.setPen(DesignStyle::color(m_tint));
    if (!m_symbol && m_keycap.isEmpty()) {
        p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    // The label's parts side by side, centred as one.
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    const QSize cap = m_keycap.isEmpty() ? QSize() : KeyCap::sizeFor(m_keycap, KeyCapStyle::key(m_keycapSize));
    const qreal total = textWidth + (!m_symbol ? 0 : m_symbolSize + 5) + (m_keycap.isEmpty() ? 0 : 8 + cap.width());
    qreal x = (width() - total) / 2;
    if (m_symbol) {
        SymbolPainter::paint(p, *m_symbol, QRectF(x, (height() - m_symbolSize) / 2, m_symbolSize, m_symbolSize),
                              DesignStyle::color(m_tint));
        x += m_symbolSize + 5;
    }
    p.setPen(DesignStyle::color(m_tint));
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    x += textWidth + 8;
    if (!m_keycap.isEmpty()) {
        p.setOpacity(p.opacity() * m_keycapOpacity);
        const qreal capHeight = std::min<qreal>(cap.height(), height() - 8);
        KeyCap::paint(p, QRectF(x, (height() - capHeight) / 2, cap.width(), capHeight), m_keycap,
                      KeyCapStyle::key(m_keycapSize));
    }
}
