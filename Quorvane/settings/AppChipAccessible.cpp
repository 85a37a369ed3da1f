/*
 * Plugs the chips into Qt's accessibility and gives them a removal action. Once install() has run,
 * Qt asks chipFactory for an interface to an object, and that interface turns the action into the
 * chip's own removeRequested signal. The translated action name is also the key by which doAction
 * and keyBindingsForAction recognise it.
 */
#include "settings/AppChipAccessible.h"

#include "settings/AppChip.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMetaObject>

namespace {

QAccessibleInterface *chipFactory(const QString &, QObject *object)
{
    // For an object that is not a chip the null answer lets Qt try its other factories.
    auto *chip = qobject_cast<AppChip *>(object);
    return chip ? new AppChipAccessible(chip) : nullptr;
}

} // namespace

AppChipAccessible::AppChipAccessible(AppChip *chip) : QAccessibleWidget(chip) {}

void AppChipAccessible::install()
{
    // The initialiser of a function's static runs once, so repeated calls do not register the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(chipFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QString AppChipAccessible::removeAction()
{
    return QCoreApplication::translate("AppChip", "Remove");
}

QStringList AppChipAccessible::actionNames() const
{
    return QAccessibleWidget::actionNames() << removeAction();
}

void AppChipAccessible::doAction(const QString &actionName)
{
    if (actionName == removeAction()) {
        // From the event loop: the chip goes with the removal, and the screen reader's
        // call returns first.
        auto *chip = static_cast<AppChip *>(widget());
        QMetaObject::invokeMethod(
            chip, [chip] { emit chip->removeRequested(chip->bundleID()); }, Qt::QueuedConnection);
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList AppChipAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == removeAction())
        return {QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
