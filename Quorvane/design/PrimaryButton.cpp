#include "design/PrimaryButton.h"

#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal symbolSize = 11;
constexpr qreal symbolGap = 6;

QFont keysFont()
{
    return DesignStyle::font(10, QFont::Normal, true);
}

} // namespace

PrimaryButton::PrimaryButton(const QString &title, const ButtonStyle &style, QWidget *parent)
    : QPushButton(title, parent), m_style(style)
{
    setFont(DesignStyle::font(13, QFont::DemiBold));
    setSizePolicy(style.squeezable ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The panel's buttons are reached with Tab; a click leaves the focus in the search field.
    if (style.squeezable)
        setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void PrimaryButton::setKeys(const QString &keys)
{
    if (m_keys == keys)
        return;
    m_keys = keys;
    updateGeometry();
    update();
}

void PrimaryButton::setSymbol(Symbol symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void PrimaryButton::setDisabledOpacity(qreal opacity)
{
    m_style.disabledOpacity = opacity;
    update();
}

qreal PrimaryButton::drawnOpacity() const
{
    return isEnabled() ? 1.0 : m_style.disabledOpacity;
}

qreal PrimaryButton::labelWidth(const QString &keys) const
{
    qreal width = QFontMetricsF(font()).horizontalAdvance(text());
    if (m_symbol)
        width += symbolSize + symbolGap;
    if (!keys.isEmpty())
        width += m_style.keysGap + QFontMetricsF(keysFont()).horizontalAdvance(keys);
    return width;
}

QSize PrimaryButton::sizeHintWith(const QString &keys) const
{
    return {qCeil(labelWidth(keys)) + 2 * m_style.padding, m_style.height};
}

QSize PrimaryButton::sizeHint() const
{
    return sizeHintWith(m_keys);
}

QSize PrimaryButton::minimumSizeHint() const
{
    return m_style.squeezable ? sizeHintWith({}) : sizeHint();
}

void PrimaryButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QPushButton::changeEvent(event);
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity() * (isDown() ? 0.8 : 1.0));
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(Theme::accent));
    const QRectF box(rect());
    p.drawRoundedRect(box, 7, 7);
    if (hasFocus()) {
        p.setPen(QPen(DesignStyle::color(Theme::onAccent, 0.5), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2.5, 2.5, -2.5, -2.5), 5, 5);
    }
    const QColor ink = DesignStyle::color(Theme::onAccent);
    // Centred; a button squeezed below its label keeps the label's start visible.
    qreal x = std::max<qreal>(m_style.padding, (width() - labelWidth(m_keys)) / 2);
    if (m_symbol) {
        SymbolPainter::paint(p, *m_symbol, QRectF(x, (height() - symbolSize) / 2, symbolSize, symbolSize), ink);
        x += symbolSize + symbolGap;
    }
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRectF(x, 0, std::min(textWidth + 1, width() - x), height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    if (!m_keys.isEmpty()) {
        x += textWidth + m_style.keysGap;
        p.setOpacity(p.opacity() * 0.6);
        p.setFont(keysFont());
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_keys);
    }
}
