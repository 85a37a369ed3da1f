/*
 * Wraps items into rows, once to measure and once to place them. sizeWithin walks the items
 * without moving them and answers heightForWidth and sizeHint; setGeometry repeats the walk with
 * real positions. Both must break rows at the same point, or the height promised to the parent
 * would not fit the rows placed.
 */
#include "settings/FlowLayout.h"

#include <QWidget>

FlowLayout::FlowLayout(int spacing, QWidget *parent) : QLayout(parent), m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // QLayout leaves the items to its subclass. Deleting a widget item does not delete its widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

void FlowLayout::insertWidget(int index, QWidget *widget)
{
    addChildWidget(widget);
    m_items.insert(std::clamp<qsizetype>(index, 0, m_items.size()), new QWidgetItem(widget));
    invalidate();
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize FlowLayout::sizeWithin(std::optional<int> widthLimit) const
{
    int x = 0, y = 0, rowHeight = 0, widest = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize ideal = item->sizeHint();
        // With a limit of 100 and a gap of 8, two items 46 wide share a row (54 + 46 = 100), while
        // two of 47 do not (55 + 47 = 102). The test on x keeps the first item of a row from
        // wrapping.
        if (x > 0 && widthLimit && x + ideal.width() > *widthLimit) {
            y += rowHeight + m_gap;
            x = 0;
            rowHeight = 0;
        }
        widest = std::max(widest, x + ideal.width());
        x += ideal.width() + m_gap;
        rowHeight = std::max(rowHeight, ideal.height());
    }
    return {widest, y + rowHeight};
}

int FlowLayout::heightForWidth(int width) const
{
    return sizeWithin(width).height();
}

QSize FlowLayout::sizeHint() const
{
    return sizeWithin(std::nullopt);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->sizeHint());
    }
    return size;
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    int x = rect.x(), y = rect.y(), rowHeight = 0;
    for (QLayoutItem *item : std::as_const(m_items)) {
        if (item->isEmpty())
            continue;
        const QSize ideal = item->sizeHint();
        // QRect::right() is x + width - 1, so the 1 gives the true edge and the same break as in
        // sizeWithin.
        if (x > rect.x() && x + ideal.width() > rect.right() + 1) {
            x = rect.x();
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        item->setGeometry(QRect(QPoint(x, y), ideal));
        x += ideal.width() + m_gap;
        rowHeight = std::max(rowHeight, ideal.height());
    }
}
