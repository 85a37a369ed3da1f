/*
 * Lays the card out as one fixed column: the search row, a hairline, then either the listing (rows
 * and footer) or one message line. Typed text goes to the palette through setPaletteQuery; the
 * palette answers with change signals, and refresh then asks state() which of the two lower parts
 * to show. Keys take another path: an event filter on the search field hands each press to
 * handleKey before the field sees it. The theme's colours are looked up at each paint, but the
 * field's own colours have to be set again by applyFieldColors.
 */
#include "palette/ActionPaletteCard.h"

#include "design/DesignStyle.h"
#include "design/HLine.h"
#include "design/KeyCap.h"
#include "design/SymbolView.h"
#include "design/ThemedLabel.h"
#include "palette/ActionPalette.h"
#include "palette/PaletteFooter.h"
#include "palette/PaletteResultsList.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ActionPaletteCard::ActionPaletteCard(ActionPalette &palette, QWidget *parent) : QWidget(parent), m_palette(palette)
{
    setFixedWidth(cardWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Actions"));

    auto *shadow = new QGraphicsDropShadowEffect(this);
    // The alpha is 28 percent of 255: 71.4, rounded to 71.
    shadow->setColor(QColor(0, 0, 0, qRound(0.28 * 255)));
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Keeps the card at the column's size hint, so it shrinks or grows by itself when refresh
    // swaps the listing for the message. Without it the card would keep its old height around the
    // shorter part.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *searchRow = new QWidget(this);
    searchRow->setFixedSize(cardWidth, 42);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(14, 0, 14, 0);
    searchLayout->setSpacing(8);
    auto *chevron = new SymbolView(Symbol::chevronRight, 10, Theme::accent, searchRow);
    chevron->setWeight(1.6);
    searchLayout->addWidget(chevron);
    m_search = new QLineEdit(searchRow);
    m_search->setFrame(false);
    m_search->setFont(DesignStyle::font(15));
    m_search->setPlaceholderText(tr("Search actions…"));
    m_search->setAccessibleName(tr("Search actions"));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The filter runs before the line edit's own key handling, which is what lets handleKey take
    // Return, Escape and the arrows away from it.
    m_search->installEventFilter(this);
    searchLayout->addWidget(m_search, 1);
    searchLayout->addWidget(new KeyCap(tr("esc"), KeyCapStyle::hint(), searchRow));
    column->addWidget(searchRow);
    column->addWidget(new HLine(false, this));

    m_listing = new QWidget(this);
    m_listing->setFixedWidth(cardWidth);
    auto *listing = new QVBoxLayout(m_listing);
    listing->setContentsMargins(0, 0, 0, 0);
    listing->setSpacing(0);
    m_list = new PaletteResultsList(palette, m_listing);
    m_footer = new PaletteFooter(palette, m_listing);
    listing->addWidget(m_list);
    listing->addWidget(new HLine(false, m_listing));
    listing->addWidget(m_footer);
    column->addWidget(m_listing);

    m_message = new ThemedLabel(QString(), DesignStyle::font(12.5), Theme::inkSecondary, this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFixedSize(cardWidth, messageHeight);
    column->addWidget(m_message);

    // textEdited fires for the user's edits but not for setText, so writing the palette's query
    // back into the field below doesn't return here and start a loop.
    connect(m_search, &QLineEdit::textEdited, &palette, &ActionPalette::setPaletteQuery);
    connect(&palette, &ActionPalette::paletteQueryChanged, this, [this](const QString &query) {
        // setText moves the cursor to the end and clears the undo history, so it is skipped when
        // the field already holds the query. Otherwise typing in the middle of the text would
        // throw the cursor to the end at each letter.
        if (m_search->text() != query)
            m_search->setText(query);
    });
    connect(&palette, &ActionPalette::paletteResultsChanged, this, &ActionPaletteCard::refresh);
    connect(&palette, &ActionPalette::paletteBlockChanged, this, &ActionPaletteCard::refresh);
    // The field's colours are a palette, set again when the appearance changes.
    connect(&Theme::shared(), &Theme::appearanceChanged, this, &ActionPaletteCard::applyFieldColors);
    // The signals only report later changes, so the query, colours and visible part are read once
    // here. This comes last because refresh touches both m_listing and m_message.
    m_search->setText(palette.paletteQuery());
    applyFieldColors();
    refresh();
}

ActionPaletteCard::State ActionPaletteCard::state() const
{
    // Asked before the results, so a blocked clip shows the reason for the block even when the
    // result list is empty as well.
    if (m_palette.paletteBlock())
        return State::blocked;
    return m_palette.paletteResults().isEmpty() ? State::empty : State::listing;
}

void ActionPaletteCard::focusSearchField()
{
    m_search->setFocus(Qt::OtherFocusReason);
}

void ActionPaletteCard::refresh()
{
    const State now = state();
    // Just one of the two parts is visible at a time. While listing, the message keeps its old
    // text, which is hidden and is written again before it is next shown.
    m_listing->setVisible(now == State::listing);
    m_message->setVisible(now != State::listing);
    if (now == State::blocked) {
        // The blocked state means paletteBlock() holds a value, so it can be dereferenced here. A
        // block other than protectedClip gets the line about images and files.
        m_message->setText(*m_palette.paletteBlock() == PaletteBlock::protectedClip
                               ? tr("Not available for protected clips")
                               : tr("No actions for images and files"));
    } else if (now == State::empty) {
        m_message->setText(tr("No matching actions"));
    }
}

bool ActionPaletteCard::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true from handleKey ends the event here; false lets the field handle the key as
    // ordinary typing. Key releases and other events go to the base class.
    if (watched == m_search && event->type() == QEvent::KeyPress)
        return handleKey(*static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

bool ActionPaletteCard::handleKey(const QKeyEvent &event)
{
    // The Enter key of the number pad arrives with KeypadModifier set. Left in, it would fail the
    // exact comparisons below and the key would be swallowed without applying anything.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_Escape:
        m_palette.closePalette();
        return true;
    case Qt::Key_K:
        // The comparison is exact: a plain K is typed into the field, and Ctrl+Shift+K is left to
        // the field too.
        if (modifiers != Qt::ControlModifier)
            return false;
        m_palette.closePalette();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift and other mixes are swallowed: Return never types into the field.
        if (modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier)
            m_palette.applySelectedTransform(false);
        else if (modifiers == Qt::AltModifier)
            m_palette.applySelectedTransform(true);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Up:
        // Arrows with a modifier stay with the field, so Shift+Up, for one, doesn't move the
        // highlight.
        if (modifiers != Qt::NoModifier)
            return false;
        m_palette.movePaletteSelection(event.key() == Qt::Key_Down ? 1 : -1);
        return true;
    default:
        return false;
    }
}

void ActionPaletteCard::applyFieldColors()
{
    // Starts from the field's present palette so that the roles not set here keep their values.
    // The transparent base lets the card's painted surface show through the field.
    QPalette colors = m_search->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, DesignStyle::color(Theme::ink));
    colors.setColor(QPalette::PlaceholderText, DesignStyle::color(Theme::inkTertiary));
    colors.setColor(QPalette::Highlight, DesignStyle::color(Theme::accent, 0.35));
    colors.setColor(QPalette::HighlightedText, DesignStyle::color(Theme::ink));
    m_search->setPalette(colors);
}

void ActionPaletteCard::mousePressEvent(QMouseEvent *event)
{
    // A press on a label, a preview box or the card's bare surface ends here: what lies
    // beneath the card takes it for a click outside and would close the palette.
    event->accept();
}

void ActionPaletteCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    p.fillPath(shape, DesignStyle::color(Theme::surfaceRaised));
    p.setPen(QPen(DesignStyle::color(Theme::stroke), 1));
    // A pen one unit wide is centred on its path, so the path is moved in by half a unit to keep
    // the whole stroke inside the card. The radius drops by the same half, from 12 to 11.5, and
    // the border stays parallel to the filled edge.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
}
