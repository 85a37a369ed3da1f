/*
 * Presents the clip list and its rows to assistive technology. install() registers a factory that
 * answers for ClipListView objects, and the ClipListAccessible it makes creates a row element when
 * child() is first asked for that row, then finds it again by the row's identity. Row elements
 * keep just the view and an index, and read text, place and selection afresh at each call.
 * selectionChanged() works the other way, sending events that name rows by their number.
 */
#include "panel/ClipListAccessible.h"

#include "panel/ClipListModel.h"
#include "panel/ClipListView.h"

#include <QPersistentModelIndex>
#include <QPointer>

namespace {

// One row of the list: a heading for a section header, an item for a clip.
class ClipRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ClipRowAccessible(ClipListView *view, const QModelIndex &index) : m_view(view), m_index(index) {}

    QModelIndex index() const { return m_index; }
    // The row moved: the same element follows it.
    void setIndex(const QModelIndex &index) { m_index = index; }

    bool isValid() const override { return m_view && m_index.isValid(); }
    // Rows are not QObjects, so the element is reached through its parent list and its registered
    // id.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_index.data(Qt::AccessibleTextRole).toString();
        if (t == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // visualRect() is in viewport coordinates, so the corner is mapped to the screen; the size
        // needs no mapping.
        const QRect visual = m_view->visualRect(m_index);
        return QRect(m_view->viewport()->mapToGlobal(visual.topLeft()), visual.size());
    }

    QAccessible::Role role() const override
    {
        return isHeader() ? QAccessible::Heading : QAccessible::ListItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        // A row scrolled out of the viewport stays a child of the list and is merely marked
        // invisible.
        if (!m_view->isVisible() || !m_view->visualRect(m_index).intersects(m_view->viewport()->rect()))
            s.invisible = true;
        if (!isHeader()) {
            s.selectable = true;
            s.selected = isSelected();
        }
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        return isValid() && !isHeader() ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString &actionName) override
    {
        // The same conditions as in actionNames(), since a caller may ask for an action that was
        // not offered.
        if (actionName == pressAction() && isValid() && !isHeader())
            m_view->clickRow(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    bool isHeader() const { return m_index.data(ClipListModel::IsHeaderRole).toBool(); }
    bool isSelected() const
    {
        // Goes to the row itself rather than through data(), which returns nothing while the
        // content is locked.
        const PanelRow *row = m_view->rows().rowAt(m_index.row());
        return row && m_view->rows().isSelected(*row);
    }

    // Assistive technology can hold an element longer than the view or the row lives. Both members
    // notice that: the pointer turns null and the index invalid, and isValid() then reports false.
    QPointer<ClipListView> m_view;
    QPersistentModelIndex m_index;
};

QAccessibleInterface *clipListFactory(const QString &, QObject *object)
{
    // The factory is asked about objects of other classes too; null leaves those to other
    // factories.
    auto *view = qobject_cast<ClipListView *>(object);
    return view ? new ClipListAccessible(view) : nullptr;
}

} // namespace

ClipListAccessible::ClipListAccessible(ClipListView *view) : QAccessibleWidget(view, QAccessible::List) {}

ClipListAccessible::~ClipListAccessible()
{
    // The row elements were registered by child() and belong to this list, so they are removed
    // from the registry and deleted with it.
    for (QAccessible::Id id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
}

void ClipListAccessible::install()
{
    // The static initialiser runs once, so repeated calls do not register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(clipListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

ClipListView *ClipListAccessible::view() const
{
    return static_cast<ClipListView *>(widget());
}

int ClipListAccessible::childCount() const
{
    return view()->rows().rowCount();
}

QAccessibleInterface *ClipListAccessible::child(int index) const
{
    ClipListModel &rows = view()->rows();
    if (index < 0 || index >= rows.rowCount())
        return nullptr;
    const QModelIndex modelIndex = rows.index(index);
    // Read from the row itself: while the history is locked the model answers nothing.
    const QString identity = rows.rowAt(index)->id();
    if (const auto found = m_rows.constFind(identity); found != m_rows.cend()) {
        if (auto *row = static_cast<ClipRowAccessible *>(QAccessible::accessibleInterface(*found))) {
            // A model reset invalidates persistent indexes even for rows that are still listed, so
            // a found element is pointed at its present row. It thereby stays the same object to a
            // screen reader.
            row->setIndex(modelIndex);
            return row;
        }
        // The id no longer leads to an element, so the entry is dropped and a new element is made
        // below.
        m_rows.erase(found);
    }
    // Rows that left the list go with the next new one.
    if (m_rows.size() > rows.rowCount()) {
        // The sweep waits until there are more elements than rows. With 10 elements and 8 rows,
        // those whose index has become invalid are deleted.
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            auto *row = static_cast<ClipRowAccessible *>(QAccessible::accessibleInterface(*it));
            if (!row || !row->isValid()) {
                QAccessible::deleteAccessibleInterface(*it);
                it = m_rows.erase(it);
            } else {
                ++it;
            }
        }
    }
    auto *row = new ClipRowAccessible(view(), modelIndex);
    // Registering gives the id that is cached, through which the element is later found and
    // deleted.
    m_rows.insert(identity, QAccessible::registerAccessibleInterface(row));
    return row;
}

int ClipListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // The pointer is compared with this list's own elements before the cast, so an element from
    // elsewhere gives -1.
    for (QAccessible::Id id : std::as_const(m_rows)) {
        if (QAccessible::accessibleInterface(id) == child)
            return static_cast<const ClipRowAccessible *>(child)->index().row();
    }
    return -1;
}

QAccessibleInterface *ClipListAccessible::childAt(int x, int y) const
{
    // The point comes in screen coordinates, while indexAt() expects those of the viewport.
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(local);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface *ClipListAccessible::focusChild() const
{
    // The selected clip stands for the focused child; without a selection there is none.
    const std::optional<int> row = view()->selectedRow();
    return row ? child(*row) : nullptr;
}

void ClipListAccessible::selectionChanged(ClipListView *view, int oldRow, int newRow)
{
    // Nothing is built or sent when no assistive technology is listening.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    if (!list)
        return;
    const int rows = list->childCount();
    QAccessible::State changed;
    changed.selected = true;
    // The event says that the selected state changed, not to what, so the row left and the row
    // entered both get one. A row of -1, or one past the end, is skipped.
    for (int row : {oldRow, newRow}) {
        if (row >= 0 && row < rows) {
            QAccessibleStateChangeEvent event(view, changed);
            event.setChild(row);
            QAccessible::updateAccessibility(&event);
        }
    }
    // The selection event goes to the new row alone, and is left out when nothing is selected any
    // more.
    if (newRow >= 0 && newRow < rows) {
        QAccessibleEvent event(view, QAccessible::Selection);
        event.setChild(newRow);
        QAccessible::updateAccessibility(&event);
    }
}
