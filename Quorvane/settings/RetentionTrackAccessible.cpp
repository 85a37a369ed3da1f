/*
 * Presents the track to assistive technology as a slider over stop indexes, from 0 to the number
 * of stops less one. A factory registered with Qt creates the interface when one is asked for.
 * Reads come straight from the track, so no copy of the selection can go out of date; changes go
 * through its chooseStop(), and so repaint and report like a click.
 */
#include "settings/RetentionTrackAccessible.h"

#include "settings/RetentionTrack.h"

namespace {

QAccessibleInterface *retentionTrackFactory(const QString &, QObject *object)
{
    if (auto *track = qobject_cast<RetentionTrack *>(object))
        return new RetentionTrackAccessible(track);
    // Null tells Qt that this factory does not handle the object, so it looks further.
    return nullptr;
}

} // namespace

RetentionTrackAccessible::RetentionTrackAccessible(RetentionTrack *track)
    : QAccessibleWidget(track, QAccessible::Slider)
{
}

void RetentionTrackAccessible::install()
{
    // The static's initialiser runs once, however many tracks call this from their constructors.
    static const bool installed = [] {
        QAccessible::installFactory(retentionTrackFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

RetentionTrack *RetentionTrackAccessible::track() const
{
    return static_cast<RetentionTrack *>(widget());
}

QString RetentionTrackAccessible::text(QAccessible::Text t) const
{
    // The bridge to AT-SPI passes on only a number as the value: the stop's words
    // ("Forever") go in the description too, which screen readers say after it.
    if (t == QAccessible::Value || (t == QAccessible::Description && track()->accessibleDescription().isEmpty()))
        return track()->stops().at(track()->selectedIndex()).label;
    return QAccessibleWidget::text(t);
}

void *RetentionTrackAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The result is an untyped pointer, so the cast must first select the value interface's part
    // of this object; returning plain `this` would give the wrong address.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QVariant RetentionTrackAccessible::currentValue() const
{
    return int(track()->selectedIndex());
}

// Of 5 stops, 2 selects the third, while 5 is turned down by chooseStop() and a value that is no
// number here. Setting the current index reports nothing.
void RetentionTrackAccessible::setCurrentValue(const QVariant &value)
{
    bool ok = false;
    const int index = value.toInt(&ok);
    if (ok && index != track()->selectedIndex())
        track()->chooseStop(index);
}

QVariant RetentionTrackAccessible::maximumValue() const
{
    return int(track()->stops().size() - 1);
}

QVariant RetentionTrackAccessible::minimumValue() const
{
    return 0;
}

QVariant RetentionTrackAccessible::minimumStepSize() const
{
    return 1;
}

QStringList RetentionTrackAccessible::actionNames() const
{
    return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
}

void RetentionTrackAccessible::doAction(const QString &actionName)
{
    // No range check is needed: chooseStop() ignores -1 and an index past the last stop.
    const qsizetype selected = track()->selectedIndex();
    if (actionName == increaseAction())
        track()->chooseStop(selected + 1);
    else if (actionName == decreaseAction())
        track()->chooseStop(selected - 1);
    else
        QAccessibleWidget::doAction(actionName);
}

// These names must stay in step with the keys handled in RetentionTrack::keyPressEvent().
QStringList RetentionTrackAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == increaseAction())
        return {QStringLiteral("Right")};
    if (actionName == decreaseAction())
        return {QStringLiteral("Left")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
