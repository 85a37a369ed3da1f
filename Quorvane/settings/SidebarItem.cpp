#include "settings/SidebarItem.h"

#include "design/ButtonAccessible.h"
#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"

#include <QCursor>
#include <QPainter>
#include <QTimer>

#include <optional>

namespace {

// Asking where the pointer is waits on the display server; the entries of one window
// show within one turn of the event loop, so they share one answer.
QPoint pointerThisTurn()
{
    static std::optional<QPoint> asked;
    if (!asked) {
        asked = QCursor::pos();
        QTimer::singleShot(0, [] { asked.reset(); });
    }
    return *asked;
}

} // namespace

SidebarItem::SidebarItem(Symbol symbol, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    ButtonAccessible::attach(this, QAccessible::PageTab);
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void SidebarItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    if (selected || m_hovering) {
        p.setPen(Qt::NoPen);
        p.setBrush(DesignStyle::color(Theme::fill));
        p.drawRoundedRect(QRectF(rect()), 7, 7);
    }
    if (hasFocus()) {
        p.setPen(QPen(DesignStyle::color(Theme::accent, 0.5), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    }
    if (selected) {
        p.setBrush(DesignStyle::color(Theme::accent));
        p.drawRoundedRect(QRectF(1, (height() - 16) / 2.0, 2, 16), 1, 1);
    }
    const QColor ink = DesignStyle::color(selected ? Theme::ink : Theme::inkSecondary);
    SymbolPainter::paint(p, m_symbol, QRectF(10, (height() - 16) / 2.0, 16, 16).adjusted(1.5, 1.5, -1.5, -1.5), ink);
    p.setPen(ink);
    p.setFont(DesignStyle::font(13, selected ? QFont::Medium : QFont::Normal));
    p.drawText(QRectF(36, 0, width() - 46, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void SidebarItem::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarItem::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// A window that closes under the pointer sends no leave event; the flag follows where
// the pointer is when the entry shows again.
void SidebarItem::showEvent(QShowEvent *event)
{
    m_hovering = rect().contains(mapFromGlobal(pointerThisTurn()));
    QAbstractButton::showEvent(event);
}

void SidebarItem::hideEvent(QHideEvent *event)
{
    m_hovering = false;
    QAbstractButton::hideEvent(event);
}
