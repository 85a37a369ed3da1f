/*
 * Draws a clickable title without a frame, taking the tint and the font afresh at each paint; the
 * hint and the painting share titleFont(), so the measured width fits the drawn text.
 */
#include "design/TextButton.h"

#include "design/DesignStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

QFont titleFont()
{
    return DesignStyle::font(13, QFont::Medium);
}

} // namespace

TextButton::TextButton(const QString &title, const ThemeColor &tint, QWidget *parent)
    : QAbstractButton(parent), m_tint(tint)
{
    setText(title);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextButton::sizeHint() const
{
    return {qCeil(QFontMetricsF(titleFont()).horizontalAdvance(text())) + 12, 30};
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled wins over pressed, and the opacity also dims the focus ring drawn next.
    p.setOpacity(!isEnabled() ? 0.5 : isDown() ? 0.6 : 1.0);
    if (hasFocus()) {
        p.setPen(QPen(DesignStyle::color(Theme::stroke), 1));
        // The half pixel insets centre the 1 px pen on whole pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 3.5, -0.5, -3.5), 5, 5);
    }
    p.setFont(titleFont());
    p.setPen(DesignStyle::color(m_tint));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
