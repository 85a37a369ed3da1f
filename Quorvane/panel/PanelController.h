#pragma once

#include "preferences/PanelPositionChoice.h"

#include <QObject>

#include <functional>

class ClipPanel;
class Clock;
class PanelView;
class PanelViewModel;
class QKeyEvent;
class QTimer;

// Owns the panel window for the life of the program: shows it on the screen under the
// pointer at the chosen position, fades it in, hides it on Escape, when another window
// (another application's or our own, as the settings) takes the focus and when the
// model asks (before a paste), and hands every key press to the model's key table
// before the focused field sees it. Main thread only.
class PanelController : public QObject
{
    Q_OBJECT

public:
    using PositionProvider = std::function<PanelPositionChoice()>;

    static constexpr int fadeMs = 140;
    static constexpr int reducedFadeMs = 80;
    // How long the window manager may take to give the panel the keyboard once it is on
    // the screen; the time the show itself takes on a busy machine does not count.
    static constexpr int focusPatienceMs = 2000;

    // Builds the window hidden; `positionProvider` is read at every show.
    // `clock` gives the views their time (countdowns, expiries).
    PanelController(PanelViewModel &model, const Clock &clock, PositionProvider positionProvider,
                    QObject *parent = nullptr);
    ~PanelController() override;

    ClipPanel &panel() const { return *m_panel; }
    PanelView &view() const { return *m_view; }
    bool isVisible() const;

    // Whether to shorten the fade; none counts as no.
    std::function<bool()> reduceMotion;
    // Whether, as the window manager sees it, a window of another application is the
    // active one. With it the panel hides only then, or when another window of ours
    // takes the focus: the window manager's own move grab also takes the focus away
    // for a moment. Without it every loss of the focus hides the panel.
    std::function<bool()> anotherApplicationActive;
    // Whether the window manager has made the window with this id the active one. With
    // it the panel counts as having the keyboard only once the window manager says so:
    // Qt can name the panel its focus window while the keyboard still goes elsewhere.
    std::function<bool(quint64 window)> isActiveWindow;
    // Asks the window manager to make the window with this id the active one, as the
    // user's own request. Without it Qt's request is used, which Qt does not send while
    // it counts the panel active already (as it can from before its last hide), and
    // which openbox turns down at the map for a tool window while another window of ours
    // is mapped.
    std::function<void(quint64 window)> activate;

    // Prepares the model, places the window and fades it in; also when already visible.
    void showPanel();
    // The model's hide hook: the model is told, then the window goes.
    void hidePanel();
    // The global shortcut: hides a visible panel, else shows it.
    void togglePanel();
    // Escape: closes an open palette first, else hides the panel.
    void cancelPressed();
    // After an authentication prompt took the focus away.
    void refocus();
    // True when the key was handled and must go no further.
    bool handleKey(const QKeyEvent &event);
    // The window manager made another window the active one.
    void activeWindowChanged();

signals:
    // The panel has the keyboard (after a show, or back after a window manager's
    // move), as Qt or the window manager tells it.
    void focused();
    // A shown panel will not have the keyboard: it was hidden first, or the window
    // manager left the keyboard elsewhere for focusPatienceMs after it appeared.
    void focusMissed();

private:
    void focusLost();
    void tookFocus();
    bool panelHasFocus() const;
    void askForFocus();
    // Whether Qt gave the focus to another window of this program than the panel and
    // the prompts it opened.
    bool anotherOwnWindowFocused() const;

    PanelViewModel &m_model;
    PositionProvider m_positionProvider;
    ClipPanel *m_panel = nullptr;
    PanelView *m_view = nullptr;
    // Whether the panel had the keyboard since it was last shown: until then the active
    // window is still the one it opened over.
    bool m_hadFocus = false;
    // From the panel's appearance on the screen until it has the keyboard.
    QTimer *m_focusPatience = nullptr;
};
