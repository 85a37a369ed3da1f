/*
 * Swaps a widget's accessible object for a mute one. hide() marks the widget with a dynamic
 * property; hiddenFactory, which Qt asks when it builds an accessible object, finds the mark and
 * answers with HiddenAccessible. isHidden() reads the same mark, so no separate list has to follow
 * widgets as they die.
 */
#include "design/AccessibilityHiding.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

constexpr char hiddenProperty[] = "quorvaneAccessibilityHidden";

class HiddenAccessible final : public QAccessibleWidget
{
public:
    explicit HiddenAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

QAccessibleInterface *hiddenFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && widget->property(hiddenProperty).toBool())
        return new HiddenAccessible(widget);
    // Null passes the object on to Qt's other factories and its built-in choice.
    return nullptr;
}

} // namespace

namespace AccessibilityHiding {

void hide(QWidget *widget)
{
    static const bool installed = [] {
        QAccessible::installFactory(hiddenFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Marked before the name is cleared: that change can make Qt build and cache the accessible
    // object, and an unmarked widget would get the ordinary one.
    widget->setProperty(hiddenProperty, true);
    widget->setAccessibleName(QString());
    widget->setAccessibleDescription(QString());
}

bool isHidden(const QWidget *widget)
{
    return widget->property(hiddenProperty).toBool();
}

} // namespace AccessibilityHiding
