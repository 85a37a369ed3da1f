#pragma once

#include <QAbstractButton>

// The locked screen's filled button: a key symbol, "Unlock with password" and the
// Return key, on the accent, 28 high.
class UnlockButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit UnlockButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
