/*
 * A fixed-size rail button that paints a filter's symbol above its clip count. setState() is the
 * way in for both selection and count: it keeps them, mirrors them into the checked state, text
 * and accessible description, and asks for a repaint. paintEvent() draws from m_selected and from
 * the text set there.
 */
#include "panel/RailButton.h"

#include "design/ButtonAccessible.h"
#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"

#include <QPainter>

RailButton::RailButton(RailFilter filter, QWidget *parent) : QAbstractButton(parent), m_filter(filter)
{
    ButtonAccessible::attach(this, QAccessible::RadioButton);
    setFixedSize(34, 40);
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(RailFilters::title(filter));
    setAccessibleName(RailFilters::title(filter));
    // The text is still empty here, so the early return in setState() cannot apply and the count
    // starts as "0".
    setState(false, 0);
}

Symbol RailButton::symbol(RailFilter filter)
{
    switch (filter) {
    case RailFilter::all: return Symbol::squareStack3dUp;
    case RailFilter::text: return Symbol::textFormat;
    case RailFilter::code: return Symbol::chevronLeftForwardslashChevronRight;
    case RailFilter::link: return Symbol::link;
    case RailFilter::image: return Symbol::photo;
    case RailFilter::file: return Symbol::doc;
    case RailFilter::guarded: return Symbol::exclamationmarkShield;
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return {};
}

void RailButton::setState(bool selected, qint64 count)
{
    // Every new copy sends the counts of all filters: repaint only what changed.
    if (selected == m_selected && count == m_count && !text().isEmpty())
        return;
    m_selected = selected;
    m_count = count;
    setChecked(selected);
    // No grouping separators: 1234, not 1,234.
    setText(QString::number(count));
    setAccessibleDescription(text());
    update();
}

void RailButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(DesignStyle::color(Theme::fillSoft));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // The guarded filter stays amber whether selected or not; its selection shows only in the
    // rounded background.
    const ThemeColor &tint =
        m_filter == RailFilter::guarded ? Theme::amber : (m_selected ? Theme::ink : Theme::inkTertiary);
    const QFont countFont = DesignStyle::font(9.5, QFont::Normal, true);
    // With a count 11 high in the height of 40, top is (40 - 16 - 3 - 11) / 2 = 5: the symbol
    // starts at 5.5 and the count at 24.
    const qreal countHeight = QFontMetricsF(countFont).height();
    // Symbol frame 16 high, 3 apart from the count, the pair centred.
    const qreal top = (height() - 16 - 3 - countHeight) / 2;
    const qreal side = 15;
    SymbolPainter::paint(p, symbol(m_filter), QRectF((width() - side) / 2, top + 0.5, side, side),
                           DesignStyle::color(tint));
    p.setFont(countFont);
    p.setPen(DesignStyle::color(Theme::inkTertiary));
    p.drawText(QRectF(0, top + 16 + 3, width(), countHeight), Qt::AlignCenter | Qt::TextSingleLine, text());
}
