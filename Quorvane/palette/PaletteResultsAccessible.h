#pragma once

#include <QAccessibleWidget>
#include <QHash>

class PaletteResultsList;

// The palette's rows as a screen reader hears them: a list of items named by their
// transforms, the highlighted one (the one Return applies) marked selected. Press on a
// row does what a click on it does: highlights it and pastes its result. No row claims
// the focus: the typing stays in the palette's search field.
class PaletteResultsAccessible final : public QAccessibleWidget
{
public:
    explicit PaletteResultsAccessible(PaletteResultsList *list);
    ~PaletteResultsAccessible() override;

    // Makes every palette list answer through this class.
    static void install();

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    // Tells assistive technology that the highlight moved.
    static void highlightMoved(PaletteResultsList *list, int oldRow, int newRow);

private:
    PaletteResultsList *list() const;

    // The element made for each transform id, kept while the palette offers it.
    mutable QHash<QString, QAccessible::Id> m_rows;
};
