#pragma once

#include "design/LabeledButton.h"
#include "design/OutlineButtonStyle.h"

// The outlined button: an optional leading symbol, the title in 13 px medium and an
// optional key hint, centred inside a 1 px rounded outline. How it looks pressed,
// focused and disabled, and how the hint is drawn, come from its style. With a menu
// (QPushButton::setMenu) it opens the menu and shows no indicator.
class OutlineButton final : public LabeledButton
{
    Q_OBJECT

public:
    explicit OutlineButton(const QString &title, const OutlineButtonStyle &style = OutlineButtonStyle::window(),
                           QWidget *parent = nullptr);

    const OutlineButtonStyle &style() const { return m_style; }
    // The opacity the button is drawn at now.
    qreal drawnOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    qreal keysWidth(const QString &keys) const override;

private:
    OutlineButtonStyle m_style;
};
