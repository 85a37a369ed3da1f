#pragma once

#include <QPoint>

#include <optional>

class QMouseEvent;
class QWidget;

// A press on a window's background that becomes the window manager's move (or resize
// at an edge) only once the pointer has travelled the drag distance with the button
// held. A click or a touchpad's tap, whose press and release arrive together, stays a
// click: a move started on the press would run on with no button held, the window
// following the pointer and the window manager taking the next keys.
class BackgroundDrag
{
public:
    explicit BackgroundDrag(QWidget &window) : m_window(window) { }

    // A left press at the event's point; `edges` empty: the drag moves the window.
    void press(const QMouseEvent &event, Qt::Edges edges = {});
    // True when this motion handed the drag to the window manager.
    bool move(const QMouseEvent &event);
    void release();

private:
    struct Pending
    {
        QPoint globalPosition;
        Qt::Edges edges;
    };

    QWidget &m_window;
    std::optional<Pending> m_pending;
};
