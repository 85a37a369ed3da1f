#pragma once

#include "design/BackgroundDrag.h"

#include <QWidget>

#include <functional>

// The walkthrough's fixed 640 by 480 window, with only a close button. Neither the
// close button nor Escape closes it: both call their callbacks, which ask whether to
// skip. Escape is left to a text field being edited. Dragging its background moves it.
// A window manager that offers minimise or full screen all the same (openbox keeps
// both whatever the window asks) gets the window back as it was.
class OnboardingWindow final : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingWindow(QWidget *parent = nullptr);

    // Escape (or the platform's cancel key) outside text editing.
    std::function<void()> onCancel;
    // Whether a close request may close the window; asked for every close.
    std::function<bool()> shouldClose;

    // Centres the window with its frame on the primary screen's work area. Before the
    // window manager has framed it the frame is the window alone; the first move that
    // brings the frame's size in centres it again, frame and all.
    void centreOnScreen();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    BackgroundDrag m_drag{*this};
    bool m_centring = false;
    bool m_centredWithFrame = false;
};
