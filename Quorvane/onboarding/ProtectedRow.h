#pragma once

#include <QDateTime>
#include <QWidget>

class ClockTimer;
class Clock;
class CountdownRing;
class ThemedLabel;

// The caught sample key, masked, with the time left until it is destroyed. Redraws its
// countdown four times a second from the clock while it is shown.
class ProtectedRow final : public QWidget
{
    Q_OBJECT

public:
    ProtectedRow(const QString &prefix, const QString &suffix, const QString &ruleName, const QDateTime &deadline,
                 qreal total, const Clock &clock, QWidget *parent = nullptr);

    // Seconds left at the last redraw, 0 at or after the deadline.
    qreal remaining() const { return m_remaining; }
    QString countdownText() const;
    CountdownRing *ring() const { return m_ring; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();

    QDateTime m_deadline;
    const Clock &m_clock;
    ClockTimer *m_timeline;
    CountdownRing *m_ring;
    ThemedLabel *m_time;
    qreal m_remaining = 0;
};
