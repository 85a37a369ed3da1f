/*
 * Draws the remaining share of a countdown and keeps its spoken value in step. setTime() stores
 * both times, refreshes the accessible description and schedules a repaint; paintEvent() then
 * derives the arc from the stored pair through fraction(). There is no timer here, so the ring
 * stands still until setTime() is called again.
 */
#include "design/CountdownRing.h"

#include "design/DesignStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include <cmath>

CountdownRing::CountdownRing(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(qCeil(size), qCeil(size));
    setAccessibleName(tr("Destruction countdown"));
    updateAccessibleValue();
}

double CountdownRing::fraction(double remaining, double total)
{
    // The divisor is at least 1, so a total of 0 cannot divide by zero: 30 of 120 gives 0.25, and
    // 0.5 of 0 gives 0.5. An infinite result counts as full, while NaN fails the comparison and
    // counts as empty.
    const double f = remaining / std::max(total, 1.0);
    if (!std::isfinite(f))
        return f > 0 ? 1.0 : 0.0;
    return std::clamp(f, 0.0, 1.0);
}

qint64 CountdownRing::announcedSeconds(double remaining)
{
    if (!std::isfinite(remaining) || remaining <= 0)
        return 0;
    // Rounded up so that 0.2 seconds is still announced as 1, and 0 is heard only when the time is
    // up. Values that are not finite were turned away above, as they cannot be cast to an integer.
    return static_cast<qint64>(std::ceil(remaining));
}

void CountdownRing::setTime(double remaining, double total)
{
    if (m_remaining == remaining && m_total == total)
        return;
    m_remaining = remaining;
    m_total = total;
    updateAccessibleValue();
    update();
}

void CountdownRing::setLineWidth(qreal lineWidth)
{
    m_lineWidth = lineWidth;
    update();
}

void CountdownRing::setLabel(const std::optional<QString> &label)
{
    if (m_label == label)
        return;
    m_label = label;
    update();
}

void CountdownRing::updateAccessibleValue()
{
    // A widget has no accessible value of its own; the description carries it.
    setAccessibleDescription(tr("%n seconds", nullptr, static_cast<int>(announcedSeconds(m_remaining))));
}

QSize CountdownRing::sizeHint() const
{
    return {qCeil(m_size), qCeil(m_size)};
}

QFont CountdownRing::labelFont(const QString &label) const
{
    // An hour or more ("1:00:00") is wider than the ring's inside at the full size.
    const qreal inside = m_size - 2 * m_lineWidth;
    int pixels = labelPixelSize;
    QFont font = DesignStyle::font(pixels, QFont::Medium, true);
    if (QFontMetricsF(font).horizontalAdvance(label) <= inside)
        return font;
    // A smaller label keeps clear of the ring.
    while (pixels > 1 && QFontMetricsF(font).horizontalAdvance(label) > inside - 2 * m_lineWidth)
        font = DesignStyle::font(--pixels, QFont::Medium, true);
    return font;
}

void CountdownRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen straddles its path, so half the line width is taken off each side; otherwise the
    // stroke's outer half would be cut off at the widget's edge.
    const qreal inset = m_lineWidth / 2;
    const QRectF circle = QRectF(0, 0, m_size, m_size).adjusted(inset, inset, -inset, -inset);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(DesignStyle::color(Theme::amber, 0.22), m_lineWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(circle);

    const double f = fraction();
    // At zero no arc is drawn, as its round caps could leave a dot on the track. A quarter left
    // gives a span of -1440, 90 degrees clockwise.
    if (f > 0) {
        p.setPen(QPen(DesignStyle::color(Theme::amber), m_lineWidth, Qt::SolidLine, Qt::RoundCap));
        // From the top, clockwise: Qt's angles run counter-clockwise in 1/16 degrees.
        p.drawArc(circle, 90 * 16, -qRound(f * 360 * 16));
    }

    if (m_label) {
        p.setFont(labelFont(*m_label));
        p.setPen(DesignStyle::color(Theme::amber));
        p.drawText(QRectF(0, 0, m_size, m_size), Qt::AlignCenter | Qt::TextSingleLine, *m_label);
    }
}
