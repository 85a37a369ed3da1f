/*
 * Manages the life of a window that has no parent: show() builds it when there is none, and
 * close() or the destructor takes it down with deleteLater(). The window's two callbacks turn the
 * user's attempts to leave into a request on the model, which the view answers with its question.
 * m_closing is what lets close() past that refusal.
 */
#include "onboarding/OnboardingWindowController.h"

#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingWindow.h"

#include <QVBoxLayout>

OnboardingWindowController::OnboardingWindowController(OnboardingModel &model, OnboardingView::Services services,
                                                       QObject *parent)
    : QObject(parent), m_model(model), m_services(services)
{
}

OnboardingWindowController::~OnboardingWindowController()
{
    if (m_window) {
        m_closing = true;
        // hide() sends no close event, so shouldClose is not asked while the controller is being
        // destroyed.
        m_window->hide();
        m_window->deleteLater();
    }
}

OnboardingView *OnboardingWindowController::view() const
{
    return m_window ? m_window->findChild<OnboardingView *>() : nullptr;
}

void OnboardingWindowController::makeWindow()
{
    auto *window = new OnboardingWindow;
    // Closing only hides the window; the controller decides when it is deleted.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(tr("Welcome to Quorvane"));
    window->setAccessibleName(tr("Welcome to Quorvane"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OnboardingView(m_model, m_services));
    window->setFixedSize(OnboardingView::fixedSize);
    // Centring uses the frame's size, so it follows setFixedSize().
    window->centreOnScreen();
    window->shouldClose = [this] {
        if (m_closing)
            return true;
        m_model.setAskingToSkip(true);
        return false;
    };
    // The window is deleted only later and can outlive the controller; the guarded pointer then
    // makes onCancel do nothing.
    QPointer<OnboardingWindowController> controller(this);
    window->onCancel = [controller] {
        if (controller)
            controller->m_model.setAskingToSkip(true);
    };
    m_window = window;
}

void OnboardingWindowController::show()
{
    if (!m_window)
        makeWindow();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void OnboardingWindowController::close()
{
    m_closing = true;
    if (!m_window)
        return;
    OnboardingWindow *window = m_window;
    // Cleared before closing, so anything that runs during the close already finds no window here.
    m_window = nullptr;
    window->close();
    window->deleteLater();
}

// isVisible() stays true for a minimised window, hence the separate test for it.
bool OnboardingWindowController::handleShortcut()
{
    // Shown is enough, whichever window has the focus: the panel never opens over the
    // walkthrough. An iconified window is not shown.
    if (!m_window || !m_window->isVisible() || m_window->isMinimized())
        return false;
    m_model.setShortcutFired(true);
    return true;
}
