#pragma once

#include "design/Theme.h"
#include "design/ThemeColor.h"

#include <QAbstractButton>

// A borderless text action: the title in 13 px medium in the tint colour, 6 px either
// side, 30 px high; the whole padded rectangle takes clicks.
class TextButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TextButton(const QString &title, const ThemeColor &tint = Theme::inkSecondary, QWidget *parent = nullptr);

    ThemeColor tint() const { return m_tint; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor m_tint;
};
