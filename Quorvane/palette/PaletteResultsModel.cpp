/*
 * Shows an ActionPalette's current results to item views without keeping a copy: the row count and
 * row data are read from the palette at each call. New results arrive as a full model reset, while
 * a moved highlight refreshes just the rows concerned.
 */
#include "palette/PaletteResultsModel.h"

#include "palette/ActionPalette.h"
#include "palette/TransformLabel.h"

PaletteResultsModel::PaletteResultsModel(ActionPalette &palette, QObject *parent)
    : QAbstractListModel(parent), m_palette(palette), m_highlighted(palette.paletteIndex())
{
    connect(&palette, &ActionPalette::paletteResultsChanged, this, [this] {
        beginResetModel();
        m_highlighted = m_palette.paletteIndex();
        endResetModel();
    });
    connect(&palette, &ActionPalette::paletteIndexChanged, this, &PaletteResultsModel::highlightMoved);
}

int PaletteResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_palette.paletteResults().size());
}

QVariant PaletteResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_palette.paletteResults().size())
        return {};
    const ClipTransform &transform = m_palette.paletteResults().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return TransformLabel::localizedTransformTitle(transform);
    case SymbolRole:
        return QVariant::fromValue(TransformLabel::transformSymbol(transform));
    case HighlightedRole:
        return index.row() == m_palette.paletteIndex();
    case IdRole:
        return transform.id();
    default:
        return {};
    }
}

void PaletteResultsModel::highlightMoved(int index)
{
    // The signal carries just the new index, so the row to clear comes from m_highlighted. A move
    // from 2 to 5 refreshes rows 2 and 5; an index outside the list is skipped.
    const int old = std::exchange(m_highlighted, index);
    for (const int row : {old, index}) {
        if (row >= 0 && row < rowCount())
            emit dataChanged(this->index(row), this->index(row), {HighlightedRole});
    }
}
