#pragma once

#include "design/Symbol.h"
#include "design/ThemeColor.h"

#include <QWidget>

// One symbol in a theme colour as a widget of its own, `size` pixels square.
// Decoration only: hidden from accessibility.
class SymbolView final : public QWidget
{
    Q_OBJECT

public:
    SymbolView(Symbol symbol, qreal size, const ThemeColor &color, QWidget *parent = nullptr);

    Symbol symbol() const { return m_symbol; }
    ThemeColor color() const { return m_color; }
    void setSymbol(Symbol symbol, const ThemeColor &color);
    // Strokes `weight` times the usual width.
    void setWeight(qreal weight);
    // Space kept clear on every side inside the square.
    void setInset(qreal inset);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Symbol m_symbol;
    qreal m_size;
    ThemeColor m_color;
    qreal m_weight = 1.0;
    qreal m_inset = 0;
};
