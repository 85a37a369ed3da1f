#pragma once

#include "settings/SettingsStyle.h"

#include <QWidget>

// One walkthrough symbol in a theme colour, `size` pixels square plus its padding.
class SymbolView final : public QWidget
{
    Q_OBJECT

public:
    SymbolView(const QString &symbol, qreal size, ThemeColor color, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    ThemeColor color() const { return m_color; }
    void setSymbol(const QString &symbol, ThemeColor color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_size;
    ThemeColor m_color;
};
