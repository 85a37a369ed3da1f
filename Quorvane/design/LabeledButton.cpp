/*
 * Measures and draws the row of symbol, title and key hint, leaving the frame and the drawing of
 * the hint to subclasses. labelWidth feeds both the size hints and the centring in paintLabel, and
 * it asks the virtual keysWidth, so a subclass that draws its hint differently must override that.
 */
#include "design/LabeledButton.h"

#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal symbolSize = 11;

} // namespace

LabeledButton::LabeledButton(const QString &title, const Layout &layout, QWidget *parent)
    : QPushButton(title, parent), m_layout(layout)
{
    setSizePolicy(layout.squeezable ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The panel's buttons are reached with Tab; a click leaves the focus in the search field.
    if (layout.squeezable)
        setFocusPolicy(Qt::TabFocus);
}

void LabeledButton::setKeys(const QString &keys)
{
    if (m_keys == keys)
        return;
    m_keys = keys;
    updateGeometry();
    update();
}

void LabeledButton::setSymbol(Symbol symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

QFont LabeledButton::keysFont()
{
    return DesignStyle::font(10, QFont::Normal, true);
}

qreal LabeledButton::keysWidth(const QString &keys) const
{
    return QFontMetricsF(keysFont()).horizontalAdvance(keys);
}

qreal LabeledButton::labelWidth(const QString &keys) const
{
    qreal width = QFontMetricsF(font()).horizontalAdvance(text());
    if (m_symbol)
        width += symbolSize + m_layout.symbolGap;
    if (!keys.isEmpty())
        width += m_layout.keysGap + keysWidth(keys);
    return width;
}

QSize LabeledButton::sizeHintWith(const QString &keys) const
{
    // The padding counts on both sides: a 60.3 px label with 12 px padding gives 61 + 24 = 85.
    return {qCeil(labelWidth(keys)) + 2 * m_layout.padding, m_layout.height};
}

QSize LabeledButton::sizeHint() const
{
    return sizeHintWith(m_keys);
}

QSize LabeledButton::minimumSizeHint() const
{
    return m_layout.squeezable ? sizeHintWith({}) : sizeHint();
}

// With 12 px padding and a 60 px label, a 100 px button starts at 20; a 70 px one would centre at
// 5 and starts at 12 instead.
qreal LabeledButton::paintLabel(QPainter &painter, const QColor &ink) const
{
    // Centred; a button squeezed below its label keeps the label's start visible.
    qreal x = std::max<qreal>(m_layout.padding, (width() - labelWidth(m_keys)) / 2);
    if (m_symbol) {
        SymbolPainter::paint(painter, *m_symbol, QRectF(x, (height() - symbolSize) / 2, symbolSize, symbolSize), ink);
        x += symbolSize + m_layout.symbolGap;
    }
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    painter.setPen(ink);
    painter.setFont(font());
    // The extra pixel leaves room for rounding; width() - x stops the title at the button's edge.
    painter.drawText(QRectF(x, 0, std::min(textWidth + 1, width() - x), height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    // The gap is added even without a hint, so callers check keys() before drawing there.
    return x + textWidth + m_layout.keysGap;
}
