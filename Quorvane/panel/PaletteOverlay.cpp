/*
 * Keeps the palette card at a fixed top-right corner and reports presses that land outside it.
 * Setting the card, its layout requests and resizes of the overlay all lead to the same placement.
 */
#include "panel/PaletteOverlay.h"

#include <QMouseEvent>

PaletteOverlay::PaletteOverlay(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PaletteOverlay::setCard(QWidget *card)
{
    m_card = card;
    card->setParent(this);
    // The card grows and shrinks with its results; it keeps its top-right corner.
    card->installEventFilter(this);
    placeCard();
    card->show();
}

bool PaletteOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_card && event->type() == QEvent::LayoutRequest)
        placeCard();
    return QWidget::eventFilter(watched, event);
}

void PaletteOverlay::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from passing on to the parent widget.
    event->accept();
    if (onOutsideClick)
        onOutsideClick();
}

void PaletteOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

void PaletteOverlay::placeCard()
{
    if (!m_card)
        return;
    // The card is cut to the space left and placed from the right: 300 wide in a 700 wide overlay,
    // it starts at 700 - 12 - 300 = 388.
    const QSize size = m_card->sizeHint().boundedTo(QSize(width() - cardTrailing, height() - cardTop));
    m_card->setGeometry(width() - cardTrailing - size.width(), cardTop, size.width(), size.height());
}
