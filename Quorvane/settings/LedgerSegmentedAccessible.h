#pragma once

#include <QAccessibleWidget>
#include <QList>

class LedgerSegmented;

// A segmented control for assistive technology: a group named after its setting whose
// children are its options, each a radio button, checked while it is the selection.
// Press or Toggle on an option chooses it, as a click on it does. While the control has
// the keyboard focus, the chosen option is the element heard as focused.
class LedgerSegmentedAccessible final : public QAccessibleWidget
{
public:
    explicit LedgerSegmentedAccessible(LedgerSegmented *control);
    ~LedgerSegmentedAccessible() override;

    // Makes every segmented control answer through this class.
    static void install();

    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // Tells assistive technology that the chosen option changed, and, while the control
    // has the focus, that the focus went with it.
    static void selectionChanged(LedgerSegmented *control, qsizetype oldIndex, qsizetype newIndex);
    // Tells assistive technology that the control took the focus: the chosen option has it.
    static void focusEntered(LedgerSegmented *control);

private:
    LedgerSegmented *control() const;

    // One element per option, made when first asked for; the options never change.
    mutable QList<QAccessible::Id> m_segments;
};
