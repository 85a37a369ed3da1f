#pragma once

#include <QAccessibleWidget>
#include <QHash>

class ClipListView;

// The clip list as a screen reader hears it: a list whose section headers are headings
// and whose clip rows are items, the selected clip (the one Ctrl+Return pastes) marked
// selected. Press on a clip row selects it, as a click does.
class ClipListAccessible final : public QAccessibleWidget
{
public:
    explicit ClipListAccessible(ClipListView *view);
    ~ClipListAccessible() override;

    // Makes every clip list answer through this class.
    static void install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // Tells assistive technology that the selected clip changed.
    static void selectionChanged(ClipListView *view, int oldRow, int newRow);

private:
    ClipListView *view() const;

    // The element made for each row identity, kept while the row is listed.
    mutable QHash<QString, QAccessible::Id> m_rows;
};
