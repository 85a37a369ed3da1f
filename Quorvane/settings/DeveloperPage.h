#pragma once

#include "preferences/DefaultActionKey.h"

#include <QMap>
#include <QWidget>

class LedgerSegmented;
class SettingsStore;

// The settings of the developer tools: the time zone of timestamp actions, JSON
// colouring, and the action Ctrl+K preselects for JSON, timestamps and JWTs. Every
// control follows the settings model, also when it changes elsewhere.
class DeveloperPage final : public QWidget
{
    Q_OBJECT

public:
    explicit DeveloperPage(SettingsStore &store, QWidget *parent = nullptr);

    LedgerSegmented *timestampZoneControl() const { return m_zone; }
    LedgerSegmented *codeHighlightControl() const { return m_highlight; }
    LedgerSegmented *defaultActionControl(DefaultActionKey key) const { return m_defaultActions.value(key); }

private:
    LedgerSegmented *makeDefaultActionControl(DefaultActionKey key, const QStringList &labels);

    SettingsStore &m_store;
    LedgerSegmented *m_zone;
    LedgerSegmented *m_highlight;
    QMap<DefaultActionKey, LedgerSegmented *> m_defaultActions;
};
