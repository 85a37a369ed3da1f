#pragma once

#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindow.h"

#include <QObject>
#include <QPointer>

class OnboardingModel;


// Creates, shows and closes the walkthrough's window over one model. The window is
// built on the first show; the user cannot close it directly (the close button and
// Escape ask "Skip onboarding?"), only close() does. Main thread only.
class OnboardingWindowController final : public QObject
{
    Q_OBJECT

public:
    OnboardingWindowController(OnboardingModel &model, OnboardingView::Services services, QObject *parent = nullptr);
    ~OnboardingWindowController() override;

    OnboardingModel &model() const { return m_model; }
    // None before the first show and after close().
    OnboardingWindow *window() const { return m_window; }
    OnboardingView *view() const;

    // Builds the window if needed, then raises and activates it.
    void show();
    // Closes the window without asking and lets it go (deleted once control returns to
    // the event loop, so a handler still running on it is safe).
    void close();
    // The global shortcut, offered to the walkthrough first: taken (and recorded as
    // tried) while its window is shown, on any step and whichever window has the focus,
    // so the panel never opens over it.
    bool handleShortcut();

private:
    void makeWindow();

    OnboardingModel &m_model;
    OnboardingView::Services m_services;
    QPointer<OnboardingWindow> m_window;
    bool m_closing = false;
};
