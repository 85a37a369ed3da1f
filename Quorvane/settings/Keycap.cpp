/*
 * Sizes and paints one key cap; the widget goes through the same static functions that other
 * controls can call, so both look alike, and the caller's painter gets its state back.
 */
#include "settings/Keycap.h"

#include "settings/SettingsStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

Keycap::Keycap(const QString &text, qreal fontSize, QWidget *parent)
    : QWidget(parent), m_text(text), m_font(textFont(fontSize))
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont Keycap::textFont(qreal size)
{
    return SettingsStyle::font(size, QFont::Medium, true);
}

QSize Keycap::sizeFor(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    // Rounded up, with 10 pixels to spare: a text 30.4 wide gives 31 + 10 = 41, while one 7.2 wide
    // gives 18 and is raised to the minimum of 20.
    const int width = qCeil(metrics.horizontalAdvance(text)) + 10;
    return {std::max(20, width), std::max(20, qCeil(metrics.height()))};
}

QSize Keycap::sizeHint() const
{
    return sizeFor(m_text, m_font);
}

void Keycap::paint(QPainter &p, const QRectF &box, const QString &text, const QFont &font)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(SettingsStyle::color(Theme::hairline), 1));
    p.setBrush(SettingsStyle::color(Theme::fillSoft));
    // Half a pixel in on each side, so the 1-pixel outline lies inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(SettingsStyle::color(Theme::inkSecondary));
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

void Keycap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_text, m_font);
}
