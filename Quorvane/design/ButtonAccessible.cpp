/*
 * Gives drawn buttons an accessible object whose role is chosen by the caller. attach() records
 * the role in a dynamic property, and buttonFactory turns it into a ButtonAccessible once Qt asks
 * for the button's object. From then on state and name are read live from the button, while
 * actions go back to it as clicks. What this class does not handle itself falls through to
 * QAccessibleWidget.
 */
#include "design/ButtonAccessible.h"

#include <QAbstractButton>

namespace {

constexpr char roleProperty[] = "quorvaneAccessibleRole";

QAccessibleInterface *buttonFactory(const QString &, QObject *object)
{
    auto *button = qobject_cast<QAbstractButton *>(object);
    if (!button)
        return nullptr;
    const QVariant role = button->property(roleProperty);
    return role.isValid() ? new ButtonAccessible(button, QAccessible::Role(role.toInt())) : nullptr;
}

// The role decides, not isCheckable(): a checkable button attached as a page tab offers Press but
// no Toggle.
bool isToggle(QAccessible::Role role)
{
    return role == QAccessible::CheckBox || role == QAccessible::RadioButton;
}

} // namespace

ButtonAccessible::ButtonAccessible(QAbstractButton *button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

void ButtonAccessible::attach(QAbstractButton *button, QAccessible::Role role)
{
    static const bool installed = [] {
        QAccessible::installFactory(buttonFactory);
        return true;
    }();
    Q_UNUSED(installed);
    button->setProperty(roleProperty, int(role));
}

QAbstractButton *ButtonAccessible::button() const
{
    // The cast holds because the constructor accepts nothing but a QAbstractButton.
    return static_cast<QAbstractButton *>(widget());
}

QString ButtonAccessible::text(QAccessible::Text t) const
{
    // A name set on the widget wins; else the title serves, without its mnemonic marker: "&Save"
    // is read as "Save".
    if (t == QAccessible::Name && button()->accessibleName().isEmpty()) {
        QString title = button()->text();
        return title.remove(u'&');
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State ButtonAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    if (role() == QAccessible::PageTab) {
        s.selectable = true;
        s.selected = button()->isChecked();
    } else if (button()->isCheckable()) {
        s.checkable = true;
        s.checked = button()->isChecked();
    }
    s.pressed = button()->isDown();
    return s;
}

QStringList ButtonAccessible::actionNames() const
{
    QStringList names;
    if (widget()->isEnabled()) {
        if (isToggle(role()))
            names << toggleAction();
        names << pressAction();
    }
    // The base class adds its own actions, such as setting the focus, which doAction() hands back
    // to it.
    return names + QAccessibleWidget::actionNames();
}

void ButtonAccessible::doAction(const QString &actionName)
{
    // Press and Toggle share one path, so the checked state changes through the click itself and
    // clicked() is emitted for both.
    if (actionName == pressAction() || (actionName == toggleAction() && isToggle(role()))) {
        // Does nothing while the button is disabled.
        button()->animateClick();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList ButtonAccessible::keyBindingsForAction(const QString &actionName) const
{
    // Both actions lead to the same click, so both report the button's shortcut; without one the
    // base class answers.
    if (actionName == pressAction() || actionName == toggleAction()) {
        const QKeySequence shortcut = button()->shortcut();
        if (!shortcut.isEmpty())
            return {shortcut.toString(QKeySequence::NativeText)};
    }
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
