#pragma once

#include "guard/GuardAction.h"
#include "guard/SecretCategory.h"
#include "preferences/AppearanceChoice.h"
#include "preferences/CodeHighlightChoice.h"
#include "preferences/DefaultActionKey.h"
#include "preferences/ImageLimitChoice.h"
#include "preferences/PanelPositionChoice.h"
#include "preferences/RelockInterval.h"
#include "preferences/RetentionChoice.h"
#include "preferences/SettingsKey.h"
#include "transforms/TimestampZone.h"

#include <QKeyCombination>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>

class QSettings;

// The program's settings: one table of keys, each with its stored name, default and
// accepted stored form, read once from QSettings at creation, kept in memory for the
// views and written back on every assignment. A missing, mistyped or unknown stored
// value reads as the setting's default and is left in the file as it is.
//
// Values travel in their stored form: the raw text of a choice ("day7"), a bool, the
// seconds of the relock interval, the portable text of the panel shortcut (empty when
// the user cleared it), a transform id. The typed getters parse them.
//
// Every assignment writes its key and emits assigned, also when the value is
// unchanged (a retention set to its current value still prunes); changed fires only
// on a real change. Main thread only.
class SettingsStore : public QObject
{
    Q_OBJECT

public:
    // Over QSettings("Quorvane", "Quorvane").
    explicit SettingsStore(QObject *parent = nullptr);
    // Over the given store.
    explicit SettingsStore(std::unique_ptr<QSettings> settings, QObject *parent = nullptr);
    ~SettingsStore() override;

    // The name the setting is stored under ("settings.retention").
    static QString storedName(SettingsKey key);

    // The value in its stored form; for categoryActions, none (see categoryActions()).
    QVariant value(SettingsKey key) const;
    // Writes a value in the key's stored form. False when the key does not take that
    // value (nothing changes) or, for the settings saved at once (the lock's and the
    // guard's), when the save failed (saveFailed tells which): the user must learn now
    // that the change would not survive a restart.
    bool set(SettingsKey key, const QVariant &value);

    RetentionChoice retention() const;
    PanelPositionChoice panelPosition() const;
    AppearanceChoice appearance() const;
    bool onboardingCompleted() const { return value(SettingsKey::onboardingCompleted).toBool(); }
    ImageLimitChoice imageLimit() const;
    bool dedupeEnabled() const { return value(SettingsKey::dedupeEnabled).toBool(); }
    TimestampZone timestampZone() const;
    CodeHighlightChoice codeHighlight() const;
    bool touchIDLockEnabled() const { return value(SettingsKey::touchIDLockEnabled).toBool(); }
    RelockInterval relockInterval() const;
    // The global shortcut that shows and hides the panel; none when the user cleared it.
    // Stored text that is not one allowed combination reads as the default.
    std::optional<QKeyCombination> togglePanelShortcut() const;
    // Stores the combination as it is: refusing combinations and registering them is
    // the shortcut's own work (PanelShortcut).
    void setTogglePanelShortcut(std::optional<QKeyCombination> combination);
    // The stored id for the key, else the key's first allowed id.
    QString defaultAction(DefaultActionKey key) const { return value(defaultActionSetting(key)).toString(); }

    const QMap<SecretCategory, GuardAction> &categoryActions() const { return m_categoryActions; }
    // Sets the category's override (or clears it when the action is the category's
    // default) and saves the whole map to disk at once. False (and saveFailed) when
    // the save failed.
    bool setCategoryAction(GuardAction action, SecretCategory category);
    // Replaces the map in memory only: nothing is written.
    void setCategoryActions(const QMap<SecretCategory, GuardAction> &actions);
    // The strictest default action of the built-in rules of the category;
    // selfDestruct for a category without rules.
    static GuardAction categoryDefaultAction(SecretCategory category);
    // The action of every category as the guard page shows it (its override, else its
    // default): what capture is given, so that no rule keeps a milder default of its own.
    QMap<SecretCategory, GuardAction> guardActions() const;

signals:
    // The setting now holds another value.
    void changed(SettingsKey key);
    // The setting was assigned, changed or not: what the follow-ups wait for (the
    // retention prunes, the image limit is enforced, the lock is configured).
    void assigned(SettingsKey key);
    // A setting that must survive a restart could not be saved (the settings file is
    // not writable); the file still holds the value from before the change.
    void saveFailed(SettingsKey key);

private:
    void load();
    bool saveNow(SettingsKey key);

    std::unique_ptr<QSettings> m_settings;
    std::array<QVariant, settingsKeyCount> m_values;
    QMap<SecretCategory, GuardAction> m_categoryActions;
};
