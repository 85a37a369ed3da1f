#include "settings/Keycap.h"

#include "settings/SettingsStyle.h"

#include <QFontMetricsF>
#include <QPainter>

Keycap::Keycap(const QString &text, qreal fontSize, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(SettingsStyle::font(fontSize, QFont::Medium, true))
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Keycap::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    const int width = qCeil(metrics.horizontalAdvance(m_text)) + 10;
    return {std::max(20, width), std::max(20, qCeil(metrics.height()))};
}

void Keycap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(SettingsStyle::color(Theme::hairline), 1));
    p.setBrush(SettingsStyle::color(Theme::fillSoft));
    p.drawRoundedRect(box, 5, 5);
    p.setPen(SettingsStyle::color(Theme::inkSecondary));
    p.setFont(m_font);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}
