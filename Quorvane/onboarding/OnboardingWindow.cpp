/*
 * Gives the walkthrough's window its behaviour and leaves the decisions to whoever sets the
 * callbacks: a close request is put to shouldClose and Escape to onCancel. It takes back
 * minimised, maximised and full-screen states, and centres itself a second time once its frame has
 * a size. Mouse events on the background go through m_drag.
 */
#include "onboarding/OnboardingWindow.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QWindow>

namespace {

// A read-only field does not count as editing, so Escape still cancels there. A spin box is tested
// by itself because it holds the focus in place of its inner line edit.
bool isEditingText(const QWidget *widget)
{
    if (!widget)
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox *>(widget) != nullptr;
}

} // namespace

OnboardingWindow::OnboardingWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
}

void OnboardingWindow::centreOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize frame = frameGeometry().size();
    // move() places the frame's top left corner.
    m_centring = true;
    // On a 1920 by 1040 area a 644 by 510 frame goes 638 right and 265 down from the area's
    // corner. The flag around the call keeps a move event it causes from centring again.
    move(area.topLeft() + QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2));
    m_centring = false;
}

bool OnboardingWindow::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowStateChange) {
        constexpr Qt::WindowStates refused = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
        // Only the refused bits are cleared, so the active state survives. The state change this
        // causes has none of them left and ends the exchange.
        if (windowState() & refused) {
            // After the window manager's change has settled, or it would undo this.
            QMetaObject::invokeMethod(
                this, [this, refused] { setWindowState(windowState() & ~refused); }, Qt::QueuedConnection);
        }
    }
    // The window manager's frame (a title bar, borders) is known only once it has framed
    // the window, after it is shown.
    if (event->type() == QEvent::Move && !m_centring && !m_centredWithFrame && isVisible()
        && frameGeometry().size() != size()) {
        // Set before centring and never reset, so later moves, such as the user's own drags, leave
        // the window where it was put.
        m_centredWithFrame = true;
        centreOnScreen();
    }
    return handled;
}

void OnboardingWindow::closeEvent(QCloseEvent *event)
{
    // Without a callback the close goes through.
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void OnboardingWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!isEditingText(QApplication::focusWidget()) && onCancel)
            onCancel();
        // Escape ends here even when nothing was called, because a field is being edited or
        // onCancel is empty.
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingWindow::mousePressEvent(QMouseEvent *event)
{
    // Only presses that no control took reach the window: its background.
    m_drag.press(*event);
    QWidget::mousePressEvent(event);
}

void OnboardingWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag.move(*event))
        event->accept();
    else
        QWidget::mouseMoveEvent(event);
}

void OnboardingWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_drag.release();
    QWidget::mouseReleaseEvent(event);
}
