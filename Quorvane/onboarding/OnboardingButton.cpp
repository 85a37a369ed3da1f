/*
 * Paints a push button entirely by hand: fill, focus ring, then symbol, text and hint from left to
 * right. contentWidth measures that row both for sizeHint and for centring it in paintEvent, so
 * the two must use the same sizes, gaps and fonts. Setters that change the row's width also ask
 * for a new layout.
 */
#include "onboarding/OnboardingButton.h"

#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

constexpr qreal symbolSize = 11;
constexpr qreal symbolGap = 6;
constexpr qreal hintGap = 8;

QFont hintFont()
{
    return DesignStyle::font(10, QFont::Normal, true);
}

} // namespace

OnboardingButton::OnboardingButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setFont(DesignStyle::font(13, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void OnboardingButton::setSymbol(Symbol symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void OnboardingButton::setHint(const QString &hint)
{
    m_hint = hint;
    updateGeometry();
    update();
}

// Only a repaint is needed, as opacity does not change the size.
void OnboardingButton::setDisabledOpacity(qreal opacity)
{
    m_disabledOpacity = opacity;
    update();
}

qreal OnboardingButton::drawnOpacity() const
{
    return isEnabled() ? 1.0 : m_disabledOpacity;
}

qreal OnboardingButton::contentWidth() const
{
    qreal width = QFontMetricsF(font()).horizontalAdvance(text());
    if (m_symbol)
        width += symbolSize + symbolGap;
    if (!m_hint.isEmpty())
        width += hintGap + QFontMetricsF(hintFont()).horizontalAdvance(m_hint);
    return width;
}

QSize OnboardingButton::sizeHint() const
{
    // Adds 14 pixels on each side: content 60.3 wide gives 61 + 28 = 89.
    return {qCeil(contentWidth()) + 28, 28};
}

void OnboardingButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QPushButton::changeEvent(event);
}

void OnboardingButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity() * (isDown() ? 0.8 : 1.0));
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(Theme::accent));
    p.drawRoundedRect(QRectF(rect()), 7, 7);
    if (hasFocus()) {
        p.setPen(QPen(DesignStyle::color(Theme::onAccent, 0.5), 1));
        p.setBrush(Qt::NoBrush);
        // Inset by 2.5, the 1-pixel ring covers the third pixel from the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 5, 5);
    }
    const QColor ink = DesignStyle::color(Theme::onAccent);
    qreal x = (width() - contentWidth()) / 2;
    if (m_symbol) {
        SymbolPainter::paint(p, *m_symbol, QRectF(x, (height() - symbolSize) / 2, symbolSize, symbolSize), ink);
        x += symbolSize + symbolGap;
    }
    const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
    p.setPen(ink);
    p.setFont(font());
    // The extra pixel leaves room for rounding; x moves on by the measured width alone, in step
    // with contentWidth.
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    x += textWidth;
    if (!m_hint.isEmpty()) {
        x += hintGap;
        // Multiplies the opacity already set: on a pressed button the hint is drawn at 0.8 × 0.6 =
        // 0.48.
        p.setOpacity(p.opacity() * 0.6);
        p.setFont(hintFont());
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_hint);
    }
}
