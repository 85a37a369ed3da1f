#pragma once

#include <QWidget>

// A one-pixel rule in the hairline colour, as wide as its layout gives it.
class Hairline final : public QWidget
{
    Q_OBJECT

public:
    explicit Hairline(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
