#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QString>

#include <optional>

class GlobalShortcut;
class QKeyEvent;

// The global shortcut that shows and hides the panel (`togglePanel`): the combination
// the settings keep, registered with the system. A new choice is announced through
// combinationChanged for the settings to keep; this class knows nothing of where.
// What the shortcut recorder reads, sets, suspends and resumes. Main thread only.
class PanelShortcut : public QObject
{
    Q_OBJECT

public:
    // `stored`: the combination the settings keep, none when the user cleared it.
    PanelShortcut(GlobalShortcut &shortcut, std::optional<QKeyCombination> stored, QObject *parent = nullptr);
    ~PanelShortcut() override;

    // None when the user cleared it.
    std::optional<QKeyCombination> combination() const { return m_combination; }

    // Takes the combination once it is allowed and could be registered, and announces
    // it through combinationChanged; otherwise nothing changes (the previous combination keeps working) and the answer says why.
    std::optional<QString> setCombination(std::optional<QKeyCombination> combination);

    // The combination a key press forms, made of the key pressed: with Shift held, the
    // key it types without Shift ("1", not "!"). None for a modifier pressed alone.
    std::optional<QKeyCombination> combinationFor(const QKeyEvent &event) const;

    // While suspended the combination reaches the application as an ordinary key, so
    // the recorder can take it.
    void suspend();
    void resume();

    // Keys typed right after the shortcut wait for the window it opened: call once that
    // window has the keyboard, or at once when the shortcut opened nothing or that
    // window will not get the keyboard.
    void releaseHeldKeys();

    // Why the stored combination does not work right now; empty while it does.
    const QString &problem() const { return m_problem; }

signals:
    // The combination was released.
    void activated();
    void problemChanged(const QString &problem);
    // A new combination was taken (none: cleared); the settings keep it.
    void combinationChanged(std::optional<QKeyCombination> combination);

private:
    void registerStored();
    void setProblem(const QString &problem);

    GlobalShortcut &m_shortcut;
    std::optional<QKeyCombination> m_combination;
    bool m_suspended = false;
    QString m_problem;
};
