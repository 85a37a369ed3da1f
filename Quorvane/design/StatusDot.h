#pragma once

#include <QWidget>

// An 8-pixel dot coloured by a state: fine, a warning or a fault.
class StatusDot final : public QWidget
{
    Q_OBJECT

public:
    enum class Level { ok, warn, bad };

    explicit StatusDot(Level level, QWidget *parent = nullptr);

    Level level() const { return m_level; }
    void setLevel(Level level);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Level m_level;
};
