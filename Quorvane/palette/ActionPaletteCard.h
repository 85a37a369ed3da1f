#pragma once

#include <QWidget>

class ActionPalette;
class PaletteFooter;
class PaletteResultsList;
class ThemedLabel;
class QLineEdit;

// The Ctrl+K palette card drawn over the panel: a search field, the transforms offered
// for the selected clip and the live preview of the highlighted one; or, when the clip
// is blocked or nothing matches, one line saying so. Reads the palette's state and calls
// its operations; keeps none of its own.
//
// Keys in the search field: Up and Down move the highlight, Return and Ctrl+Return paste
// the result, Alt+Return copies it, Escape and Ctrl+K close the palette. The panel
// window may take these first; the card handles them when it sees them.
class ActionPaletteCard final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int cardWidth = 360;
    static constexpr int messageHeight = 84;

    explicit ActionPaletteCard(ActionPalette &palette, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    PaletteResultsList *resultsList() const { return m_list; }
    PaletteFooter *footer() const { return m_footer; }
    // The line shown in place of the list and footer; hidden while listing.
    ThemedLabel *message() const { return m_message; }

    // What the card shows now.
    enum class State { blocked, empty, listing };
    State state() const;

    // Puts the keyboard in the search field (the panel calls it as the palette opens).
    void focusSearchField();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    bool handleKey(const class QKeyEvent &event);
    void applyFieldColors();

    ActionPalette &m_palette;
    QLineEdit *m_search;
    QWidget *m_listing;
    PaletteResultsList *m_list;
    PaletteFooter *m_footer;
    ThemedLabel *m_message;
};
