#include "panel/RailButton.h"

#include "preview/PanelSymbol.h"
#include "preview/PanelStyle.h"

#include <QPainter>

RailButton::RailButton(RailFilter filter, QWidget *parent) : QAbstractButton(parent), m_filter(filter)
{
    setFixedSize(34, 40);
    setFocusPolicy(Qt::NoFocus);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(RailFilters::title(filter));
    setAccessibleName(RailFilters::title(filter));
    setState(false, 0);
}

QString RailButton::symbolName(RailFilter filter)
{
    switch (filter) {
    case RailFilter::all: return QStringLiteral("square.stack.3d.up");
    case RailFilter::text: return QStringLiteral("textformat");
    case RailFilter::code: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case RailFilter::link: return QStringLiteral("link");
    case RailFilter::image: return QStringLiteral("photo");
    case RailFilter::file: return QStringLiteral("doc");
    case RailFilter::guarded: return QStringLiteral("exclamationmark.shield");
    }
    return {};
}

void RailButton::setState(bool selected, qint64 count)
{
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
        p.setBrush(PanelStyle::color(Theme::fillSoft));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const ThemeColor &tint =
        m_filter == RailFilter::guarded ? Theme::amber : (m_selected ? Theme::ink : Theme::inkTertiary);
    const QFont countFont = PanelStyle::font(9.5, QFont::Normal, true);
    const qreal countHeight = QFontMetricsF(countFont).height();
    // Symbol frame 16 high, 3 apart from the count, the pair centred.
    const qreal top = (height() - 16 - 3 - countHeight) / 2;
    const qreal side = 15;
    PanelSymbol::paint(p, symbolName(m_filter), QRectF((width() - side) / 2, top + 0.5, side, side),
                           PanelStyle::color(tint));
    p.setFont(countFont);
    p.setPen(PanelStyle::color(Theme::inkTertiary));
    p.drawText(QRectF(0, top + 16 + 3, width(), countHeight), Qt::AlignCenter | Qt::TextSingleLine, text());
}
