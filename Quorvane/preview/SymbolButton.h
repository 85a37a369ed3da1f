/*
 * Declares a button that keeps a symbol's name, its size and its tint. The constructor takes all
 * three; only the symbol has a setter for changing it later.
 */
#pragma once

#include "shell/Theme.h"
#include "shell/ThemeColor.h"

#include <QAbstractButton>

// A button that is only a line-drawn symbol (PanelSymbol), without bezel.
class SymbolButton final : public QAbstractButton
{
    Q_OBJECT

public:
    SymbolButton(const QString &symbol, qreal symbolSize, const ThemeColor &tint = Theme::inkTertiary,
                 QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_symbolSize;
    ThemeColor m_tint;
};
