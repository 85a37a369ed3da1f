#pragma once

#include <QListView>

#include <optional>

class ClipListModel;
class Clock;
class ClipRowDelegate;
class PanelViewModel;
class QTimer;

// The scrolling list of the panel: section headers and clip rows from the panel model.
// A click selects a clip, a double click pastes it; the selected row is kept in view.
// It never takes the keyboard focus: typing stays in the search field.
class ClipListView final : public QListView
{
    Q_OBJECT

public:
    // `clock` gives the time the countdowns show.
    ClipListView(PanelViewModel &model, const Clock &clock, QWidget *parent = nullptr);

    ClipListModel &rows() const { return *m_rows; }
    // The rectangle of a clip's row in the viewport; empty when it is not listed.
    QRect clipRect(qint64 id) const;
    // The row of the selected clip, when it is listed.
    std::optional<int> selectedRow() const;
    // What a click on a row does: a clip's row is selected.
    void clickRow(const QModelIndex &index);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void scrollToSelection();
    void announceSelection();
    void tick();
    void warmUpNext();

    PanelViewModel &m_model;
    ClipListModel *m_rows = nullptr;
    ClipRowDelegate *m_delegate = nullptr;
    QTimer *m_countdowns = nullptr;
    // Draws the rows' fonts off screen, a piece per idle turn, after each show's first
    // paint.
    QTimer *m_warmUp = nullptr;
    int m_warmUpPiece = 0;
    bool m_warmUpPending = false;
    // A selection changed while the list was hidden.
    bool m_scrollPending = false;
    // The row assistive technology last heard was selected.
    int m_announcedRow = -1;
};
