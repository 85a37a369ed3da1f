#pragma once

#include "preferences/PanelPositionChoice.h"
#include "settings/SettingsContext.h"

#include <QMap>
#include <QWidget>

class LedgerSegmented;
class PositionCard;
class ShortcutRecorder;
class TealToggle;
class ThemedLabel;

// The global shortcut, launch at login, where the panel opens and the appearance.
// "Launch at login" always ends showing the login item's real state: it is read when
// the page is shown and after every change, and a failed change shows its reason.
class GeneralPage final : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralPage(const SettingsContext &context, QWidget *parent = nullptr);

    // None without a global shortcut (no X11 session).
    ShortcutRecorder *shortcutRecorder() const { return m_recorder; }
    QString shortcutError() const;
    TealToggle *launchAtLoginToggle() const { return m_launchAtLogin; }
    // Empty while there is no error to show.
    QString loginError() const;
    PositionCard *positionCard(PanelPositionChoice position) const { return m_cards.value(position); }
    LedgerSegmented *appearanceControl() const { return m_appearance; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void changeLaunchAtLogin(bool on);
    void readLaunchAtLogin();
    void showPosition(PanelPositionChoice position);

    SettingsContext m_context;
    ShortcutRecorder *m_recorder = nullptr;
    ThemedLabel *m_shortcutError = nullptr;
    TealToggle *m_launchAtLogin;
    ThemedLabel *m_loginError;
    QMap<PanelPositionChoice, PositionCard *> m_cards;
    LedgerSegmented *m_appearance;
};
