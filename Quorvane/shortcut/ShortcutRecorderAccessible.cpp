/*
 * Gives each ShortcutRecorder its own accessible interface through a factory. The state is read
 * from the recorder on every query, and the press action returns to it as a click, so recording is
 * toggled by the same path as with the mouse.
 */
#include "shortcut/ShortcutRecorderAccessible.h"

#include "shortcut/ShortcutRecorder.h"

namespace {

QAccessibleInterface *recorderFactory(const QString &, QObject *object)
{
    auto *recorder = qobject_cast<ShortcutRecorder *>(object);
    // Null for other objects leaves them to the remaining factories and to Qt's own.
    return recorder ? new ShortcutRecorderAccessible(recorder) : nullptr;
}

} // namespace

ShortcutRecorderAccessible::ShortcutRecorderAccessible(ShortcutRecorder *recorder)
    : QAccessibleWidget(recorder, QAccessible::Button)
{
}

void ShortcutRecorderAccessible::install()
{
    // The static's initialiser runs once, so the factory is installed a single time however many
    // recorders are made.
    static const bool installed = [] {
        QAccessible::installFactory(recorderFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

ShortcutRecorder *ShortcutRecorderAccessible::recorder() const
{
    // The cast holds because the constructor accepts nothing but a ShortcutRecorder.
    return static_cast<ShortcutRecorder *>(widget());
}

QAccessible::State ShortcutRecorderAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    // On while recording, as a toggle button reads: the state screen readers follow.
    s.checkable = true;
    s.checked = recorder()->isRecording();
    s.pressed = recorder()->isDown();
    return s;
}

QStringList ShortcutRecorderAccessible::actionNames() const
{
    QStringList names;
    if (widget()->isEnabled())
        names << pressAction();
    return names + QAccessibleWidget::actionNames();
}

void ShortcutRecorderAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction()) {
        recorder()->animateClick();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}
