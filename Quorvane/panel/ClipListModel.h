#pragma once

#include "panel/PanelRow.h"

#include <QAbstractListModel>
#include <QImage>

class PanelViewModel;

// The panel model's rows as an item model for the clip list: section headers and
// clips. What it answers for a protected clip never holds the clip's text, only its
// announcement ("Sensitive item, " and the rule's name); while the history is locked
// it answers nothing at all.
class ClipListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { RowIDRole = Qt::UserRole + 1, IsHeaderRole, ClipIDRole };

    explicit ClipListModel(PanelViewModel &model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const PanelRow *rowAt(int row) const;
    // The row of a clip; -1 when it is not listed.
    int rowOfClip(qint64 id) const;
    // The hint 1 to 9 of the first nine clips, counted without the headers.
    static std::optional<int> hotkey(const PanelRow &row);
    bool isSelected(const PanelRow &row) const;
    QImage thumbnail(const PanelRow &row) const;

    // What assistive technology reads for a row.
    static QString accessibleLabel(const PanelRow &row);
    static QString accessibleHint();

private:
    void rowsChanged();
    void allRowsChanged();
    void selectionChanged(std::optional<qint64> id);

    PanelViewModel &m_model;
    QList<PanelRow> m_rows;
    std::optional<qint64> m_selected;
};
