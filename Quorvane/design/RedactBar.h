#pragma once

#include <QWidget>

#include <optional>

class QPainter;

// Stands where secret text is hidden: a solid rounded bar `height` high and `width`
// wide, or as wide as its layout gives it without a width. Hidden from accessibility,
// so a screen reader says nothing of the hidden text.
class RedactBar final : public QWidget
{
    Q_OBJECT

public:
    RedactBar(std::optional<qreal> width, qreal height, qreal radius, QWidget *parent = nullptr);

    qreal radius() const { return m_radius; }
    QSize sizeHint() const override;

    static void paint(QPainter &painter, const QRectF &box, qreal radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<qreal> m_width;
    qreal m_height;
    qreal m_radius;
};
