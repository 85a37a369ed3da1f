#pragma once

#include "design/ThemeColor.h"

#include <QWidget>

class QPainter;

// A small label in a tone colour, 10.5 px mono on one line, never wrapped.
class TagChip final : public QWidget
{
    Q_OBJECT

public:
    enum class Tone { neutral, teal, amber, danger };

    explicit TagChip(const QString &text, Tone tone = Tone::neutral, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    Tone tone() const { return m_tone; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // For views that draw chips among their own content.
    static QFont textFont();
    static QSize sizeFor(const QString &text);
    static void paint(QPainter &painter, const QRectF &box, const QString &text, Tone tone);
    static QColor textColor(Tone tone);
    static QColor fillColor(Tone tone);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Tone m_tone;
};
