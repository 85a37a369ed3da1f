/*
 * Lays out, paints and operates a row of segments of which the selected value marks the chosen
 * one. Mouse, arrow keys and the accessibility tree all go through choose, which selects and then
 * emits activated; setSelection goes through select alone and so stays silent. Painting and hit
 * testing both take their boxes from segmentRect, so a click lands on the segment that is drawn
 * there. Label widths are cached until the font changes, and the padding between them shrinks when
 * the control gets less than its natural width.
 */
#include "settings/LedgerSegmented.h"

#include "design/DesignStyle.h"
#include "settings/LedgerSegmentedAccessible.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

namespace {
constexpr qreal outerPadding = 2;
constexpr qreal segmentHeight = 22;
constexpr qreal labelPadding = 11;
// The desktop's fonts can be wider than the ones the layout was drawn for: in a
// narrower place the labels' padding gives way down to this.
constexpr qreal tightLabelPadding = 5;
} // namespace

LedgerSegmented::LedgerSegmented(QList<ChoiceOption> options, QVariant selection, qreal fontSize,
                                 std::optional<int> segmentWidth, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_selection(std::move(selection)), m_fontSize(fontSize),
      m_segmentWidth(segmentWidth)
{
    // Before anything makes Qt answer for the control as a plain widget.
    LedgerSegmentedAccessible::install();
    // The size hint is the upper limit of the width: a layout may squeeze the control down to
    // minimumSizeHint but not stretch it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    describeSelection();
}

void LedgerSegmented::setSelection(const QVariant &value)
{
    if (value != m_selection)
        select(value);
}

void LedgerSegmented::select(const QVariant &value)
{
    // Taken before m_selection changes, as the old index can't be found afterwards. Screen readers
    // are told last, when a query already gets the new selection.
    const qsizetype old = selectedIndex();
    m_selection = value;
    describeSelection();
    update();
    if (old != selectedIndex())
        LedgerSegmentedAccessible::selectionChanged(this, old, selectedIndex());
}

qreal LedgerSegmented::labelWidth(qsizetype index) const
{
    if (m_labelWidths.isEmpty()) {
        // Measured in the semibold face so that selecting a segment never moves the others.
        const QFontMetricsF metrics(DesignStyle::font(m_fontSize, QFont::DemiBold));
        for (const ChoiceOption &option : m_options)
            m_labelWidths.append(qCeil(metrics.horizontalAdvance(option.label)));
    }
    return m_labelWidths[index];
}

qreal LedgerSegmented::widthWith(qreal padding) const
{
    qreal width = 2 * outerPadding;
    for (qsizetype i = 0; i < m_options.size(); ++i)
        width += m_segmentWidth ? *m_segmentWidth : labelWidth(i) + 2 * padding;
    return width;
}

qreal LedgerSegmented::padding() const
{
    // The test for no options also keeps the division below from dividing by zero.
    if (m_options.isEmpty() || width() >= widthWith(labelPadding))
        return labelPadding;
    const qreal labels = widthWith(0) - 2 * outerPadding;
    // Shares the room left beside the labels among both sides of each segment. Labels of 40, 50
    // and 60 need 4 + 150 + 66 = 220 at full padding; at a width of 190 the spare is (190 - 4 -
    // 150) / 6 = 6. At 170 it would be about 2.7, and the clamp holds it at 5.
    const qreal spare = (width() - 2 * outerPadding - labels) / (2 * m_options.size());
    return std::clamp(spare, tightLabelPadding, labelPadding);
}

qreal LedgerSegmented::segmentWidthAt(qsizetype index) const
{
    // A fixed width overrides label and padding alike, so such a control doesn't shrink its
    // segments.
    if (m_segmentWidth)
        return *m_segmentWidth;
    return labelWidth(index) + 2 * padding();
}

QRectF LedgerSegmented::segmentRect(qsizetype index) const
{
    qreal x = outerPadding;
    for (qsizetype i = 0; i < index; ++i)
        x += segmentWidthAt(i);
    return {x, outerPadding, segmentWidthAt(index), segmentHeight};
}

QSize LedgerSegmented::sizeHint() const
{
    return {qCeil(widthWith(labelPadding)), qCeil(segmentHeight + 2 * outerPadding)};
}

QSize LedgerSegmented::minimumSizeHint() const
{
    return {qCeil(widthWith(tightLabelPadding)), qCeil(segmentHeight + 2 * outerPadding)};
}

qsizetype LedgerSegmented::selectedIndex() const
{
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        if (m_options[i].value == m_selection)
            return i;
    }
    // The value matches no option; choose, keyPressEvent and the accessibility code each handle
    // this -1.
    return -1;
}

void LedgerSegmented::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(DesignStyle::color(hasFocus() ? Theme::accent : Theme::hairline), 1));
    p.setBrush(DesignStyle::color(Theme::fillSoft));
    p.drawRoundedRect(outer, 7, 7);
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        const QRectF box = segmentRect(i);
        // Compared by value, so options with equal values are all drawn selected, while
        // selectedIndex answers the first of them.
        const bool selected = m_options[i].value == m_selection;
        if (selected) {
            p.setPen(QPen(DesignStyle::color(Theme::stroke), 1));
            p.setBrush(DesignStyle::color(Theme::segmentedFillProvider));
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        }
        p.setFont(DesignStyle::font(m_fontSize, selected ? QFont::DemiBold : QFont::Normal));
        p.setPen(DesignStyle::color(selected ? Theme::ink : Theme::inkSecondary));
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, m_options[i].label);
    }
}

void LedgerSegmented::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        // The cached widths belong to the old font. Clearing them makes the next labelWidth
        // measure again, and updateGeometry makes the layout ask for the new size hints.
        m_labelWidths.clear();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void LedgerSegmented::choose(qsizetype index)
{
    // Turns away indexes outside the list, such as the 0 that an arrow key passes when there are
    // no options.
    if (index < 0 || index >= m_options.size())
        return;
    const QVariant value = m_options[index].value;
    select(value);
    // Emitted even when the option was already selected, so receivers must cope with a repeated
    // value.
    emit activated(value);
}

void LedgerSegmented::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        if (segmentRect(i).contains(event->position())) {
            choose(i);
            return;
        }
    }
}

void LedgerSegmented::keyPressEvent(QKeyEvent *event)
{
    const qsizetype current = selectedIndex();
    if (event->key() == Qt::Key_Left) {
        // With nothing selected either arrow picks the first segment. At an end the index stays
        // put: Left on segment 0 chooses 0 again.
        choose(current < 0 ? 0 : std::max<qsizetype>(0, current - 1));
    } else if (event->key() == Qt::Key_Right) {
        choose(current < 0 ? 0 : std::min<qsizetype>(m_options.size() - 1, current + 1));
    } else {
        QWidget::keyPressEvent(event);
    }
}

void LedgerSegmented::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // After the focus event Qt sends for the control as a whole, so the chosen option is
    // what a screen reader says.
    QMetaObject::invokeMethod(
        this, [this] {
            if (hasFocus())
                LedgerSegmentedAccessible::focusEntered(this);
        },
        Qt::QueuedConnection);
}

void LedgerSegmented::wheelEvent(QWheelEvent *event)
{
    // Left to the scrolling page.
    event->ignore();
}

void LedgerSegmented::describeSelection()
{
    const qsizetype index = selectedIndex();
    // Gives the control as a whole the chosen label as its description, or an empty one when
    // nothing is selected.
    setAccessibleDescription(index >= 0 ? m_options[index].label : QString());
}
