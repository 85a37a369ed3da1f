/*
 * Builds the walkthrough step where the user records the panel shortcut, tries it and chooses
 * whether the program starts at login. The constructor lays out the rows once; after that only
 * their state changes. The test row follows the model: its change signal leads to showFired, which
 * swaps the symbol and reveals the confirmation. The login row follows the system: a click asks
 * the login item for a change, then the toggle is set again from the status it reports.
 */
#include "onboarding/ShortcutStep.h"

#include "design/DesignStyle.h"
#include "design/HLine.h"
#include "shortcut/ShortcutRecorder.h"
#include "design/SymbolView.h"
#include "design/TealToggle.h"
#include "design/ThemedLabel.h"
#include "onboarding/StepHeader.h"
#include "platform/LoginItem.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ShortcutStep::ShortcutStep(OnboardingModel &model, PanelShortcut *shortcut, LoginItem *loginItem, QWidget *parent)
    : QWidget(parent), m_model(model), m_loginItem(loginItem)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(new StepHeader(tr("5 / 5 · Shortcut"), tr("Set your shortcut"),
                                     tr("Open the Quorvane panel from any app. Click the field to record a different "
                                        "one.")));
    // Without a shortcut no recorder is built and recorder() stays null, while the test row below
    // is still shown.
    if (shortcut) {
        m_recorder = new ShortcutRecorder(*shortcut);
        column->addWidget(m_recorder, 0, Qt::AlignLeft);
    }

    m_testRow = new QWidget;
    auto *test = new QHBoxLayout(m_testRow);
    test->setContentsMargins(0, 0, 0, 0);
    test->setSpacing(10);
    m_testSymbol = new SymbolView(Symbol::circleDashed, 15, Theme::inkTertiary);
    m_testSymbol->setInset(0.5);
    test->addWidget(m_testSymbol);
    auto *testText = new QVBoxLayout;
    testText->setSpacing(2);
    testText->addWidget(new ThemedLabel(tr("Try it now: press the shortcut"), DesignStyle::font(13, QFont::Medium),
                                        Theme::ink));
    m_works = new ThemedLabel(tr("It works."), DesignStyle::font(11, QFont::Normal, true), Theme::accent);
    // Its line is kept while it is hidden, so nothing below moves when it appears.
    QSizePolicy keepLine = m_works->sizePolicy();
    keepLine.setRetainSizeWhenHidden(true);
    m_works->setSizePolicy(keepLine);
    testText->addWidget(m_works);
    test->addLayout(testText);
    test->addStretch(1);
    column->addWidget(m_testRow);

    column->addWidget(new HLine);

    auto *login = new QHBoxLayout;
    login->setSpacing(16);
    auto *loginText = new QVBoxLayout;
    loginText->setSpacing(3);
    loginText->addWidget(new ThemedLabel(tr("Launch at login"), DesignStyle::font(13, QFont::Medium), Theme::ink));
    auto *description = new ThemedLabel(tr("Optional. Without it, Quorvane stops guarding after a restart."),
                                        DesignStyle::font(12), Theme::inkSecondary);
    description->setWordWrap(true);
    loginText->addWidget(description);
    m_error = new ThemedLabel(QString(), DesignStyle::font(11), Theme::danger);
    m_error->setWordWrap(true);
    // Unlike the confirmation above, this label gives up its space while hidden, so an error
    // pushes the layout only when there is one.
    m_error->hide();
    loginText->addWidget(m_error);
    login->addLayout(loginText, 1);
    m_toggle = new TealToggle;
    m_toggle->setLabelStyle(DesignStyle::font(11, QFont::Normal, true), Theme::inkSecondary);
    m_toggle->setAccessibleName(tr("Launch at login"));
    // Without a login item the row stays visible, but its toggle cannot be clicked and reads
    // "off".
    m_toggle->setEnabled(m_loginItem != nullptr);
    // Connected to clicked, which setChecked does not send, so readLaunchAtLogin can set the
    // toggle without starting another change of the login item.
    connect(m_toggle, &QAbstractButton::clicked, this, &ShortcutStep::setLaunchAtLogin);
    login->addWidget(m_toggle, 0, Qt::AlignTop);
    column->addLayout(login);
    column->addStretch(1);

    readLaunchAtLogin();
    connect(&m_model, &OnboardingModel::shortcutFiredChanged, this, &ShortcutStep::showFired);
    // The signal reports only later changes, so the state the model already has is shown here.
    showFired();
}

QString ShortcutStep::confirmation() const
{
    // isHidden asks about the label's own flag, not whether it is on screen, so the answer is
    // right even before the step's window is shown.
    return m_works->isHidden() ? QString() : m_works->text();
}

QString ShortcutStep::loginError() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void ShortcutStep::showFired()
{
    const bool fired = m_model.shortcutFired();
    m_testSymbol->setSymbol(fired ? Symbol::checkmarkCircleFill : Symbol::circleDashed,
                            fired ? Theme::accent : Theme::inkTertiary);
    m_works->setVisible(fired);
    // The symbol and its colour are only visual, so the row's accessible name carries the
    // confirmation too, joined to the prompt by a space.
    m_testRow->setAccessibleName(fired ? tr("Try it now: press the shortcut") + QStringLiteral(" ") + tr("It works.")
                                       : tr("Try it now: press the shortcut"));
}

void ShortcutStep::readLaunchAtLogin()
{
    // Any status other than enabled, or no login item at all, counts as off.
    const bool on = m_loginItem && m_loginItem->status() == LoginItem::Status::enabled;
    m_toggle->setChecked(on);
    m_toggle->setText(on ? tr("on") : tr("off"));
}

void ShortcutStep::setLaunchAtLogin(bool on)
{
    if (!m_loginItem)
        return;
    try {
        if (on)
            m_loginItem->registerItem();
        else
            m_loginItem->unregisterItem();
        // Reached only when the call above did not throw, so a message from an earlier failure
        // goes away with the next success.
        m_error->clear();
        m_error->hide();
    } catch (const LoginItemError &error) {
        // The click has already flipped the toggle by now; the read after this block puts it back
        // if the system did not change.
        m_error->setText(error.description());
        m_error->show();
    }
    // The toggle shows what the system reports, never merely what was asked.
    readLaunchAtLogin();
}
