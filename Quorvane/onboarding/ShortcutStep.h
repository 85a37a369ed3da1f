#pragma once

#include "onboarding/OnboardingModel.h"

#include <QWidget>

class LoginItem;
class PanelShortcut;
class ShortcutRecorder;
class SymbolView;
class TealToggle;
class ThemedLabel;

// Step 5: the global shortcut that opens the panel, recorded with the shortcut recorder
// and tried at once (the row confirms a press that reached the walkthrough), and
// whether the program starts at login. The login state is read when the step is built.
class ShortcutStep final : public QWidget
{
    Q_OBJECT

public:
    // Without a shortcut or login item (tests, galleries) that part is left out.
    ShortcutStep(OnboardingModel &model, PanelShortcut *shortcut, LoginItem *loginItem, QWidget *parent = nullptr);

    ShortcutRecorder *recorder() const { return m_recorder; }
    SymbolView *testSymbol() const { return m_testSymbol; }
    // "It works." once the shortcut was pressed, else empty.
    QString confirmation() const;
    TealToggle *launchAtLoginToggle() const { return m_toggle; }
    // Empty while the last change of the login item succeeded.
    QString loginError() const;

private:
    void showFired();
    void setLaunchAtLogin(bool on);
    void readLaunchAtLogin();

    OnboardingModel &m_model;
    LoginItem *m_loginItem;
    ShortcutRecorder *m_recorder = nullptr;
    SymbolView *m_testSymbol;
    ThemedLabel *m_works;
    QWidget *m_testRow;
    TealToggle *m_toggle;
    ThemedLabel *m_error;
};
