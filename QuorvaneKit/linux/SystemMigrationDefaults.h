#pragma once

#include "migration/MigrationDefaults.h"

#include <QSettings>

#include <memory>

// The former-name migration's preferences on Linux: the current product's settings
// QSettings("Quorvane", "Quorvane") and the former product's ("Strayfold",
// "Strayfold"), both without fallbacks. The former settings are only read.
class SystemMigrationDefaults final : public MigrationDefaults
{
public:
    SystemMigrationDefaults();

    QVariantMap legacyValues() const override;
    QSet<QString> currentKeys() const override;
    void set(const QVariant &value, const QString &key) override;
    // Only a Boolean or the text "true" reads as true.
    bool boolValue(const QString &key) const override;
    void setBool(bool value, const QString &key) override;

private:
    std::unique_ptr<QSettings> m_target;
    std::unique_ptr<QSettings> m_legacy;
};
