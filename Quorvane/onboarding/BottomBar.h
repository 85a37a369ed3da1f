#pragma once

#include "onboarding/OnboardingModel.h"

#include <QWidget>

class BackButton;
class PrimaryButton;
class OutlineButton;
class QHBoxLayout;

// The strip along the bottom of the walkthrough: Back (on every step but the first),
// the step's secondary button while it offers one, and the primary button, which is
// the window's default (Return) and is disabled while the step cannot be left. Titles
// follow the model as it changes.
class BottomBar final : public QWidget
{
    Q_OBJECT

public:
    explicit BottomBar(OnboardingModel &model, QWidget *parent = nullptr);

    BackButton *backButton() const { return m_back; }
    // None while the step offers no secondary button.
    OutlineButton *secondaryButton() const { return m_secondary; }
    PrimaryButton *primaryButton() const { return m_primary; }

    // Puts the bar's buttons after the last Tab stop inside `above`, which is drawn
    // above the bar but was made after it.
    void followInTabOrder(QWidget *above);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    OnboardingModel &m_model;
    QHBoxLayout *m_row;
    BackButton *m_back;
    OutlineButton *m_secondary = nullptr;
    PrimaryButton *m_primary;
};
