#include "onboarding/OnboardingCoordinator.h"

#include "capture/ClipCaptureService.h"
#include "onboarding/OnboardingWindowController.h"
#include "preferences/SettingsStore.h"

OnboardingCoordinator::OnboardingCoordinator(Services services, QObject *parent)
    : QObject(parent), m_services(services)
{
}

OnboardingCoordinator::~OnboardingCoordinator()
{
    for (const auto &connection : m_pauseWatch)
        disconnect(connection);
    delete m_controller;
    delete m_model;
}

bool OnboardingCoordinator::isDueAtLaunch(bool completed, std::optional<qint64> clipCount)
{
    return !completed && (!clipCount || *clipCount == 0);
}

void OnboardingCoordinator::show()
{
    if (m_controller) {
        m_controller->show();
        return;
    }
    holdCapture();
    m_model = new OnboardingModel(OnboardingModel::Step::welcome, m_services.model);
    m_model->onFinish = [this](bool) { finish(); };
    m_controller = new OnboardingWindowController(*m_model, m_services.views);
    m_controller->show();
}

bool OnboardingCoordinator::handleShortcut()
{
    return m_controller && m_controller->handleShortcut();
}

void OnboardingCoordinator::finish()
{
    m_services.settings.set(SettingsKey::onboardingCompleted, true);
    // Called from a button's handler (or the skip question's) that still runs on the
    // window and the model: both go once control is back in the event loop.
    OnboardingWindowController *controller = m_controller;
    OnboardingModel *model = m_model;
    m_controller = nullptr;
    m_model = nullptr;
    if (controller) {
        controller->close();
        controller->deleteLater();
    }
    if (model)
        model->deleteLater();
    releaseCapture();
    emit finished();
}

void OnboardingCoordinator::holdCapture()
{
    ClipCaptureService *capture = m_services.capture;
    if (!capture || !capture->isRunning())
        return;
    m_heldPause = HeldPause{capture->isPaused(), capture->pausedUntil()};
    // Open-ended: a timed pause of the user's must not run out during the walkthrough
    // and let capture see the sample key.
    capture->pause(std::nullopt);
    m_ownPauseInForce = true;
    const auto changed = [this] { m_ownPauseInForce = false; };
    m_pauseWatch[0] = connect(capture, &ClipCaptureService::isPausedChanged, this, changed);
    m_pauseWatch[1] = connect(capture, &ClipCaptureService::pausedUntilChanged, this, changed);
}

void OnboardingCoordinator::releaseCapture()
{
    ClipCaptureService *capture = m_services.capture;
    for (auto &connection : m_pauseWatch)
        disconnect(connection);
    if (!capture)
        return;
    if (m_heldPause) {
        const HeldPause before = *m_heldPause;
        m_heldPause.reset();
        if (m_ownPauseInForce && capture->isPaused() && !capture->pausedUntil()) {
            if (!before.paused)
                capture->resume();
            else if (before.until)
                capture->pause(before.until); // ends at once if its time has passed
        }
        m_ownPauseInForce = false;
    }
    if (!capture->isRunning())
        capture->start();
}
