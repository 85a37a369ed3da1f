#pragma once

#include <QWidget>

// A horizontal rule, 1 px high, as wide as offered: the stroke colour when strong,
// else a hairline. Decoration only.
class HLine final : public QWidget
{
    Q_OBJECT

public:
    explicit HLine(bool strong = false, QWidget *parent = nullptr);

    bool strong() const { return m_strong; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_strong = false;
};
