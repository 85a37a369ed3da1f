/*
 * Shows one filter token as a flat accent capsule labelled with the token's id. The size hints,
 * the elision and the painting share one font, so a chip at its preferred width shows its text
 * whole. The click itself is reported through the button base class; only the pressed look is
 * handled here.
 */
#include "panel/FilterChip.h"

#include "design/DesignStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

constexpr int sidePadding = 8;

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
    // Many chips share the row with the search field: a chip then gives up the end of
    // its text, never its start or the field.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setToolTip(token.id());
    setAccessibleName(tr("Filter %1").arg(token.id()));
    setAccessibleDescription(tr("Remove filter"));
}

QSize FilterChip::sizeHint() const
{
    const QFontMetricsF metrics(chipFont());
    return {qCeil(metrics.horizontalAdvance(text())) + 2 * sidePadding, qCeil(metrics.height()) + 6};
}

QSize FilterChip::minimumSizeHint() const
{
    const QFontMetricsF metrics(chipFont());
    const QString least = text().left(minimumCharacters) + QChar(0x2026);
    // With "app:i" the cut form "app:…" can be wider than the whole text, so the smaller width is
    // taken and the minimum never exceeds the preferred width.
    return {qCeil(std::min(metrics.horizontalAdvance(least), metrics.horizontalAdvance(text()))) + 2 * sidePadding,
            sizeHint().height()};
}

QString FilterChip::shownText() const
{
    // The half pixel of slack keeps rounding from cutting a text that just fits.
    return QFontMetricsF(chipFont()).elidedText(text(), Qt::ElideRight, width() - 2 * sidePadding + 0.5);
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
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shownText());
}
