#pragma once

#include <QWidget>

// A step number in a thin circle, 16 pixels square, that opens a demo card.
class NumberBadge final : public QWidget
{
    Q_OBJECT

public:
    explicit NumberBadge(const QString &number, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_number;
};
