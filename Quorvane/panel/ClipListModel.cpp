/*
 * Mirrors the rows of a PanelViewModel for the clip list and translates its signals into those of
 * an item model. It keeps its own copy of the rows, because a view must be told of each removal
 * and insertion while the old rows are still in place; rowsChanged() works out those steps by
 * comparing the copy with the new list. Changes of selection, thumbnails, lock or source
 * applications leave the rows as they are and are sent as dataChanged. What is read through data()
 * is withheld while the content is locked, whereas rowAt() still gives the row.
 */
#include "panel/ClipListModel.h"

#include "panel/PanelViewModel.h"
#include "display/LocalizedRuleName.h"
#include "display/SourceAppLookup.h"

#include <QHash>

#include <algorithm>

ClipListModel::ClipListModel(PanelViewModel &model, QObject *parent)
    : QAbstractListModel(parent), m_model(model), m_rows(model.rows()), m_selected(model.selectedID())
{
    connect(&model, &PanelViewModel::rowsChanged, this, &ClipListModel::rowsChanged);
    connect(&model, &PanelViewModel::selectedIDChanged, this, &ClipListModel::selectionChanged);
    for (auto signal : {&PanelViewModel::thumbnailsChanged, &PanelViewModel::contentLockChanged})
        connect(&model, signal, this, &ClipListModel::allRowsChanged);
    // The rows name the applications clips came from, which are read in the background.
    connect(&SourceAppLookup::shared(), &SourceAppLookup::applicationsChanged, this, &ClipListModel::allRowsChanged);
}

void ClipListModel::allRowsChanged()
{
    // An empty list has no first or last index to report.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

int ClipListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

const PanelRow *ClipListModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

int ClipListModel::rowOfClip(qint64 id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).kind == PanelRow::Kind::item && m_rows.at(i).item.id == id)
            return i;
    }
    return -1;
}

std::optional<int> ClipListModel::hotkey(const PanelRow &row)
{
    // The index counts from 0, so 0 gives the hint 1, 8 gives 9, and 9 onwards gives none.
    if (row.kind != PanelRow::Kind::item || row.index >= 9)
        return std::nullopt;
    return row.index + 1;
}

bool ClipListModel::isSelected(const PanelRow &row) const
{
    // An empty m_selected equals no id, so without a selection this is false for every row.
    return row.kind == PanelRow::Kind::item && m_selected == row.item.id;
}

QImage ClipListModel::thumbnail(const PanelRow &row) const
{
    return row.kind == PanelRow::Kind::item ? m_model.thumbnails().value(row.item.id) : QImage();
}

QString ClipListModel::accessibleLabel(const PanelRow &row)
{
    if (row.kind == PanelRow::Kind::header)
        return row.title;
    const ClipItem &item = row.item;
    // Handled before the title is touched, so a masked clip's title never enters the label.
    if (item.isMasked) {
        const QString rule = item.ruleID ? localizedRuleName(*item.ruleID) : tr("Sensitive item");
        return tr("Sensitive item, %1").arg(rule);
    }
    // All three values go into one arg() call, which replaces the places in a single pass. With
    // chained calls, a "%2" inside a clip's title would itself be filled in.
    return tr("%1, %2, from %3")
        .arg(::title(item.kind), item.title.left(60),
             sourceAppName(item.sourceBundle).value_or(QString()));
}

QString ClipListModel::accessibleHint()
{
    return tr("Press Ctrl Return to paste, Shift Ctrl Return to paste as plain text.");
}

