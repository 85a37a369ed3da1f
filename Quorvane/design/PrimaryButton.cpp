#include "design/PrimaryButton.h"

#include "design/DesignStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

PrimaryButton::PrimaryButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setFont(DesignStyle::font(13, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize PrimaryButton::sizeHint() const
{
    return {qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + 28, 28};
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.8 : 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(Theme::accent));
    p.drawRoundedRect(QRectF(rect()), 7, 7);
    if (hasFocus()) {
        p.setPen(QPen(DesignStyle::color(Theme::onAccent, 0.5), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 5, 5);
    }
    p.setPen(DesignStyle::color(Theme::onAccent));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
