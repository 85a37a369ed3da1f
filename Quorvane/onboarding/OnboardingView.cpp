/*
 * Lays out the walkthrough from top to bottom and keeps it in line with the model, which holds the
 * state. A step change in the model runs showStep(), which swaps the step's widget; a request to
 * skip runs askToSkip(), whose question sends its answer back to the model. The constructor also
 * runs both once by hand, so a model already past the first step or already asking is shown as it
 * stands. Plain Return or Enter that reaches the view clicks the bar's primary button.
 */
#include "onboarding/OnboardingView.h"

#include "design/DesignStyle.h"
#include "design/HLine.h"
#include "design/PrimaryButton.h"
#include "onboarding/AccessibilityStep.h"
#include "onboarding/BottomBar.h"
#include "onboarding/ClipboardStep.h"
#include "onboarding/DemoStep.h"
#include "onboarding/ProgressDots.h"
#include "onboarding/ShortcutStep.h"
#include "onboarding/WelcomeStep.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

OnboardingView::OnboardingView(OnboardingModel &model, Services services, QWidget *parent)
    : QWidget(parent), m_model(model), m_services(services)
{
    setFixedSize(fixedSize);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *dotsArea = new QWidget;
    // 20 of margin above and 44 for the dots: at 6 high and centred, they start at 20 + (44 - 6) /
    // 2 = 39.
    dotsArea->setFixedHeight(44 + 20);
    auto *dotsLayout = new QVBoxLayout(dotsArea);
    dotsLayout->setContentsMargins(0, 20, 0, 0);
    // The step's value serves as a dot number, and dots count from 1: a value outside 1 to 5 would
    // leave no dot wide or in the accent.
    m_dots = new ProgressDots(int(m_model.step()), 5);
    dotsLayout->addWidget(m_dots, 0, Qt::AlignCenter);
    column->addWidget(dotsArea);

    m_stepArea = new QVBoxLayout;
    m_stepArea->setContentsMargins(44, 10, 44, 0);
    column->addLayout(m_stepArea, 1);

    column->addWidget(new HLine);
    m_bar = new BottomBar(m_model);
    column->addWidget(m_bar);

    connect(&m_model, &OnboardingModel::stepChanged, this, &OnboardingView::showStep);
    connect(&m_model, &OnboardingModel::askingToSkipChanged, this, &OnboardingView::askToSkip);
    // showStep() uses the dots, the step area and the bar, so all three must exist by now.
    showStep();
    askToSkip(m_model.askingToSkip());
}

// Hiding the old step can leave the focus nowhere or on a hidden widget; the view then takes it at
// the end, so that Return still reaches keyPressEvent().
void OnboardingView::showStep()
{
    m_dots->setCurrent(int(m_model.step()));
    if (m_step) {
        // A button of the old step may be what got here: its handler returns first.
        m_step->hide();
        // Until the event loop deletes it, the old step stays in the layout, but hidden it takes
        // no room there.
        m_step->deleteLater();
    }
    switch (m_model.step()) {
    case OnboardingModel::Step::welcome:
        m_step = new WelcomeStep;
        break;
    case OnboardingModel::Step::clipboard:
        m_step = new ClipboardStep(m_model);
        break;
    case OnboardingModel::Step::accessibility:
        m_step = new AccessibilityStep(m_model);
        break;
    case OnboardingModel::Step::demo:
        m_step = new DemoStep(m_model);
        break;
    case OnboardingModel::Step::shortcut:
        m_step = new ShortcutStep(m_model, m_services.panelShortcut, m_services.loginItem);
        break;
    }
    m_stepArea->addWidget(m_step);
    // Read and reached by Tab above the bar, where it is drawn, though made after it.
    m_step->stackUnder(m_bar);
    m_bar->followInTabOrder(m_step);
    if (isVisible())
        m_step->show();
    // Return belongs to the primary button whatever the step holds.
    if (QWidget *focused = focusWidget(); !focused || !focused->isVisible())
        setFocus();
}

void OnboardingView::askToSkip(bool asking)
{
    // One question at a time: a second request while it is open adds nothing. The handlers below
    // set the flag back to false, which comes through here and stops.
    if (!asking || m_question)
        return;
    auto *question = new QMessageBox(this);
    question->setIcon(QMessageBox::Question);
    // The question is the message; the window's title, as the Clear alerts', only names it.
    question->setWindowTitle(tr("Onboarding"));
    question->setText(tr("Skip onboarding?"));
    question->setInformativeText(tr("You can replay it any time from Settings > About."));
    QPushButton *skip = question->addButton(tr("Skip"), QMessageBox::DestructiveRole);
    QPushButton *keepGoing = question->addButton(tr("Keep going"), QMessageBox::RejectRole);
    question->setDefaultButton(keepGoing);
    // Both Return and Escape choose to keep going, so skipping takes a deliberate choice.
    question->setEscapeButton(keepGoing);
    question->setWindowModality(Qt::WindowModal);
    m_question = question;
    // m_question is cleared before the model is told, so a new request made during those calls can
    // open a new question.
    connect(question, &QMessageBox::buttonClicked, this, [this, question, skip](QAbstractButton *button) {
        m_question = nullptr;
        question->deleteLater();
        m_model.setAskingToSkip(false);
        if (button == skip)
            m_model.skipAll();
    });
    // Closed any other way (its close button): the question is answered "Keep going".
    connect(question, &QMessageBox::finished, this, [this, question] {
        // After a button press the pointer is already empty or holds a newer question, which must
        // stay.
        if (m_question == question)
            m_question = nullptr;
        question->deleteLater();
        m_model.setAskingToSkip(false);
    });
    // open() returns at once, so the box lives on the heap and its handlers delete it.
    question->open();
}

void OnboardingView::keyPressEvent(QKeyEvent *event)
{
    // The keypad's Enter carries KeypadModifier, which is masked off so that it counts as plain;
    // Shift+Return fails the test and goes to QWidget.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (PrimaryButton *primary = m_bar->primaryButton(); primary->isEnabled())
            primary->click();
        // The key is used up even when the button is disabled.
        return;
    }
    QWidget::keyPressEvent(event);
}

void OnboardingView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), DesignStyle::color(Theme::surface));
}
