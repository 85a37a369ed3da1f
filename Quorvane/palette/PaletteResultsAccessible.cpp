/*
 * Replaces Qt's own accessibility cells for the results list with one element per transform.
 * install() registers a factory that wraps a PaletteResultsList in PaletteResultsAccessible, whose
 * child() makes row elements on demand and remembers their registered ids in m_rows under the
 * transform's id. A row element stores no position: it searches the model whenever it is asked, so
 * it stays right when results are reordered. highlightMoved is the outgoing side, sending events
 * that name rows by index, which clients resolve through child().
 */
#include "palette/PaletteResultsAccessible.h"

#include "palette/PaletteResultsList.h"
#include "palette/PaletteResultsModel.h"

#include <QPointer>

namespace {

// One row, known by its transform's id: it follows the transform while the results
// change under it and is no longer valid once the palette stops offering it.
class PaletteRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    PaletteRowAccessible(PaletteResultsList *list, QString id) : m_list(list), m_id(std::move(id)) {}

    // The guarded pointer turns null when the list is destroyed, so an element a client still
    // holds answers as invalid instead of reaching into a deleted view.
    bool isValid() const override { return m_list && row() >= 0; }
    // A row has no QObject behind it, so Qt can't find or drop its element by object. That is why
    // child() registers it by hand and the list element deletes it.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? index().data(Qt::AccessibleTextRole).toString() : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect visual = m_list->visualRect(index());
        // visualRect is in viewport coordinates. Mapping from the list itself would be off by the
        // viewport margins.
        return QRect(m_list->viewport()->mapToGlobal(visual.topLeft()), visual.size());
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        // Rows scrolled out of view remain children of the list, so they can still be reached, but
        // are marked invisible.
        if (!m_list->isVisible() || !m_list->visualRect(index()).intersects(m_list->viewport()->rect()))
            s.invisible = true;
        s.selectable = true;
        // Read from the model's highlight role, not from the view's selection, so it names the row
        // the palette would apply.
        s.selected = index().data(PaletteResultsModel::HighlightedRole).toBool();
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return isValid() ? QStringList{pressAction()} : QStringList{}; }
    void doAction(const QString &actionName) override
    {
        // The row is looked up at the moment of the press, so the action hits the transform this
        // element stands for even if it has moved since the client read it.
        if (actionName == pressAction() && isValid())
            m_list->clickRow(row());
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    const QString &id() const { return m_id; }
    // A linear search by id, giving -1 when the list is gone or the transform is no longer
    // offered. isValid() rests on this result.
    int row() const
    {
        if (!m_list)
            return -1;
        const QAbstractItemModel *model = m_list->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data(PaletteResultsModel::IdRole).toString() == m_id)
                return row;
        }
        return -1;
    }

private:
    // Doesn't check m_list itself, so callers must have passed isValid() first.
    QModelIndex index() const { return m_list->model()->index(row(), 0); }

    QPointer<PaletteResultsList> m_list;
    QString m_id;
};

QAccessibleInterface *paletteResultsFactory(const QString &, QObject *object)
{
    auto *list = qobject_cast<PaletteResultsList *>(object);
    // A null answer tells Qt to go on to its other factories, so other widgets keep their usual
    // elements.
    return list ? new PaletteResultsAccessible(list) : nullptr;
}

} // namespace

PaletteResultsAccessible::PaletteResultsAccessible(PaletteResultsList *list) : QAccessibleWidget(list, QAccessible::List)
{
}

PaletteResultsAccessible::~PaletteResultsAccessible()
{
    // The registered row elements belong to Qt's cache and have no object whose destruction would
    // clear them, so they are deleted here by id.
    for (QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
}

void PaletteResultsAccessible::install()
{
    // The static is initialised once, so the factory is registered a single time however many
    // lists call this.
    static const bool installed = [] {
        QAccessible::installFactory(paletteResultsFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

PaletteResultsList *PaletteResultsAccessible::list() const
{
    return static_cast<PaletteResultsList *>(widget());
}

int PaletteResultsAccessible::childCount() const
{
    return list()->model()->rowCount();
}

QAccessibleInterface *PaletteResultsAccessible::child(int index) const
{
    const QAbstractItemModel *model = list()->model();
    if (index < 0 || index >= model->rowCount())
        return nullptr;
    // The cache is keyed by id, not by index: a transform that moves from row 3 to row 0 keeps the
    // same element, and a client holding it notices no break.
    const QString id = model->index(index, 0).data(PaletteResultsModel::IdRole).toString();
    if (const auto found = m_rows.constFind(id); found != m_rows.cend()) {
        if (QAccessibleInterface *row = QAccessible::accessibleInterface(*found))
            return row;
        m_rows.erase(found);
    }
    // Rows the palette no longer offers go with the next new one.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        QAccessibleInterface *row = QAccessible::accessibleInterface(*it);
        // Runs only when a new element is about to be made. If the results go from A, B to A, C,
        // the first request for C removes B's element before adding C's.
        if (!row || !row->isValid()) {
            QAccessible::deleteAccessibleInterface(*it);
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    auto *row = new PaletteRowAccessible(list(), id);
    m_rows.insert(id, QAccessible::registerAccessibleInterface(row));
    return row;
}

int PaletteResultsAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    for (QAccessible::Id id : std::as_const(m_rows)) {
        // Pointers are compared before the cast. Since m_rows holds only elements made in child(),
        // the cast is reached only for a PaletteRowAccessible; a foreign interface falls through
        // to -1.
        if (QAccessible::accessibleInterface(id) == child)
            return static_cast<const PaletteRowAccessible *>(child)->row();
    }
    return -1;
}

QAccessibleInterface *PaletteResultsAccessible::childAt(int x, int y) const
{
    // Accessibility passes screen coordinates while indexAt expects viewport ones. A point that
    // hits no row gives an invalid index and so no child.
    const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
}

void PaletteResultsAccessible::highlightMoved(PaletteResultsList *list, int oldRow, int newRow)
{
    if (!QAccessible::isActive())
        return;
    const int rows = list->model()->rowCount();
    // These bits say which states changed, not their new values. Both the row that lost the
    // highlight and the one that gained it therefore send the same event, and the client reads
    // state() to tell them apart.
    QAccessible::State changed;
    changed.selected = true;
    for (int row : {oldRow, newRow}) {
        // The old row may lie past the end once the results have shrunk: moving from row 4 to row
        // 0 with three rows left reports only row 0. The starting value of -1 is skipped the same
        // way.
        if (row >= 0 && row < rows) {
            QAccessibleStateChangeEvent event(list, changed);
            event.setChild(row);
            QAccessible::updateAccessibility(&event);
        }
    }
    if (newRow >= 0 && newRow < rows) {
        QAccessibleEvent event(list, QAccessible::Selection);
        event.setChild(newRow);
        QAccessible::updateAccessibility(&event);
    }
}
