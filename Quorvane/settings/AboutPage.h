#pragma once

#include "settings/SettingsContext.h"

#include <QWidget>

class OutlineButton;
class TealToggle;

// The version, software updates (off in builds without an update mechanism), the
// privacy promise and the walkthrough's replay.
class AboutPage final : public QWidget
{
    Q_OBJECT

public:
    explicit AboutPage(const SettingsContext &context, QWidget *parent = nullptr);

    TealToggle *autoCheckToggle() const { return m_autoCheck; }
    OutlineButton *checkButton() const { return m_check; }
    OutlineButton *replayButton() const { return m_replay; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool isConfigured() const;
    void loadAutoCheck();
    void setAutoCheck(bool on);

    SettingsContext m_context;
    TealToggle *m_autoCheck;
    OutlineButton *m_check;
    OutlineButton *m_replay;
};
