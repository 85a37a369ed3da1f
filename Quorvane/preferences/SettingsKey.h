#pragma once

#include "preferences/DefaultActionKey.h"

#include <QMetaType>

// Every setting the program keeps, one case per stored value (the settings store's
// table gives each its stored name and default). The per-category guard actions are
// one setting stored as a group, changed through SettingsStore::setCategoryAction.
enum class SettingsKey {
    retention,
    panelPosition,
    appearance,
    onboardingCompleted,
    imageLimit,
    dedupeEnabled,
    timestampZone,
    codeHighlight,
    touchIDLockEnabled,
    relockInterval,
    togglePanelShortcut,
    defaultActionJson,
    defaultActionTimestamp,
    defaultActionJwt,
    categoryActions,
};

inline constexpr int settingsKeyCount = int(SettingsKey::categoryActions) + 1;

// The setting that keeps the default palette action of a content kind.
inline SettingsKey defaultActionSetting(DefaultActionKey key)
{
    switch (key) {
    case DefaultActionKey::json:
        return SettingsKey::defaultActionJson;
    case DefaultActionKey::timestamp:
        return SettingsKey::defaultActionTimestamp;
    case DefaultActionKey::jwt:
        return SettingsKey::defaultActionJwt;
    }
    return SettingsKey::defaultActionJson;
}

Q_DECLARE_METATYPE(SettingsKey)
