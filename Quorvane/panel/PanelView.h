#pragma once

#include "panel/PanelFocus.h"

#include <QWidget>

#include <optional>

class ActionPaletteCard;
class ClipListView;
class Clock;
class EmptyStateView;
class LockedPanelView;
class PanelViewModel;
class PreviewPane;
class QHBoxLayout;
class QStackedLayout;
class QStackedWidget;
class SearchRow;
class StatusLine;
class TypeRail;

// The panel's rounded card and what fills it: the locked screen while the lock is
// engaged; otherwise the search row, the type rail, the clip list with the preview
// beside it (or an error or empty state in their place), the status line, and the
// action palette over everything while it is open. Owns which field has the focus.
class PanelView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int cornerRadius = 22;
    // The radius drawn: square corners where windows are not composited, as the corners'
    // see-through pixels would show black.
    static int shownCornerRadius();
    static constexpr int listWidthWithPreview = 300;
    // The preview shows above this width; the key hints from compactBelow on.
    static constexpr int previewAbove = 640;
    static constexpr int compactBelow = 700;

    // `clock` gives the time the countdowns and expiries show.
    PanelView(PanelViewModel &model, const Clock &clock, QWidget *parent = nullptr);

    std::optional<PanelFocus> focus() const;
    void setFocusTarget(PanelFocus focus);

    bool isShowingLocked() const;
    // Whether the history is locked now, shown or not: accessibility then sees only
    // the locked screen.
    bool isHistoryLocked() const;
    bool isShowingPreview() const;
    bool isCompact() const;
    // The empty or error state in place of the list, when one shows.
    EmptyStateView *emptyState() const;

    SearchRow &searchRow() const { return *m_searchRow; }
    TypeRail &typeRail() const { return *m_rail; }
    StatusLine &statusLine() const { return *m_status; }
    ClipListView &list() const { return *m_list; }
    LockedPanelView &lockedView() const { return *m_locked; }
    QWidget &previewArea() const { return *m_preview; }
    ActionPaletteCard &paletteCard() const { return *m_paletteCard; }
    QWidget &paletteOverlay() const { return *m_overlay; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refreshLock();
    void refreshContent();
    void refreshLayout();
    void refreshPalette();
    void focusSearchSoon();
    void watchLock();
    void showEmptyState(EmptyStateView *state);

    PanelViewModel &m_model;
    QStackedLayout *m_screens = nullptr;
    LockedPanelView *m_locked = nullptr;
    QWidget *m_main = nullptr;
    SearchRow *m_searchRow = nullptr;
    TypeRail *m_rail = nullptr;
    StatusLine *m_status = nullptr;
    QStackedWidget *m_content = nullptr;
    QWidget *m_listAndPreview = nullptr;
    ClipListView *m_list = nullptr;
    QWidget *m_previewRule = nullptr;
    QWidget *m_preview = nullptr;
    PreviewPane *m_previewPane = nullptr;
    ActionPaletteCard *m_paletteCard = nullptr;
    EmptyStateView *m_empty = nullptr;
    QString m_emptyKey;
    QWidget *m_overlay = nullptr;
    QWidget *m_border = nullptr;
    QMetaObject::Connection m_lockConnection;
    bool m_shownOnce = false;
};
