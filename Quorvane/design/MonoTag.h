#pragma once

#include "design/DesignStyle.h"

#include <QWidget>

// A small tag of monospaced text on a coloured rounded background.
class MonoTag final : public QWidget
{
    Q_OBJECT

public:
    MonoTag(const QString &text, ThemeColor color, ThemeColor fill, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    ThemeColor m_color;
    ThemeColor m_fill;
    QFont m_font;
};
