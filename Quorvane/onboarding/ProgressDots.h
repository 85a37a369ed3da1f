#pragma once

#include <QWidget>

class QVariantAnimation;

// The row of step dots at the top of the walkthrough: the current step wide in the
// accent, the steps done narrow and faint, the steps to come narrow in the stroke
// colour. The wide dot slides to a new step in 0.15 s.
class ProgressDots final : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressDots(int current, int total, QWidget *parent = nullptr);

    int current() const { return m_current; }
    int total() const { return m_total; }
    void setCurrent(int current);

    QSize sizeHint() const override;
    // Where dot `index` (from 1) is drawn, once the slide has ended.
    QRectF dotRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void describe();

    int m_current;
    int m_total;
    qreal m_shown; // the current position while sliding
    QVariantAnimation *m_slide;
};
