#include "design/OutlineButton.h"

#include "design/DesignStyle.h"
#include "design/KeyCap.h"
#include "design/SymbolPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal symbolSize = 11;
constexpr qreal symbolGap = 5;

QFont keysFont()
{
    return DesignStyle::font(10, QFont::Normal, true);
}

} // namespace

OutlineButton::OutlineButton(const QString &title, const OutlineButtonStyle &style, QWidget *parent)
    : QPushButton(title, parent), m_style(style)
{
    setFont(DesignStyle::font(13, QFont::Medium));
    setSizePolicy(style.squeezable ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The panel's buttons are reached with Tab; a click leaves the focus in the search field.
    if (style.squeezable) {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }
}

void OutlineButton::setKeys(const QString &keys)
{
    if (m_keys == keys)
        return;
    m_keys = keys;
    updateGeometry();
    update();
}

void OutlineButton::setSymbol(Symbol symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

qreal OutlineButton::drawnOpacity() const
{
    return !isEnabled() ? m_style.disabledOpacity : isDown() ? m_style.pressedOpacity : 1.0;
}

qreal OutlineButton::keysWidth(const QString &keys) const
{
    if (keys.isEmpty())
        return 0;
    if (m_style.keyCap)
        return KeyCap::sizeFor(keys, *m_style.keyCap).width();
    return QFontMetricsF(keysFont()).horizontalAdvance(keys);
}

qreal OutlineButton::labelWidth(const QString &keys) const
{
    qreal width = QFontMetricsF(font()).horizontalAdvance(text());
    if (m_symbol)
        width += symbolSize + symbolGap;
    if (!keys.isEmpty())
        width += m_style.keysGap + keysWidth(keys);
    return width;
}

QSize OutlineButton::sizeHintWith(const QString &keys) const
{
    return {qCeil(labelWidth(keys)) + 2 * m_style.padding, m_style.height};
}

QSize OutlineButton::sizeHint() const
{
    return sizeHintWith(m_keys);
}

QSize OutlineButton::minimumSizeHint() const
{
    return m_style.squeezable ? sizeHintWith({}) : sizeHint();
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

    const QColor tint = DesignStyle::color(m_style.tint);
    // Centred; a button squeezed below its label keeps the label's start visible.
    qreal x = std::max<qreal>(m_style.padding, (width() - labelWidth(m_keys)) / 2);
    if (m_symbol) {
        SymbolPainter::paint(p, *m_symbol, QRectF(x, (height() - symbolSize) / 2, symbolSize, symbolSize), tint);
        x += symbolSize + symbolGap;
    }
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    p.setPen(tint);
    p.setFont(font());
    p.drawText(QRectF(x, 0, std::min(textWidth + 1, width() - x), height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    if (m_keys.isEmpty())
        return;
    x += textWidth + m_style.keysGap;
    if (m_style.keyCap) {
        p.setOpacity(p.opacity() * m_style.keyCapOpacity);
        const QSize cap = KeyCap::sizeFor(m_keys, *m_style.keyCap);
        const qreal capHeight = std::min<qreal>(cap.height(), height() - 8);
        KeyCap::paint(p, QRectF(x, (height() - capHeight) / 2, cap.width(), capHeight), m_keys, *m_style.keyCap);
    } else {
        p.setPen(DesignStyle::color(Theme::inkTertiary));
        p.setFont(keysFont());
        p.drawText(QRectF(x, 0, keysWidth(m_keys) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   m_keys);
    }
}
