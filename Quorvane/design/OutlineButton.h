#pragma once

#include "design/OutlineButtonStyle.h"
#include "design/Symbol.h"

#include <QPushButton>

#include <optional>

// The outlined button: an optional leading symbol, the title in 13 px medium and an
// optional key hint, centred inside a 1 px rounded outline. How it looks pressed,
// focused and disabled, and how the hint is drawn, come from its style. With a menu
// (QPushButton::setMenu) it opens the menu and shows no indicator.
class OutlineButton final : public QPushButton
{
    Q_OBJECT

public:
    explicit OutlineButton(const QString &title, const OutlineButtonStyle &style = OutlineButtonStyle::window(),
                           QWidget *parent = nullptr);

    const OutlineButtonStyle &style() const { return m_style; }
    // Drawn after the title, such as "Ctrl+K"; empty for none.
    QString keys() const { return m_keys; }
    void setKeys(const QString &keys);
    std::optional<Symbol> symbol() const { return m_symbol; }
    void setSymbol(Symbol symbol);
    // The opacity the button is drawn at now.
    qreal drawnOpacity() const;

    QSize sizeHint() const override;
    // A squeezable button gives up its key hint first.
    QSize minimumSizeHint() const override;
    // The size with `keys` as the hint, whatever the current one.
    QSize sizeHintWith(const QString &keys) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal keysWidth(const QString &keys) const;
    qreal labelWidth(const QString &keys) const;

    OutlineButtonStyle m_style;
    QString m_keys;
    std::optional<Symbol> m_symbol;
};
