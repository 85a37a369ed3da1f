#include "design/BackgroundDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

void BackgroundDrag::press(const QMouseEvent &event, Qt::Edges edges)
{
    if (event.button() == Qt::LeftButton)
        m_pending = Pending{event.globalPosition().toPoint(), edges};
}

bool BackgroundDrag::move(const QMouseEvent &event)
{
    if (!m_pending)
        return false;
    if (!(event.buttons() & Qt::LeftButton)) {
        // The release went elsewhere.
        m_pending.reset();
        return false;
    }
    const QPoint travelled = event.globalPosition().toPoint() - m_pending->globalPosition;
    if (travelled.manhattanLength() < QApplication::startDragDistance())
        return false;
    const Qt::Edges edges = m_pending->edges;
    m_pending.reset();
    QWindow *window = m_window.windowHandle();
    if (!window)
        return false;
    if (edges)
        return window->startSystemResize(edges);
    // The window manager starts from where the pointer is now: the window first catches
    // up with the distance already travelled, so the point pressed stays under the pointer.
    m_window.move(m_window.pos() + travelled);
    return window->startSystemMove();
}

void BackgroundDrag::release()
{
    m_pending.reset();
}
