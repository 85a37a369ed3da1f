#pragma once

#include "shell/ThemeColor.h"

#include <QWidget>

// One palette symbol as a widget of its own, `size` pixels square. Decoration only.
class PaletteSymbolView final : public QWidget
{
    Q_OBJECT

public:
    PaletteSymbolView(const QString &symbol, int size, const ThemeColor &color, qreal weight = 1.0,
                      QWidget *parent = nullptr);

    const QString &symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    ThemeColor m_color;
    qreal m_weight;
};
