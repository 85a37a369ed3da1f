#pragma once

#include <QWidget>

class QPainter;

// A keyboard key drawn inline for hints such as "Ctrl K": 10 px mono text on a soft
// rounded cap, at least 18 x 16. Decoration only: hidden from accessibility, the
// control it explains carries the words.
class KeyCap final : public QWidget
{
    Q_OBJECT

public:
    explicit KeyCap(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // For views that draw caps among their own content (list rows, delegates).
    static QFont textFont();
    static QSize sizeFor(const QString &text);
    static void paint(QPainter &painter, const QRectF &box, const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
