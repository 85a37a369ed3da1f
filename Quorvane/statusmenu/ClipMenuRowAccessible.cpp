/*
 * Gives labelled menu rows an accessible object in place of the one Qt's menu would make.
 * setLabel() stores the spoken text on the action and installs the factory; when Qt asks about an
 * action, rowFactory() answers for those that carry a label and belong to a menu. The object holds
 * both through guarded pointers, since it can outlive them, and its methods check these before
 * use.
 */
#include "statusmenu/ClipMenuRowAccessible.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

namespace {

constexpr char labelProperty[] = "quorvaneAccessibleLabel";

QMenu *menuOf(QAction *action)
{
    // The parent is tried first; an action owned by something else is found through the menus it
    // was added to.
    if (auto *menu = qobject_cast<QMenu *>(action->parent()))
        return menu;
    for (QObject *object : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(object))
            return menu;
    }
    return nullptr;
}

// Qt's menu asks this for each of its items before it makes its own.
QAccessibleInterface *rowFactory(const QString &, QObject *object)
{
    auto *action = qobject_cast<QAction *>(object);
    // The property's presence is what counts, so a row with an empty label still gets this
    // interface. Null leaves the object to Qt.
    if (!action || !action->property(labelProperty).isValid())
        return nullptr;
    QMenu *menu = menuOf(action);
    // Qt takes over the new interface once the factory returns it.
    return menu ? new ClipMenuRowAccessible(menu, action) : nullptr;
}

} // namespace

ClipMenuRowAccessible::ClipMenuRowAccessible(QMenu *menu, QAction *action) : m_menu(menu), m_action(action) {}

void ClipMenuRowAccessible::setLabel(QAction *action, const QString &label)
{
    // A local static, so the factory is installed once, at the first label set.
    static const bool installed = [] {
        QAccessible::installFactory(rowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    action->setProperty(labelProperty, label);
}

QString ClipMenuRowAccessible::label(const QAction *action)
{
    return action->property(labelProperty).toString();
}

bool ClipMenuRowAccessible::isValid() const
{
    return m_menu && m_action;
}

QObject *ClipMenuRowAccessible::object() const
{
    return m_action;
}

QWindow *ClipMenuRowAccessible::window() const
{
    // Null as well while the menu has no native window yet.
    return m_menu ? m_menu->windowHandle() : nullptr;
}

QAccessibleInterface *ClipMenuRowAccessible::parent() const
{
    return m_menu ? QAccessible::queryAccessibleInterface(m_menu.data()) : nullptr;
}

QAccessibleInterface *ClipMenuRowAccessible::child(int) const
{
    return nullptr;
}

int ClipMenuRowAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QAccessibleInterface *ClipMenuRowAccessible::childAt(int, int) const
{
    return nullptr;
}

QString ClipMenuRowAccessible::text(QAccessible::Text t) const
{
    if (!m_action)
        return {};
    switch (t) {
    case QAccessible::Name: return label(m_action);
    case QAccessible::Accelerator: return m_action->shortcut().toString(QKeySequence::NativeText);
    default: return {};
    }
}

QRect ClipMenuRowAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect geometry = m_menu->actionGeometry(m_action);
    // actionGeometry() is in the menu's coordinates, while accessibility clients expect the
    // screen's.
    return QRect(m_menu->mapToGlobal(geometry.topLeft()), geometry.size());
}

QAccessible::State ClipMenuRowAccessible::state() const
{
    QAccessible::State s;
    if (!isValid())
        return s;
    if (!m_menu->isVisible() || !m_action->isVisible())
        s.invisible = true;
    if (!m_action->isEnabled())
        s.disabled = true;
    s.focusable = true;
    // The menu's highlighted row is reported as the focused one.
    if (m_menu->activeAction() == m_action) {
        s.focused = true;
        s.hotTracked = true;
    }
    return s;
}

void *ClipMenuRowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast has to name the base: the two bases lie at different addresses, and a void pointer
    // no longer tells which is meant.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
}

QStringList ClipMenuRowAccessible::actionNames() const
{
    if (!m_action || !m_action->isEnabled())
        return {};
    return {pressAction()};
}

void ClipMenuRowAccessible::doAction(const QString &actionName)
{
    // The same condition as in actionNames(), tested again because the row may have been disabled
    // since the caller asked.
    if (actionName != pressAction() || !isValid() || !m_action->isEnabled())
        return;
    // From the event loop, so that what the row opens does not hold up the caller.
    QTimer::singleShot(0, m_menu, [menu = m_menu, action = m_action] {
        // The menu or the action may be gone by the time the timer fires.
        if (!menu || !action)
            return;
        // Closed before the action runs, so the menu is not still open over what the row brings
        // up.
        menu->close();
        action->activate(QAction::Trigger);
    });
}

QStringList ClipMenuRowAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction() && m_action && !m_action->shortcut().isEmpty())
        return {m_action->shortcut().toString(QKeySequence::NativeText)};
    return {};
}
