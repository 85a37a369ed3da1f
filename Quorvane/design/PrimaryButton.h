#pragma once

#include "design/ButtonStyle.h"
#include "design/LabeledButton.h"

// The filled accent button: an optional leading symbol, the title in 13 px semibold
// and an optional key hint in 10 px mono at 60 %, centred on an accent rounded
// rectangle. Drawn at 80 % while pressed; a disabled one is dimmed and takes neither
// clicks nor Return.
class PrimaryButton final : public LabeledButton
{
    Q_OBJECT

public:
    explicit PrimaryButton(const QString &title, const ButtonStyle &style = ButtonStyle::window(),
                           QWidget *parent = nullptr);

    void setDisabledOpacity(qreal opacity);
    // The opacity the button is drawn at now.
    qreal drawnOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ButtonStyle m_style;
};
