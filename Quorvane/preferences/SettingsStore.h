#pragma once

#include "guard/GuardAction.h"
#include "guard/GuardSettings.h"
#include "guard/SecretCategory.h"
#include "preferences/AppearanceChoice.h"
#include "preferences/CodeHighlightChoice.h"
#include "preferences/DefaultActionKey.h"
#include "preferences/ImageLimitChoice.h"
#include "preferences/PanelPositionChoice.h"
#include "preferences/RelockInterval.h"
#include "preferences/RetentionChoice.h"
#include "shell/ShortcutCombination.h"
#include "transforms/TimestampZone.h"

#include <QKeyCombination>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QSettings;

// The program's settings: read once from QSettings at creation, kept in memory for the
// views, written back on every assignment. A missing, mistyped or unknown stored value
// reads as the setting's default and is left in the file as it is.
//
// Every setter writes its key and runs its follow-up, also when the value is unchanged
// (a retention set to its current value still prunes); the change signals fire only on
// a real change. Main thread only.
class SettingsStore : public QObject
{
    Q_OBJECT

public:
    // Over QSettings("Quorvane", "Quorvane").
    explicit SettingsStore(QObject *parent = nullptr);
    // Over the given store.
    explicit SettingsStore(std::unique_ptr<QSettings> settings, QObject *parent = nullptr);
    ~SettingsStore() override;

    RetentionChoice retention() const { return m_retention; }
    PanelPositionChoice panelPosition() const { return m_panelPosition; }
    AppearanceChoice appearance() const { return m_appearance; }
    bool onboardingCompleted() const { return m_onboardingCompleted; }
    ImageLimitChoice imageLimit() const { return m_imageLimit; }
    bool dedupeEnabled() const { return m_dedupeEnabled; }
    TimestampZone timestampZone() const { return m_timestampZone; }
    CodeHighlightChoice codeHighlight() const { return m_codeHighlight; }
    bool touchIDLockEnabled() const { return m_touchIDLockEnabled; }
    RelockInterval relockInterval() const { return m_relockInterval; }
    const QMap<DefaultActionKey, QString> &defaultActions() const { return m_defaultActions; }
    // The global shortcut that shows and hides the panel; none when the user cleared it.
    std::optional<QKeyCombination> togglePanelShortcut() const { return m_togglePanelShortcut; }
    const QMap<SecretCategory, GuardAction> &categoryActions() const { return m_categoryActions; }

    void setRetention(RetentionChoice value);
    void setPanelPosition(PanelPositionChoice value);
    void setAppearance(AppearanceChoice value);
    void setOnboardingCompleted(bool value);
    void setImageLimit(ImageLimitChoice value);
    void setDedupeEnabled(bool value);
    void setTimestampZone(TimestampZone value);
    void setCodeHighlight(CodeHighlightChoice value);
    // The lock settings are saved to disk at once: false (and saveFailed) when that
    // failed, so the user learns now that the lock would be off after a restart.
    bool setTouchIDLockEnabled(bool value);
    bool setRelockInterval(RelockInterval value);

    // Stores the combination as it is: refusing combinations and registering them is
    // the shortcut's own work (PanelShortcut).
    void setTogglePanelShortcut(std::optional<QKeyCombination> value);

    void setCategoryActions(const QMap<SecretCategory, GuardAction> &actions);

    // The stored id for the key, else the key's first allowed id.
    QString defaultAction(DefaultActionKey key) const;
    // Stores the id only when it is one of the key's allowed ids.
    void setDefaultAction(const QString &transformId, DefaultActionKey key);

    // Sets the category's override (or clears it when the action is the category's
    // default), saves the whole map to disk at once and hands new guard settings to
    // onGuardSettingsChanged. False (and saveFailed) when the save failed.
    bool setCategoryAction(GuardAction action, SecretCategory category,
                           const QSet<QString> &excludedBundleIDs);
    // The strictest default action of the built-in rules of the category;
    // selfDestruct for a category without rules.
    static GuardAction categoryDefaultAction(SecretCategory category);

    // Hands the appearance choice to the theme.
    void applyAppearance();

    std::function<void()> onRetentionChanged;
    std::function<void()> onImageLimitChanged;
    std::function<void()> onDedupeChanged;
    std::function<void()> onLockSettingsChanged;
    std::function<void(const GuardSettings &)> onGuardSettingsChanged;

signals:
    void retentionChanged(RetentionChoice value);
    void panelPositionChanged(PanelPositionChoice value);
    void appearanceChanged(AppearanceChoice value);
    void imageLimitChanged(ImageLimitChoice value);
    void dedupeEnabledChanged(bool value);
    void timestampZoneChanged(TimestampZone value);
    void codeHighlightChanged(CodeHighlightChoice value);
    void touchIDLockEnabledChanged(bool value);
    void relockIntervalChanged(RelockInterval value);
    void togglePanelShortcutChanged(std::optional<QKeyCombination> value);
    void defaultActionsChanged();
    void categoryActionsChanged();
    // A setting that must survive a restart could not be saved (the settings file is
    // not writable); the file still holds the value from before the change.
    void saveFailed(const QString &key);

private:
    void load();
    bool saveNow(const QString &key);

    std::unique_ptr<QSettings> m_settings;
    RetentionChoice m_retention = RetentionChoice::forever;
    PanelPositionChoice m_panelPosition = PanelPositionChoice::followCursor;
    AppearanceChoice m_appearance = AppearanceChoice::automatic;
    bool m_onboardingCompleted = false;
    ImageLimitChoice m_imageLimit = ImageLimitChoice::gb1;
    bool m_dedupeEnabled = true;
    TimestampZone m_timestampZone = TimestampZone::local;
    CodeHighlightChoice m_codeHighlight = CodeHighlightChoice::vault;
    bool m_touchIDLockEnabled = false;
    RelockInterval m_relockInterval = RelockInterval::minutes5;
    std::optional<QKeyCombination> m_togglePanelShortcut = defaultTogglePanelShortcut();
    QMap<DefaultActionKey, QString> m_defaultActions;
    QMap<SecretCategory, GuardAction> m_categoryActions;
};

// True exactly when the code highlighting choice is monochrome: the preview's JSON
// colouring reads it. Kept by the settings store; main thread.
bool jsonHighlightMonochrome();
