#pragma once

#include "onboarding/OnboardingModel.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class BottomBar;
class LoginItem;
class PanelShortcut;
class ProgressDots;
class QMessageBox;
class QVBoxLayout;

// The walkthrough's content: the progress dots, the current step's view (built afresh
// on every step, so a step's own state starts over), a hairline and the bottom bar, on
// the surface colour. While the model asks, it shows the "Skip onboarding?" question.
class OnboardingView final : public QWidget
{
    Q_OBJECT

public:
    // What the shortcut step works on; either may be missing (tests, galleries).
    struct Services
    {
        PanelShortcut *panelShortcut = nullptr;
        LoginItem *loginItem = nullptr;
    };

    static constexpr QSize fixedSize{640, 480};

    OnboardingView(OnboardingModel &model, Services services, QWidget *parent = nullptr);

    OnboardingModel &model() const { return m_model; }
    ProgressDots *progressDots() const { return m_dots; }
    BottomBar *bottomBar() const { return m_bar; }
    // The current step's view.
    QWidget *stepView() const { return m_step; }
    // The skip question while it is open.
    QMessageBox *skipQuestion() const { return m_question; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Return and Enter press the primary button, from wherever they were not taken.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showStep();
    void askToSkip(bool asking);

    OnboardingModel &m_model;
    Services m_services;
    ProgressDots *m_dots;
    QVBoxLayout *m_stepArea;
    QWidget *m_step = nullptr;
    BottomBar *m_bar;
    QPointer<QMessageBox> m_question;
};
