/*
 * Keeps the chosen combination and its registration with the system in step. A new combination is
 * checked, then tried on the system, and only then stored and announced. registerStored brings the
 * system in line with the stored value and records in m_problem why that failed. While suspended
 * nothing stays registered, but the stored combination is kept for resume.
 */
#include "shortcut/PanelShortcut.h"

#include "platform/GlobalShortcut.h"
#include "preferences/ShortcutCombination.h"

#include <QKeyEvent>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPanelShortcut, "app.quorvane.Quorvane.shortcut")

namespace {

QString refusalText(ShortcutRefusal refusal)
{
    switch (refusal) {
    case ShortcutRefusal::noModifier:
        return PanelShortcut::tr("Use Ctrl, Alt or Super in the shortcut.");
    case ShortcutRefusal::reserved:
        return PanelShortcut::tr("Ctrl+C, Ctrl+V and Ctrl+X stay copy, paste and cut.");
    }
    return {};
}

QString errorText(GlobalShortcut::Error error, QKeyCombination combination)
{
    switch (error) {
    case GlobalShortcut::Error::unavailable:
        return PanelShortcut::tr("Global shortcuts need an X11 session.");
    case GlobalShortcut::Error::unknownKey:
        return PanelShortcut::tr("No key of this keyboard types %1.").arg(shortcutKeyNames(combination).constLast());
    case GlobalShortcut::Error::taken:
        return PanelShortcut::tr("%1 is already used by another application.").arg(shortcutText(combination));
    }
    return {};
}

} // namespace

PanelShortcut::PanelShortcut(GlobalShortcut &shortcut, std::optional<QKeyCombination> stored, QObject *parent)
    : QObject(parent)
    , m_shortcut(shortcut)
    , m_combination(stored)
{
    m_shortcut.onReleased = [this] { emit activated(); };
    // A new keyboard layout: the same combination on the keys that type it now.
    m_shortcut.onReregistered = [this](std::optional<GlobalShortcut::Error> error) {
        // Without a stored combination there is nothing that could fail to work, so an error is
        // dropped and the problem cleared.
        if (!error || !m_combination) {
            setProblem(QString());
            return;
        }
        const QString problem = errorText(*error, *m_combination);
        qCWarning(lcPanelShortcut) << "The panel shortcut is not registered after a keyboard change:" << problem;
        setProblem(problem);
    };
    registerStored();
}

PanelShortcut::~PanelShortcut()
{
    // The GlobalShortcut is only referenced and may live on. Its callbacks capture this object, so
    // they are cleared before it goes.
    m_shortcut.onReleased = nullptr;
    m_shortcut.onReregistered = nullptr;
}

std::optional<QKeyCombination> PanelShortcut::combinationFor(const QKeyEvent &event) const
{
    const std::optional<QKeyCombination> combination = shortcutFromKeyEvent(event);
    if (!combination || !(combination->keyboardModifiers() & Qt::ShiftModifier))
        return combination;
    // Shift changes the key an event reports: Ctrl+Shift+1 can arrive as "!". Looking up the same
    // scan code without Shift gives "1", so the result is Ctrl+Shift+1. When the lookup finds
    // nothing, the reported key is kept.
    const std::optional<Qt::Key> key = m_shortcut.unshiftedKey(event.nativeScanCode(), event.nativeModifiers());
    return key ? QKeyCombination(combination->keyboardModifiers(), *key) : combination;
}

std::optional<QString> PanelShortcut::setCombination(std::optional<QKeyCombination> combination)
{
    // Clearing skips the checks and cannot be refused.
    if (combination) {
        if (const auto refusal = shortcutRefusal(*combination))
            return refusalText(*refusal);
        // Tried even while suspended, so a taken combination is reported now and not
        // stored, instead of failing later at resume.
        if (const auto error = m_shortcut.setCombination(combination))
            return errorText(*error, *combination);
        // The trial above has just registered the combination. It is withdrawn again so that its
        // keys keep reaching the recorder until resume.
        if (m_suspended)
            m_shortcut.setCombination(std::nullopt);
    }
    // Compared before the old value is overwritten: choosing the same combination again registers
    // it anew but sends no signal.
    const bool changed = m_combination != combination;
    m_combination = combination;
    registerStored();
    if (changed)
        emit combinationChanged(combination);
    return std::nullopt;
}

void PanelShortcut::suspend()
{
    m_suspended = true;
    // Only the registration goes; m_combination stays, and resume registers it again.
    m_shortcut.setCombination(std::nullopt);
}

void PanelShortcut::resume()
{
    m_suspended = false;
    registerStored();
}

void PanelShortcut::releaseHeldKeys()
{
    m_shortcut.releaseHeldKeys();
}

void PanelShortcut::registerStored()
{
    // resume calls this again with the flag cleared, so a change made while suspended is
    // registered then.
    if (m_suspended)
        return;
    const auto error = m_shortcut.setCombination(m_combination);
    if (error && m_combination) {
        // Nothing else may answer in its place.
        m_shortcut.setCombination(std::nullopt);
        const QString problem = errorText(*error, *m_combination);
        qCWarning(lcPanelShortcut) << "The panel shortcut is not registered:" << problem;
        setProblem(problem);
        return;
    }
    setProblem(QString());
}

void PanelShortcut::setProblem(const QString &problem)
{
    if (m_problem == problem)
        return;
    m_problem = problem;
    emit problemChanged(problem);
}
