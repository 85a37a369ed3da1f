#pragma once

#include <QWidget>

// A vertical hairline, 1 px wide, as tall as its container offers.
class VLine final : public QWidget
{
    Q_OBJECT

public:
    explicit VLine(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
