/*
 * Draws the share that remains as an amber arc over a faint full circle; setRemaining stores the
 * value and asks for a repaint, which takes the share from fraction.
 */
#include "onboarding/DemoCountdownRing.h"

#include "settings/SettingsStyle.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

DemoCountdownRing::DemoCountdownRing(qreal total, int size, qreal lineWidth, QWidget *parent)
    : QWidget(parent), m_total(total), m_lineWidth(lineWidth)
{
    setFixedSize(size, size);
}

void DemoCountdownRing::setRemaining(qreal remaining)
{
    // qFuzzyCompare does not work against 0, so both sides are shifted by 1.
    if (qFuzzyCompare(m_remaining + 1, remaining + 1))
        return;
    m_remaining = remaining;
    update();
}

qreal DemoCountdownRing::fraction() const
{
    const qreal share = m_total < 1 ? m_remaining : m_remaining / m_total;
    return std::clamp(share, 0.0, 1.0);
}

void DemoCountdownRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal inset = m_lineWidth / 2;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setPen(QPen(SettingsStyle::color(Theme::amber, 0.22), m_lineWidth));
    p.drawEllipse(circle);
    if (const qreal share = fraction(); share > 0) {
        p.setPen(QPen(SettingsStyle::color(Theme::amber), m_lineWidth, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree: 90 * 16 is the top, and a negative span runs
        // clockwise. A share of 0.25 gives -1440, a quarter turn.
        p.drawArc(circle, 90 * 16, -qRound(share * 360 * 16));
    }
}
