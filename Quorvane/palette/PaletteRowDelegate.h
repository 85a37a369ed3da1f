#pragma once

#include <QStyledItemDelegate>

// Paints one palette row: the symbol, the title and, on the highlighted row, a rounded
// fill and the Return glyph.
class PaletteRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 27;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
