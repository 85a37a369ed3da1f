#pragma once

#include <QWidget>

class QPainter;

// One key of a combination, drawn as a small rounded cap with the key's name.
class Keycap final : public QWidget
{
    Q_OBJECT

public:
    Keycap(const QString &text, qreal fontSize, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;

    // The cap's size and look, for controls that draw caps among their own content.
    static QSize sizeFor(const QString &text, const QFont &font);
    static void paint(QPainter &painter, const QRectF &box, const QString &text, const QFont &font);
    static QFont textFont(qreal size);
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
};
