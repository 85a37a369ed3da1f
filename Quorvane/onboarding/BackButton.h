#pragma once

#include <QPushButton>

// The bottom bar's plain "Back" button: a left chevron and the word, no bezel.
class BackButton final : public QPushButton
{
    Q_OBJECT

public:
    explicit BackButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
