/*
 * Paints a switch with a sliding knob and a label, and keeps its checked state, knob position and
 * spoken description in step. A click reaches moveKnob() through toggled() and slides the knob;
 * setChecked() from code reaches checkStateSet() first, which places it at once. Both paths end in
 * m_knob, a fraction from 0 to 1 from which paintEvent() derives the track colour and the knob's
 * place.
 */
#include "design/TealToggle.h"

#include "design/ButtonAccessible.h"
#include "design/DesignStyle.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

namespace {
constexpr qreal trackWidth = 36;
constexpr qreal trackHeight = 22;
constexpr qreal labelGap = 10;
} // namespace

TealToggle::TealToggle(const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_labelFont(DesignStyle::font(11, QFont::Normal, true)),
      m_animation(new QVariantAnimation(this))
{
    ButtonAccessible::attach(this, QAccessible::CheckBox);
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(120);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_knob = value.toReal();
        update();
    });
    // On setChecked() this runs after checkStateSet(), when the knob is already at its target, so
    // the slide it starts covers no distance.
    connect(this, &QAbstractButton::toggled, this, [this] {
        moveKnob(true);
        describe();
    });
    // Nothing has been toggled yet, so the first description has to be set here.
    describe();
}

void TealToggle::setLabelStyle(const QFont &font, ThemeColor color)
{
    m_labelFont = font;
    m_labelColor = color;
    // sizeHint() measures the label in m_labelFont, and a layout must be told to ask for it again.
    updateGeometry();
    update();
}

QSize TealToggle::sizeHint() const
{
    qreal width = trackWidth;
    qreal height = trackHeight;
    if (!text().isEmpty()) {
        const QFontMetricsF metrics(m_labelFont);
        width += labelGap + metrics.horizontalAdvance(text());
        height = std::max(height, metrics.height());
    }
    return {qCeil(width) + 1, qCeil(height)};
}

void TealToggle::checkStateSet()
{
    // A state set from the model (not by a click) jumps without animation.
    moveKnob(false);
    describe();
}

void TealToggle::moveKnob(bool animated)
{
    const qreal target = isChecked() ? 1 : 0;
    // Stopping keeps m_knob where the slide had got to, so a click in mid slide turns back from
    // there. In the branch below, a slide still running would overwrite the position just set.
    m_animation->stop();
    if (!animated || !isVisible()) {
        m_knob = target;
        update();
        return;
    }
    m_animation->setStartValue(m_knob);
    m_animation->setEndValue(target);
    m_animation->start();
}

void TealToggle::describe()
{
    setAccessibleDescription(isChecked() ? QCoreApplication::translate("Settings", "on")
                                         : QCoreApplication::translate("Settings", "off"));
}

void TealToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    const QRectF track(0, (height() - trackHeight) / 2, trackWidth, trackHeight);
    QColor fill = DesignStyle::color(Theme::stroke);
    if (m_knob > 0) {
        // Blends towards the accent as the knob travels.
        const QColor on = DesignStyle::color(Theme::accent);
        // Opacity is blended too: in the dark appearance it goes from 0.17 to 1, so at half travel
        // it is 0.17 + 0.83 * 0.5 = 0.585.
        fill = QColor::fromRgbF(fill.redF() + (on.redF() - fill.redF()) * m_knob,
                                fill.greenF() + (on.greenF() - fill.greenF()) * m_knob,
                                fill.blueF() + (on.blueF() - fill.blueF()) * m_knob,
                                fill.alphaF() + (on.alphaF() - fill.alphaF()) * m_knob);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, trackHeight / 2, trackHeight / 2);
    if (hasFocus()) {
        p.setPen(QPen(DesignStyle::color(Theme::accent, 0.6), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-2, -2, 2, 2), trackHeight / 2 + 2, trackHeight / 2 + 2);
        p.setPen(Qt::NoPen);
    }
    // The knob is 18 wide with a 2 px margin, which leaves 36 - 22 = 14 px of travel: its left
    // edge goes from 2 to 16 and its right edge ends at 34.
    const QRectF knob(track.left() + 2 + (trackWidth - 22) * m_knob, track.top() + 2, 18, 18);
    p.setBrush(QColor(0, 0, 0, 51));
    p.drawEllipse(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
    if (!text().isEmpty()) {
        p.setFont(m_labelFont);
        p.setPen(DesignStyle::color(m_labelColor));
        p.drawText(QRectF(trackWidth + labelGap, 0, width() - trackWidth - labelGap, height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }
}
