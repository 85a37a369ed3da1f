#pragma once

#include <QAccessible>
#include <QPointer>

class QAction;
class QMenu;

// A clip's row of the recent-clips menu as a screen reader hears it: by its label
// ("Sensitive item, <name>, destroys in <n> seconds", or the kind and the title), not by
// the painted text with its tab and time that the menu sizes the row by. Press chooses
// the row as a click does: the menu closes, then the row runs.
class ClipMenuRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ClipMenuRowAccessible(QMenu *menu, QAction *action);

    // Gives `action`, a row of `menu`, the spoken `label`.
    static void setLabel(QAction *action, const QString &label);
    static QString label(const QAction *action);

    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_action;
};
