#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

class QAbstractButton;

// A drawn button as assistive technology sees it (over AT-SPI on Linux). Its Press
// and, for a checkable button, Toggle actions click the button, as a mouse click or
// the space bar does: Qt's own Toggle only flips the checked state and never emits
// clicked(), where the button's work is done. The click comes from the event loop, so
// a dialog the click opens does not hold up the screen reader's call.
class ButtonAccessible final : public QAccessibleWidget
{
public:
    ButtonAccessible(QAbstractButton *button, QAccessible::Role role);

    // Makes `button` answer through this class, with `role`: first thing in its
    // constructor, as a name set before would make Qt's own answer. A page tab is
    // selected rather than checked while its button is checked.
    static void attach(QAbstractButton *button, QAccessible::Role role);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QAbstractButton *button() const;
};