QVariant ClipListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, for which rowAt() gives null.
    const PanelRow *row = rowAt(index.row());
    // Accessibility reads the model directly: while locked it learns nothing of a clip.
    if (!row || index.parent().isValid() || m_model.isContentLocked())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return accessibleLabel(*row);
    case Qt::AccessibleDescriptionRole:
        return row->kind == PanelRow::Kind::item ? accessibleHint() : QString();
    case RowIDRole:
        return row->id();
    case IsHeaderRole:
        return row->kind == PanelRow::Kind::header;
    case ClipIDRole:
        return row->kind == PanelRow::Kind::item ? QVariant(row->item.id) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags ClipListModel::flags(const QModelIndex &index) const
{
    const PanelRow *row = rowAt(index.row());
    // Without flags a header can be neither selected nor made current by the view.
    if (!row || row->kind == PanelRow::Kind::header)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ClipListModel::rowsChanged()
{
    const QList<PanelRow> &rows = m_model.rows();
    // Rows are told apart as PanelRow::id() does, without making that string for each.
    QHash<qint64, qsizetype> newClipPositions;
    QHash<QString, qsizetype> newHeaderPositions;
    newClipPositions.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i).kind == PanelRow::Kind::item)
            newClipPositions.insert(rows.at(i).item.id, i);
        else
            newHeaderPositions.insert(rows.at(i).sectionID, i);
    }
    // The rows kept must keep their order (a new copy on top, the oldest falling off, a
    // deletion): then the view hears of each removal and insertion and keeps the rows it
    // has laid out. Anything else (a pin moving a clip up, a new filter) rebuilds it.
    QList<bool> kept(m_rows.size());
    // The positions in `rows` of the rows kept, in order.
    QList<qsizetype> keptPositions;
    keptPositions.reserve(m_rows.size());
    qsizetype last = -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const PanelRow &row = m_rows.at(i);
        // The position is -1 when the row is gone from the new list.
        const qsizetype position = row.kind == PanelRow::Kind::item ? newClipPositions.value(row.item.id, -1)
                                                                    : newHeaderPositions.value(row.sectionID, -1);
        if (position < 0)
            continue;
        // Old rows A, B against new rows B, A give positions 1 and then 0: the order is broken, so
        // the model is reset. Old A, B, C against new N, A, C give 1, -1 and 2, which goes on
        // below with B removed and N inserted.
        if (position < last) {
            beginResetModel();
            m_rows = rows;
            endResetModel();
            return;
        }
        last = position;
        kept[i] = true;
        keptPositions.append(position);
    }
    // Removals from the end, so the positions before each run still hold.
    for (qsizetype end = m_rows.size(); end > 0;) {
        if (kept.at(end - 1)) {
            --end;
            continue;
        }
        // Neighbouring rows that leave are joined into one removal: with kept, gone, gone, kept,
        // rows 1 to 2 go together.
        qsizetype begin = end - 1;
        while (begin > 0 && !kept.at(begin - 1))
            --begin;
        beginRemoveRows({}, int(begin), int(end - 1));
        m_rows.remove(begin, end - begin);
        endRemoveRows();
        end = begin;
    }
    // What is left is the kept rows in order; the new ones go in between.
    qsizetype firstChanged = -1;
    qsizetype lastChanged = -1;
    qsizetype nextKept = 0;
    for (qsizetype i = 0; i < rows.size();) {
        // The new index of the next kept row, or the end of the list once these run out, so that
        // the remaining new rows are inserted in one go.
        const qsizetype next = nextKept < keptPositions.size() ? keptPositions.at(nextKept) : rows.size();
        if (i == next) {
            // Everything before i already matches the new list, so m_rows.at(i) is this kept row
            // in its older content.
            if (!(m_rows.at(i) == rows.at(i))) {
                m_rows[i] = rows.at(i);
                firstChanged = firstChanged < 0 ? i : firstChanged;
                lastChanged = i;
            }
            ++nextKept;
            ++i;
            continue;
        }
        beginInsertRows({}, int(i), int(next - 1));
        // Blank rows make the space and are filled before endInsertRows(), since views may read
        // the new rows as soon as that is called.
        m_rows.insert(i, next - i, PanelRow());
        std::copy(rows.cbegin() + i, rows.cbegin() + next, m_rows.begin() + i);
        endInsertRows();
        i = next;
    }
    // One range covers all changed rows, so changes in rows 2 and 7 report 2 to 7. The positions
    // still hold here, because later insertions happen only after a row already noted.
    if (firstChanged >= 0)
        emit dataChanged(index(int(firstChanged)), index(int(lastChanged)));
}

void ClipListModel::selectionChanged(std::optional<qint64> id)
{
    const std::optional<qint64> previous = m_selected;
    // Set before the signals go out, so that a view asking isSelected() in response gets the new
    // answer for both rows.
    m_selected = id;
    for (const std::optional<qint64> &changed : {previous, id}) {
        if (!changed)
            continue;
        // A selected clip may be missing from the rows, for instance when it has just been
        // removed; there is then nothing to refresh.
        const int row = rowOfClip(*changed);
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
}
