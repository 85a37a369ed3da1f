#include "palette/PaletteResultsList.h"

#include "palette/ActionPalette.h"
#include "palette/PaletteResultsModel.h"
#include "palette/PaletteRowDelegate.h"

PaletteResultsList::PaletteResultsList(ActionPalette &palette, QWidget *parent)
    : QListView(parent), m_palette(palette), m_model(new PaletteResultsModel(palette, this))
{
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
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        m_palette.selectPaletteIndex(index.row());
        m_palette.applySelectedTransform(false);
    });
    resultsChanged();
}

int PaletteResultsList::heightFor(qsizetype rows)
{
    return int(std::min<qsizetype>(rows, visibleRows)) * PaletteRowDelegate::rowHeight + 2 * inset;
}

QSize PaletteResultsList::sizeHint() const
{
    return {QListView::sizeHint().width(), heightFor(m_model->rowCount())};
}

void PaletteResultsList::resultsChanged()
{
    setFixedHeight(heightFor(m_model->rowCount()));
    highlightMoved(m_palette.paletteIndex());
}

void PaletteResultsList::highlightMoved(int index)
{
    const QModelIndex row = m_model->index(index);
    if (!row.isValid())
        return;
    // The selection follows the highlight, so assistive technology reads it as selected.
    setCurrentIndex(row);
    scrollTo(row, QAbstractItemView::EnsureVisible);
}
