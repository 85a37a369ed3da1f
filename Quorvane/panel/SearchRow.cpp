/*
 * Lays out the filter chips, the search field and the guard status in one row and keeps the first
 * two in step with the model. Typing goes to the model as the query, and the model's signals bring
 * back a changed query or a new set of tokens. Chips are rebuilt from scratch for each new set and
 * then narrowed to fit, which is repeated whenever the row is resized.
 */
#include "panel/SearchRow.h"

#include "design/DesignStyle.h"
#include "design/SymbolPainter.h"
#include "panel/FilterChip.h"
#include "panel/GuardStatus.h"
#include "panel/PanelViewModel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace {

constexpr int symbolSize = 16;
constexpr int padding = 18;

} // namespace

SearchRow::SearchRow(PanelViewModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFixedHeight(rowHeight);
    m_layout = new QHBoxLayout(this);
    // The magnifying glass is painted, not a widget in the layout, so the left margin keeps its
    // place free: 18 + 16 + 10 = 44 pixels.
    m_layout->setContentsMargins(padding + symbolSize + 10, 0, padding, 0);
    m_layout->setSpacing(10);

    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setFont(DesignStyle::font(17));
    m_field->setPlaceholderText(tr("Search clips…"));
    m_field->setAccessibleName(tr("Search clipboard history"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Drags and the context menu stay; an undo history of filter chips would not.
    m_field->setText(model.query());
    // Room to type however many chips there are.
    m_field->setMinimumWidth(fieldMinimumWidth);
    m_layout->addWidget(m_field, 1);

    m_status = new GuardStatus(model, this);
    m_layout->addWidget(m_status);

    applyColors();
    connect(&Theme::shared(), &Theme::appearanceChanged, this, &SearchRow::applyColors);
    // textEdited reports the user's edits only, not setText, so a query written back by
    // queryChanged doesn't return to the model as a new one.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setQuery(text); });
    connect(&model, &PanelViewModel::queryChanged, this, &SearchRow::queryChanged);
    connect(&model, &PanelViewModel::tokensChanged, this, &SearchRow::rebuildChips);
    // The signal tells only of later changes; tokens the model already holds get their chips here.
    rebuildChips();
}

void SearchRow::applyColors()
{
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, DesignStyle::color(Theme::ink));
    palette.setColor(QPalette::PlaceholderText, DesignStyle::color(Theme::inkTertiary));
    palette.setColor(QPalette::Highlight, DesignStyle::color(Theme::accent, 0.35));
    palette.setColor(QPalette::HighlightedText, DesignStyle::color(Theme::ink));
    m_field->setPalette(palette);
    // The glass takes its colour at paint time, so a change of theme needs a repaint of the row as
    // well as the field's new palette.
    update();
}

// Writes to the field only when the texts differ, since setText moves the cursor to the end and
// would disturb someone typing in the middle.
void SearchRow::queryChanged()
{
    // The model trims completed chip words off the query and clears it on every show.
    if (m_field->text() != m_model.query())
        m_field->setText(m_model.query());
}

void SearchRow::rebuildChips()
{
    qDeleteAll(m_chips);
    m_chips.clear();
    int position = 0;
    for (const FilterToken &token : m_model.tokens()) {
        auto *chip = new FilterChip(token, this);
        connect(chip, &QAbstractButton::clicked, this, [this, token] { m_model.removeToken(token); });
        // Counting from 0 puts the chips ahead of the field, in the order of the tokens.
        m_layout->insertWidget(position++, chip);
        m_chips.append(chip);
    }
    fitChips();
}

void SearchRow::fitChips()
{
    if (m_chips.isEmpty())
        return;
    // The room the chips have beside the field's least width and the guard status; short
    // of it, the widest chips give up the ends of their texts first, down to a common
    // width.
    const QMargins margins = m_layout->contentsMargins();
    // The chips, the field and the status are chips + 2 widgets, which leaves chips + 1 gaps.
    const int spacing = m_layout->spacing();
    qreal room = width() - margins.left() - margins.right() - fieldMinimumWidth - m_status->sizeHint().width()
        - spacing * (m_chips.size() + 1);
    QList<int> wanted;
    for (const FilterChip *chip : std::as_const(m_chips))
        wanted.append(chip->sizeHint().width());
    std::sort(wanted.begin(), wanted.end());
    // Stays at this value, in effect no limit, when all the chips fit.
    int cap = QWIDGETSIZE_MAX;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const qsizetype rest = wanted.size() - i;
        // Narrowest first, each chip that fits an equal share keeps its width and leaves the rest
        // to the others. With room 300 and widths 60, 150 and 200: 60 * 3 fits, leaving 240; 150 *
        // 2 doesn't, so the cap is 120 and the chips take 60 + 120 + 120 = 300.
        if (wanted.at(i) * rest > room) {
            cap = int(room / rest);
            break;
        }
        room -= wanted.at(i);
    }
    // The chip's own minimum wins over the cap, so in a very narrow row the chips can together
    // exceed the room.
    for (FilterChip *chip : std::as_const(m_chips))
        chip->setMaximumWidth(std::max(cap, chip->minimumSizeHint().width()));
}

void SearchRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitChips();
}

void SearchRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF box(padding, (height() - symbolSize) / 2.0, symbolSize, symbolSize);
    SymbolPainter::paint(p, Symbol::magnifyingGlass, box, DesignStyle::color(Theme::inkSecondary));
}
