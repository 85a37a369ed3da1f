#pragma once

#include <QAccessibleWidget>

class RetentionTrack;

// The retention track for assistive technology: one adjustable element (a slider)
// whose value is the selected stop's label; an increment selects the next stop and a
// decrement the previous one, and nothing moves past the first or the last.
class RetentionTrackAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit RetentionTrackAccessible(RetentionTrack *track);

    // Makes every track answer through this class.
    static void install();

    QString text(QAccessible::Text t) const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    RetentionTrack *track() const;
};
