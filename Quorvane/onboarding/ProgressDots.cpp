/*
 * Draws a centred row of dots whose widths come from m_shown, a fractional position that trails
 * m_current while the animation runs. setCurrent() changes m_current at once, so colours and the
 * accessible name jump to the new step while the widths slide after it. Each animation value
 * updates m_shown and asks for a repaint.
 */
#include "onboarding/ProgressDots.h"

#include "design/DesignStyle.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr qreal dotHeight = 6;
constexpr qreal narrow = 6;
constexpr qreal wide = 20;
constexpr qreal gap = 6;

} // namespace

// At least one dot is kept, whatever total is given. m_shown starts on the current step, so the
// first paint shows no slide.
ProgressDots::ProgressDots(int current, int total, QWidget *parent)
    : QWidget(parent), m_current(current), m_total(std::max(1, total)), m_shown(current),
      m_slide(new QVariantAnimation(this))
{
    m_slide->setDuration(150);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toReal();
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    describe();
}

void ProgressDots::setCurrent(int current)
{
    if (current == m_current)
        return;
    m_slide->stop();
    // Starting from the shown position keeps a change in mid-slide smooth: from 2.6 on the way to
    // 3, a move to 4 runs on from 2.6.
    m_slide->setStartValue(m_shown);
    m_slide->setEndValue(qreal(current));
    m_current = current;
    describe();
    m_slide->start();
}

void ProgressDots::describe()
{
    setAccessibleName(tr("Step %1 of %2").arg(m_current).arg(m_total));
}

QSize ProgressDots::sizeHint() const
{
    // One wide dot and the rest narrow: five dots need 20 + 4 * (6 + 6) = 68.
    return QSize(int(wide + (m_total - 1) * (narrow + gap)), int(dotHeight));
}

QRectF ProgressDots::dotRect(int index) const
{
    // A dot's width follows its distance from the shown position, so the wide one slides.
    const QSizeF area = sizeHint();
    qreal x = (width() - area.width()) / 2;
    QRectF found;
    for (int i = 1; i <= m_total; ++i) {
        // At 2.5, dots 2 and 3 each weigh 0.5 and are 6 + 14 * 0.5 = 13 wide, the others 6. The
        // two widths add up to 26 as at rest, so the row keeps its length between the first and
        // last dot.
        const qreal weight = std::clamp(1.0 - std::abs(i - m_shown), 0.0, 1.0);
        const qreal w = narrow + (wide - narrow) * weight;
        if (i == index)
            found = QRectF(x, (height() - dotHeight) / 2, w, dotHeight);
        x += w + gap;
    }
    // Empty for an index outside 1 to m_total.
    return found;
}

void ProgressDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= m_total; ++i) {
        if (i == m_current)
            p.setBrush(DesignStyle::color(Theme::accent));
        else if (i < m_current)
            p.setBrush(DesignStyle::color(Theme::accent, 0.4));
        else
            p.setBrush(DesignStyle::color(Theme::stroke));
        p.drawRoundedRect(dotRect(i), dotHeight / 2, dotHeight / 2);
    }
}
