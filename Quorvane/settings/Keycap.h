#pragma once

#include <QWidget>

// One key of a combination, drawn as a small rounded cap with the key's name.
class Keycap final : public QWidget
{
    Q_OBJECT

public:
    Keycap(const QString &text, qreal fontSize, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QFont m_font;
};
