#pragma once

#include <QAccessibleWidget>

class AppChip;

// An excluded application's chip as assistive technology sees it: named by the
// application, with a Remove action at all times. The chip's remove button shows only
// under the pointer or the focus, so a screen reader reaches the removal through the
// chip itself, as the Delete key does.
class AppChipAccessible final : public QAccessibleWidget
{
public:
    explicit AppChipAccessible(AppChip *chip);

    // Makes every chip answer through this class: before the first chip is made.
    static void install();
    static QString removeAction();

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;
};
