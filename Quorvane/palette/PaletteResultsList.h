#pragma once

#include <QListView>

class ActionPalette;
class PaletteResultsModel;

// The palette's result rows: at most five visible, the rest scrolled to as the highlight
// moves. A click, or a screen reader's Press, highlights a row and pastes its result.
// Never takes the keyboard focus: typing stays in the search field.
class PaletteResultsList final : public QListView
{
    Q_OBJECT

public:
    static constexpr int visibleRows = 5;
    static constexpr int inset = 6;

    explicit PaletteResultsList(ActionPalette &palette, QWidget *parent = nullptr);

    // min(rows, 5) x 27 + 12, whatever the content measures.
    static int heightFor(qsizetype rows);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Highlights `row` and pastes its result, as a click on it does.
    void clickRow(int row);

private:
    void resultsChanged();
    void highlightMoved(int index);

    ActionPalette &m_palette;
    PaletteResultsModel *m_model;
    int m_highlighted = -1;
};
