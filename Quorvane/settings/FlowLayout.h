#pragma once

#include <QLayout>
#include <QList>

#include <optional>

// Places its items in rows, left to right at their ideal size with `spacing` between
// neighbours and between rows, starting a new row when the next item would pass the
// right edge. An item wider than the row stays alone on its row and overflows.
class FlowLayout final : public QLayout
{
    Q_OBJECT

public:
    explicit FlowLayout(int spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    // The size the items take within `widthLimit` (none: one row).
    QSize sizeWithin(std::optional<int> widthLimit) const;

    // Puts `widget` before the item at `index`.
    void insertWidget(int index, QWidget *widget);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QLayoutItem *> m_items;
    int m_gap;
};
