/*
 * Declares a button that paints itself from a symbol, a size and a tint; the size and tint are set
 * at construction, while the symbol can be changed later and triggers a repaint.
 */
#pragma once

#include "design/Symbol.h"
#include "design/Theme.h"
#include "design/ThemeColor.h"

#include <QAbstractButton>

// A button that is only a line-drawn symbol (SymbolPainter), without bezel.
class SymbolButton final : public QAbstractButton
{
    Q_OBJECT

public:
    SymbolButton(Symbol symbol, qreal symbolSize, const ThemeColor &tint = Theme::inkTertiary,
                 QWidget *parent = nullptr);

    Symbol symbol() const { return m_symbol; }
    void setSymbol(Symbol symbol);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Symbol m_symbol;
    qreal m_symbolSize;
    ThemeColor m_tint;
};
