#pragma once

#include "onboarding/OnboardingModel.h"

#include <QWidget>

class MonoTag;
class StatusDot;
class ThemedLabel;

// Step 3: what Accessibility (sending Ctrl+V through XTest) adds, and whether this
// session grants it; when it does not, what is missing. Follows the model in place.
class AccessibilityStep final : public QWidget
{
    Q_OBJECT

public:
    explicit AccessibilityStep(OnboardingModel &model, QWidget *parent = nullptr);

    StatusDot *statusDot() const { return m_dot; }
    QString tagText() const;
    // Empty while access is granted.
    QString missingText() const;

    static QString obstacleText(AccessibilityTrust::Obstacle obstacle);

private:
    void showState();

    OnboardingModel &m_model;
    StatusDot *m_dot;
    MonoTag *m_granted;
    MonoTag *m_notGranted;
    ThemedLabel *m_missing;
};
