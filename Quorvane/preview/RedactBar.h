#pragma once

#include <QWidget>

class QPainter;

// Stands where secret text is hidden: a solid rounded bar of exactly width x height.
// Hidden from accessibility, so a screen reader says nothing of the hidden text.
class RedactBar final : public QWidget
{
    Q_OBJECT

public:
    RedactBar(qreal width, qreal height, qreal radius, QWidget *parent = nullptr);

    qreal radius() const { return m_radius; }
    QSize sizeHint() const override;

    static void paint(QPainter &painter, const QRectF &box, qreal radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF m_size;
    qreal m_radius;
};
