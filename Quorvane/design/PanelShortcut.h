#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QString>

#include <optional>

class GlobalShortcut;
class SettingsStore;

// The global shortcut that shows and hides the panel (`togglePanel`): the combination
// stored in the settings, registered with the system and registered again whenever
// the setting changes. What the shortcut recorder reads, sets, suspends and resumes.
// Main thread only.
class PanelShortcut : public QObject
{
    Q_OBJECT

public:
    PanelShortcut(GlobalShortcut &shortcut, SettingsStore &settings, QObject *parent = nullptr);
    ~PanelShortcut() override;

    // None when the user cleared it.
    std::optional<QKeyCombination> combination() const;

    // Stores the combination once it is allowed and could be registered; otherwise
    // nothing changes (the previous combination keeps working) and the answer says why.
    std::optional<QString> setCombination(std::optional<QKeyCombination> combination);

    // While suspended the combination reaches the application as an ordinary key, so
    // the recorder can take it.
    void suspend();
    void resume();

    // Keys typed right after the shortcut wait for the window it opened: call once that
    // window has the keyboard, or at once when the shortcut opened nothing.
    void releaseHeldKeys();

    // Why the stored combination does not work right now; empty while it does.
    const QString &problem() const { return m_problem; }

signals:
    // The combination was released.
    void activated();
    void problemChanged(const QString &problem);

private:
    void registerStored();
    void setProblem(const QString &problem);

    GlobalShortcut &m_shortcut;
    SettingsStore &m_settings;
    bool m_suspended = false;
    QString m_problem;
};
