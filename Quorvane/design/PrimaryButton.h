#pragma once

#include "design/ButtonStyle.h"
#include "design/Symbol.h"

#include <QPushButton>

#include <optional>

// The filled accent button: an optional leading symbol, the title in 13 px semibold
// and an optional key hint in 10 px mono at 60 %, centred on an accent rounded
// rectangle. Drawn at 80 % while pressed; a disabled one is dimmed and takes neither
// clicks nor Return.
class PrimaryButton final : public QPushButton
{
    Q_OBJECT

public:
    explicit PrimaryButton(const QString &title, const ButtonStyle &style = ButtonStyle::window(),
                           QWidget *parent = nullptr);

    // Drawn after the title, such as "Ctrl+↵"; empty for none.
    QString keys() const { return m_keys; }
    void setKeys(const QString &keys);
    std::optional<Symbol> symbol() const { return m_symbol; }
    void setSymbol(Symbol symbol);
    void setDisabledOpacity(qreal opacity);
    // The opacity the button is drawn at now.
    qreal drawnOpacity() const;

    QSize sizeHint() const override;
    // A squeezable button gives up its key hint first.
    QSize minimumSizeHint() const override;
    // The size with `keys` as the hint, whatever the current one.
    QSize sizeHintWith(const QString &keys) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    qreal labelWidth(const QString &keys) const;

    ButtonStyle m_style;
    QString m_keys;
    std::optional<Symbol> m_symbol;
};
