/*
 * Shows the palette's results and keeps the view in step with them: new results change its height,
 * and a moved highlight becomes the current row and is scrolled into view. The palette owns the
 * highlight; a click doesn't set it here but goes through clickRow to the palette, whose signal
 * brings it back to highlightMoved.
 */
#include "palette/PaletteResultsList.h"

#include "palette/ActionPalette.h"
#include "palette/PaletteResultsAccessible.h"
#include "palette/PaletteResultsModel.h"
#include "palette/PaletteRowDelegate.h"

PaletteResultsList::PaletteResultsList(ActionPalette &palette, QWidget *parent)
    : QListView(parent), m_palette(palette), m_model(new PaletteResultsModel(palette, this))
{
    // Before anything makes Qt answer for the list with its own cells.
    PaletteResultsAccessible::install();
    setModel(m_model);
    setItemDelegate(new PaletteRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setViewportMargins(inset, inset, inset, inset);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(tr("Actions"));

    connect(&palette, &ActionPalette::paletteResultsChanged, this, &PaletteResultsList::resultsChanged);
    connect(&palette, &ActionPalette::paletteIndexChanged, this, &PaletteResultsList::highlightMoved);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { clickRow(index.row()); });
    // Sets the first height and highlight, since the signals connected above report only later
    // changes.
    resultsChanged();
}

int PaletteResultsList::heightFor(qsizetype rows)
{
    // With rows 27 high, three rows give 3 x 27 + 12 = 93, eight rows stop at 5 x 27 + 12 = 147,
    // and an empty list keeps just its insets, 12.
    return int(std::min<qsizetype>(rows, visibleRows)) * PaletteRowDelegate::rowHeight + 2 * inset;
}

QSize PaletteResultsList::sizeHint() const
{
    return {QListView::sizeHint().width(), heightFor(m_model->rowCount())};
}

void PaletteResultsList::clickRow(int row)
{
    // The highlight has to move first, because applySelectedTransform works on the highlighted
    // row. Its false argument asks for a paste, not a copy.
    m_palette.selectPaletteIndex(row);
    m_palette.applySelectedTransform(false);
}

void PaletteResultsList::resultsChanged()
{
    setFixedHeight(heightFor(m_model->rowCount()));
    // Run even if the index is unchanged, because the same index may now hold another transform.
    highlightMoved(m_palette.paletteIndex());
}

void PaletteResultsList::highlightMoved(int index)
{
    // The exchange stores the new index and passes on the old one, so both rows can be announced.
    // It happens before the validity check, so an index without a row is remembered too.
    PaletteResultsAccessible::highlightMoved(this, std::exchange(m_highlighted, index), index);
    const QModelIndex row = m_model->index(index);
    if (!row.isValid())
        return;
    // The view's own current row follows the highlight.
    setCurrentIndex(row);
    scrollTo(row, QAbstractItemView::EnsureVisible);
}
