#pragma once

#include <QWidget>

#include <optional>

// Time left before a protected clip is destroyed: an amber track with an arc that starts
// at the top, runs clockwise and shrinks as the time runs out, and an optional label in
// the middle. The caller redraws it as the time runs down.
class CountdownRing final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int labelPixelSize = 20;

    explicit CountdownRing(qreal size = 72, QWidget *parent = nullptr);

    void setTime(double remaining, double total);
    void setLineWidth(qreal lineWidth);
    void setLabel(const std::optional<QString> &label);

    double remaining() const { return m_remaining; }
    double total() const { return m_total; }
    std::optional<QString> label() const { return m_label; }
    // remaining / max(total, 1), within 0 ... 1.
    double fraction() const { return fraction(m_remaining, m_total); }
    static double fraction(double remaining, double total);
    // The whole seconds announced: remaining rounded up, never below 0.
    static qint64 announcedSeconds(double remaining);

    // The label's font: the full size, or smaller when the label would not fit inside
    // the ring.
    QFont labelFont(const QString &label) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateAccessibleValue();

    qreal m_size;
    qreal m_lineWidth = 4;
    double m_remaining = 0;
    double m_total = 1;
    std::optional<QString> m_label;
};
