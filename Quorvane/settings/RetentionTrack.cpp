/*
 * Draws a row of stops and turns clicks and arrow keys into a choice among them. Positions derive
 * from the current width alone, so painting and hit testing agree at any size. User input goes
 * through chooseStop(), which stores the value, calls selectionChanged() to repaint and notify
 * assistive technology, then emits activated(). setSelection() does the same without the signal,
 * so code that sets the value hears no echo.
 */
#include "settings/RetentionTrack.h"

#include "design/DesignStyle.h"
#include "settings/RetentionTrackAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

RetentionTrack::RetentionTrack(QList<ChoiceOption> stops, QVariant selection, QWidget *parent)
    : QWidget(parent), m_stops(std::move(stops)), m_selection(std::move(selection))
{
    // segmentWidth() divides by the number of stops, and selectedIndex() falls back to stop 0, so
    // both need at least one.
    Q_ASSERT(!m_stops.isEmpty());
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    RetentionTrackAccessible::install();
}

void RetentionTrack::setSelection(const QVariant &value)
{
    if (value == m_selection)
        return;
    m_selection = value;
    selectionChanged();
}

qsizetype RetentionTrack::selectedIndex() const
{
    for (qsizetype i = 0; i < m_stops.size(); ++i) {
        if (m_stops[i].value == m_selection)
            return i;
    }
    return 0;
}

// With 5 stops in 360 pixels a segment is 72 pixels wide, so stop 0 sits at 36 and stop 2 at 180.
qreal RetentionTrack::stopCentre(qsizetype index) const
{
    return segmentWidth() * (index + 0.5);
}

void RetentionTrack::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qsizetype n = m_stops.size();
    const qsizetype s = selectedIndex();
    const qreal w = segmentWidth();
    const qreal first = stopCentre(0);

    p.fillRect(QRectF(first, 5, stopCentre(n - 1) - first, 2), DesignStyle::color(Theme::stroke));
    p.fillRect(QRectF(first, 5, stopCentre(s) - first, 2), DesignStyle::color(Theme::accent));
    for (qsizetype i = 0; i < n; ++i) {
        const bool selected = i == s;
        const qreal d = selected ? 14 : 10;
        const QRectF dot(stopCentre(i) - d / 2, 8 - d / 2, d, d);
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(DesignStyle::color(Theme::accent));
            p.drawEllipse(dot);
        } else {
            p.setPen(QPen(DesignStyle::color(i <= s ? Theme::accent : Theme::stroke), 1.5));
            p.setBrush(DesignStyle::color(Theme::surface));
            p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
        }
        p.setFont(DesignStyle::font(10.5, selected ? QFont::Bold : QFont::Normal, true));
        p.setPen(DesignStyle::color(selected ? Theme::ink : Theme::inkTertiary));
        // The box spans three segments centred on the stop, so a label wider than its own segment
        // can reach into its neighbours' instead of wrapping.
        p.drawText(QRectF(w * i - w, 24, 3 * w, 20), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   m_stops[i].label);
    }
    if (hasFocus()) {
        p.setPen(QPen(DesignStyle::color(Theme::accent, 0.5), 1));
        p.setBrush(Qt::NoBrush);
        const qreal d = 18;
        p.drawEllipse(QRectF(stopCentre(s) - d / 2, 8 - d / 2, d, d));
    }
}

// The value is stored before the signal, so a receiver already reads the new selection(). Choosing
// the selected stop again still emits activated().
void RetentionTrack::chooseStop(qsizetype index)
{
    if (index < 0 || index >= m_stops.size())
        return;
    m_selection = m_stops[index].value;
    selectionChanged();
    emit activated(m_selection);
}

void RetentionTrack::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Truncation finds the segment: x = 200 over 72 is 2.8, so stop 2. The clamp covers the edges,
    // as x = 360 would give 5.
    const auto index = qsizetype(event->position().x() / segmentWidth());
    chooseStop(std::clamp<qsizetype>(index, 0, m_stops.size() - 1));
}

void RetentionTrack::keyPressEvent(QKeyEvent *event)
{
    // Past the first or the last stop nothing changes.
    const qsizetype s = selectedIndex();
    if (event->key() == Qt::Key_Left && s > 0)
        chooseStop(s - 1);
    else if (event->key() == Qt::Key_Right && s + 1 < m_stops.size())
        chooseStop(s + 1);
    else if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)
        QWidget::keyPressEvent(event);
}

void RetentionTrack::wheelEvent(QWheelEvent *event)
{
    // An ignored event goes on to the parent, so a surrounding scroll area can still scroll.
    event->ignore();
}

void RetentionTrack::selectionChanged()
{
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, int(selectedIndex()));
        QAccessible::updateAccessibility(&event);
        // The label is also offered as the description, so a new selection changes both texts.
        QAccessibleEvent described(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
}
