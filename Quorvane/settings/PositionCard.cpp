/*
 * Draws a checkable card: a miniature screen with a small panel at the place the choice stands
 * for, and a label underneath. The position is fixed at construction and picks the label and the
 * panel's offset, while the checked state picks colours, frame and font weight at each paint. Size
 * hint and painting share the same constants, so they must change together.
 */
#include "settings/PositionCard.h"

#include "design/ButtonAccessible.h"
#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr qreal miniWidth = 96;
constexpr qreal miniHeight = 62;
constexpr qreal labelGap = 8;

// Offsets are from the top left of the 96 by 62 miniature, for a panel of 32 by 24. Centred means
// centred below the 6-pixel bar: (96 - 32) / 2 = 32 across, and (6 + 62) / 2 - 12 = 22 down.
QPointF panelOffset(PanelPositionChoice position)
{
    switch (position) {
    case PanelPositionChoice::followCursor: return {46, 30};
    case PanelPositionChoice::screenCenter: return {32, 22};
    case PanelPositionChoice::underMenuBar: return {32, 10};
    }
    return {};
}

QFont labelFont(bool selected)
{
    return DesignStyle::font(11.5, selected ? QFont::DemiBold : QFont::Normal);
}

} // namespace

PositionCard::PositionCard(PanelPositionChoice position, QWidget *parent)
    : QAbstractButton(parent), m_position(position)
{
    ButtonAccessible::attach(this, QAccessible::RadioButton);
    setText(label(position));
    setAccessibleName(text());
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Translations are looked up under "GeneralPage", not this class, so the context must match the
// one in the translation files.
QString PositionCard::label(PanelPositionChoice position)
{
    switch (position) {
    case PanelPositionChoice::followCursor: return QCoreApplication::translate("GeneralPage", "Follow cursor");
    case PanelPositionChoice::screenCenter: return QCoreApplication::translate("GeneralPage", "Screen center");
    case PanelPositionChoice::underMenuBar: return QCoreApplication::translate("GeneralPage", "Top of screen");
    }
    return {};
}

QSize PositionCard::sizeHint() const
{
    // Measured in the heavier font whatever the state, so checking a card does not change its
    // size. A text 110.5 wide gives 113; one of 80 gets the minimum of 100.
    const QFontMetricsF metrics(labelFont(true));
    const qreal width = std::max(miniWidth + 4, metrics.horizontalAdvance(text()) + 2);
    return {qCeil(width), qCeil(miniHeight + labelGap + metrics.height()) + 2};
}

void PositionCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const QRectF screen((width() - miniWidth) / 2, 1, miniWidth, miniHeight);

    p.setPen(Qt::NoPen);
    p.setBrush(DesignStyle::color(Theme::fillSoft));
    p.drawRoundedRect(screen, 8, 8);

    // Subtracting the part from 6 pixels down leaves a 6-pixel strip whose upper corners follow
    // the screen's rounding and whose lower edge is straight.
    QPainterPath bar;
    bar.addRoundedRect(QRectF(screen.topLeft(), QSizeF(miniWidth, 16)), 8, 8);
    QPainterPath below;
    below.addRect(QRectF(screen.left(), screen.top() + 6, miniWidth, 10));
    p.setBrush(DesignStyle::color(Theme::stroke, 0.7));
    p.drawPath(bar.subtracted(below));

    const QRectF panel(screen.topLeft() + panelOffset(m_position), QSizeF(32, 24));
    p.setBrush(selected ? DesignStyle::color(Theme::accentTint) : DesignStyle::color(Theme::stroke, 0.6));
    p.setPen(selected ? QPen(DesignStyle::color(Theme::accent), 1) : Qt::NoPen);
    p.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);

    if (m_position == PanelPositionChoice::followCursor)
        SymbolPainter::paint(p, Symbol::cursorArrow,
                              QRectF(screen.topLeft() + QPointF(34, 26), QSizeF(10, 10)),
                              DesignStyle::color(Theme::ink));

    // Both frames are inset by half their pen width, so their outer edges fall on the edge of the
    // miniature.
    p.setBrush(Qt::NoBrush);
    if (selected) {
        p.setPen(QPen(DesignStyle::color(Theme::accent), 2));
        p.drawRoundedRect(screen.adjusted(1, 1, -1, -1), 8, 8);
    } else {
        p.setPen(QPen(DesignStyle::color(hasFocus() ? Theme::accent : Theme::hairline), 1));
        p.drawRoundedRect(screen.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

    p.setFont(labelFont(selected));
    p.setPen(DesignStyle::color(selected ? Theme::accent : Theme::inkSecondary));
    p.drawText(QRectF(0, screen.bottom() + labelGap, width(), height() - screen.bottom() - labelGap),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
}
