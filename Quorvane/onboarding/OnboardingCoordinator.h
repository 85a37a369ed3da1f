#pragma once

#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingView.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <optional>

class ClipCaptureService;
class OnboardingWindowController;
class SettingsStore;

// What the application uses of the walkthrough: show it at first launch and on a
// replay, offer it the global shortcut first, and learn when it ended. It owns the
// model and the window for one showing at a time, stores the completion, and keeps
// capture off while the walkthrough is shown:
// - at first launch capture has not been started; it is started exactly once, when
//   the walkthrough is finished or skipped;
// - on a replay running capture is paused without an end; at the end the pause state
//   from before comes back, but only while the walkthrough's own pause is still in
//   force (a pause or resume the user chose meanwhile stands).
// Main thread only.
class OnboardingCoordinator final : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        OnboardingModel::Services model;
        SettingsStore &settings;
        // Paused, resumed or started around the walkthrough; none leaves capture alone.
        ClipCaptureService *capture = nullptr;
        OnboardingView::Services views;
    };

    explicit OnboardingCoordinator(Services services, QObject *parent = nullptr);
    ~OnboardingCoordinator() override;

    // The launch rule: shown when it was never completed and the store holds no clip
    // (or the clips could not be counted).
    static bool isDueAtLaunch(bool completed, std::optional<qint64> clipCount);

    // Shows the walkthrough from its first step; while one is shown, only brings its
    // window forward on the step it is on.
    void show();
    bool isShowing() const { return m_controller != nullptr; }
    // The global shortcut's first taker; true when the walkthrough took the press (the
    // panel must not toggle): while its window is shown, focused or not.
    bool handleShortcut();

    // The current showing, for tests and the galleries.
    OnboardingModel *model() const { return m_model; }
    OnboardingWindowController *controller() const { return m_controller; }

signals:
    // The walkthrough ended: completion stored, window closed, capture running (or
    // paused as before).
    void finished();

private:
    struct HeldPause
    {
        bool paused = false;
        std::optional<QDateTime> until;
    };

    void finish();
    void holdCapture();
    void releaseCapture();

    Services m_services;
    QPointer<OnboardingModel> m_model;
    QPointer<OnboardingWindowController> m_controller;
    // The pause state before the walkthrough paused running capture.
    std::optional<HeldPause> m_heldPause;
    bool m_ownPauseInForce = false;
    QMetaObject::Connection m_pauseWatch[2];
};
