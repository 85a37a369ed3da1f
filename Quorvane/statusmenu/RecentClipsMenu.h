#pragma once

#include "statusmenu/ClipMenuRow.h"
#include "statusmenu/StatusMenu.h"

#include <QDateTime>
#include <QHash>

#include <functional>

class Clock;

// The recent-clips menu: clip rows are painted by the menu itself (icon column, fitted
// text, thumbnail, countdown, time column); rows show their Alt or Shift alternate while
// that key is held (a bare Alt retitles the rows instead of closing the menu); the menu
// keeps Ctrl-P, Ctrl-D and Ctrl-1 to Ctrl-9 (with Alt or Shift for the alternates) for
// itself, and typing jumps to the first row whose title starts with what was typed.
class RecentClipsMenu final : public StatusMenu
{
    Q_OBJECT

public:
    enum class Mode { paste, plainText, copyOnly };

    // Typed letters are one search while they come less than this far apart.
    static constexpr std::chrono::milliseconds typeSearchPause{1000};
    // The row's content starts this far inside its item.
    static constexpr int rowInset = 10;

    explicit RecentClipsMenu(const Clock &clock, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    // Shows the rows' titles for this mode (the keys held decide it while open).
    void setMode(Mode mode);
    static Mode modeFor(Qt::KeyboardModifiers modifiers);

    // Makes `action` a clip row painted from `row`; the action's text stays what screen
    // readers and tests see. The row leaves with its action.
    void setRow(QAction *action, ClipMenuRow row);
    const ClipMenuRow *row(const QAction *action) const;
    ClipMenuRow *row(const QAction *action);
    QList<QAction *> rowActions() const;
    const ClipMenuRow::Fonts &rowFonts() const { return m_fonts; }
    // Repaints one row after its content changed.
    void updateRow(QAction *action);

    // Row actions carry their clip id as data and one title per mode.
    static constexpr const char *titlesProperty = "quorvaneRowTitles";

    std::function<void()> onPinHighlighted;
    std::function<void()> onDeleteHighlighted;

signals:
    // Nothing is highlighted any more: the pointer went onto an item that cannot be
    // chosen (a header, the status or hint line, an expired row) or off the menu.
    // QMenu::hovered tells only of the items that take the highlight.
    void highlightCleared();

protected:
    bool event(QEvent *event) override;
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
    void paintEvent(QPaintEvent *event) override;
    void actionEvent(QActionEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool jumpTo(const QString &typed);

    const Clock &m_clock;
    Mode m_mode = Mode::paste;
    QHash<const QAction *, ClipMenuRow> m_rows;
    ClipMenuRow::Fonts m_fonts;
    QString m_typed;
    QDateTime m_lastTyped;
};
