/*
 * Draws a short text on a rounded, tinted box with a thin border. The tone picks the text and fill
 * colours, and paintEvent() hands the widget's own rectangle to paint(), which works on any
 * painter and box. sizeFor() measures with the same font that paint() uses, so a box of that size
 * fits its text.
 */
#include "design/TagChip.h"

#include "design/DesignStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

TagChip::TagChip(const QString &text, Tone tone, QWidget *parent) : QWidget(parent), m_text(text), m_tone(tone)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QFont TagChip::textFont()
{
    return DesignStyle::font(10.5, QFont::Normal, true);
}

QSize TagChip::sizeFor(const QString &text)
{
    const QFontMetricsF metrics(textFont());
    // Adds 7 pixels left and right and 3 above and below; an advance of 30.2 gives a width of 45.
    return {qCeil(metrics.horizontalAdvance(text)) + 14, qCeil(metrics.height()) + 6};
}

QSize TagChip::sizeHint() const
{
    return sizeFor(m_text);
}

QColor TagChip::textColor(Tone tone)
{
    switch (tone) {
    case Tone::neutral: return DesignStyle::color(Theme::inkSecondary);
    case Tone::teal: return DesignStyle::color(Theme::accent);
    case Tone::amber: return DesignStyle::color(Theme::amber);
    case Tone::danger: return DesignStyle::color(Theme::danger);
    }
    return {};
}

QColor TagChip::fillColor(Tone tone)
{
    switch (tone) {
    case Tone::neutral: return DesignStyle::color(Theme::fillSoft);
    case Tone::teal: return DesignStyle::color(Theme::accentTint);
    case Tone::amber: return DesignStyle::color(Theme::amberTint);
    case Tone::danger: return DesignStyle::color(Theme::danger, 0.14);
    }
    return {};
}

void TagChip::paint(QPainter &p, const QRectF &box, const QString &text, Tone tone)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor(tone));
    p.drawRoundedRect(box, 4, 4);
    p.setPen(QPen(DesignStyle::color(Theme::hairline), 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel inwards, the one-pixel border lies wholly inside the box, and its radius
    // shrinks from 4 to 3.5 to match.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    p.setPen(textColor(tone));
    p.setFont(textFont());
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

void TagChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_text, m_tone);
}
