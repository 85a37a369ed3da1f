#pragma once

#include <QWidget>

// The demo's countdown ring: a faint amber circle with an amber arc from the top whose
// length is the share of time left.
class DemoCountdownRing final : public QWidget
{
    Q_OBJECT

public:
    DemoCountdownRing(qreal total, int size, qreal lineWidth, QWidget *parent = nullptr);

    void setRemaining(qreal remaining);
    // The drawn share of the circle, 0 to 1.
    qreal fraction() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_remaining = 0;
    qreal m_total;
    qreal m_lineWidth;
};
