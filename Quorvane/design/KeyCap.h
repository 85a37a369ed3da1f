#pragma once

#include "design/KeyCapStyle.h"

#include <QWidget>

class QPainter;

// A keyboard key drawn as a small rounded cap with the key's name.
class KeyCap final : public QWidget
{
    Q_OBJECT

public:
    explicit KeyCap(const QString &text, const KeyCapStyle &style = KeyCapStyle::hint(), QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // For views that draw caps among their own content (list rows, delegates, buttons).
    static QSize sizeFor(const QString &text, const KeyCapStyle &style = KeyCapStyle::hint());
    static void paint(QPainter &painter, const QRectF &box, const QString &text,
                      const KeyCapStyle &style = KeyCapStyle::hint());

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    KeyCapStyle m_style;
};
