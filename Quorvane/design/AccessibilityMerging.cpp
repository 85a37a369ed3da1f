/*
 * Replaces a widget's accessible object with a childless one. merge() stores the role as an int in
 * a dynamic property; when Qt builds the widget's accessible object, mergedFactory finds it and
 * creates MergedAccessible with that role. Name and description still come from the widget through
 * the base class.
 */
#include "design/AccessibilityMerging.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

constexpr char mergedRoleProperty[] = "quorvaneAccessibilityMergedRole";

class MergedAccessible final : public QAccessibleWidget
{
public:
    MergedAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    // A hit test must agree with the empty child list, or pointing at the row would reveal a
    // widget inside it.
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface *mergedFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    const QVariant role = widget ? widget->property(mergedRoleProperty) : QVariant();
    // Tested for validity, not value: NoRole is 0 and still counts as set.
    return role.isValid() ? new MergedAccessible(widget, QAccessible::Role(role.toInt())) : nullptr;
}

} // namespace

namespace AccessibilityMerging {

void merge(QWidget *widget, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(mergedFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(mergedRoleProperty, int(role));
}

} // namespace AccessibilityMerging
