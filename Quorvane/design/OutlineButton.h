#pragma once

#include "design/DesignStyle.h"
#include "design/Symbol.h"

#include <QPushButton>

#include <optional>

// The outlined button: its label in `tint`, a 1-pixel border in `stroke` (at
// `strokeOpacity`), a soft fill while pressed. A disabled one is drawn at half opacity.
// With a menu (QPushButton::setMenu) it opens the menu and shows no indicator.
class OutlineButton final : public QPushButton
{
    Q_OBJECT

public:
    OutlineButton(const QString &text, ThemeColor tint, ThemeColor stroke, qreal strokeOpacity = 1.0,
                  QWidget *parent = nullptr);

    // A symbol before the text (drawn `symbolSize` high, 5 apart), and a key cap after
    // it (8 apart, at `opacity`), both in the label's colour scheme.
    void setLeadingSymbol(Symbol symbol, qreal symbolSize);
    void setTrailingKeycap(const QString &text, qreal fontSize, qreal opacity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor m_tint;
    ThemeColor m_stroke;
    qreal m_strokeOpacity;
    std::optional<Symbol> m_symbol;
    qreal m_symbolSize = 0;
    QString m_keycap;
    qreal m_keycapSize = 0;
    qreal m_keycapOpacity = 1;
};
