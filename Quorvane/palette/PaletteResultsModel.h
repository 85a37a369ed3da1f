#pragma once

#include <QAbstractListModel>

class ActionPalette;

// The palette's results as a list model: one row per transform, in display order, with
// its title, symbol and whether it is the highlighted one.
class PaletteResultsModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        SymbolRole = Qt::UserRole + 1, // Symbol, the transform's group
        HighlightedRole,               // bool
        IdRole,                        // QString
    };

    explicit PaletteResultsModel(ActionPalette &palette, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void highlightMoved(int index);

    ActionPalette &m_palette;
    int m_highlighted = 0;
};
