#include "panel/FilterChip.h"

#include "design/DesignStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

QFont chipFont()
{
    return DesignStyle::font(12, QFont::DemiBold, true);
}

} // namespace

FilterChip::FilterChip(const FilterToken &token, QWidget *parent) : QAbstractButton(parent), m_token(token)
{
    setText(token.id());
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("Filter %1").arg(token.id()));
    setAccessibleDescription(tr("Remove filter"));
}

QSize FilterChip::sizeHint() const
{
    const QFontMetricsF metrics(chipFont());
    return {qCeil(metrics.horizontalAdvance(text())) + 16, qCeil(metrics.height()) + 6};
}

void FilterChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDown() ? 0.8 : 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(Theme::accentTint));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    p.setFont(chipFont());
    p.setPen(DesignStyle::color(Theme::accent));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}
