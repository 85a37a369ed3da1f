#pragma once

#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The preferences as the former-name migration uses them: the former product's
// (read only) and the current ones. Nothing here fails.
class MigrationDefaults
{
public:
    virtual ~MigrationDefaults() = default;

    // Every key and value of the former product's preferences.
    virtual QVariantMap legacyValues() const = 0;

    // The keys present in the current preferences.
    virtual QSet<QString> currentKeys() const = 0;

    virtual void set(const QVariant &value, const QString &key) = 0;

    // The Boolean value of a current preference; false when absent or not a Boolean.
    virtual bool boolValue(const QString &key) const = 0;

    virtual void setBool(bool value, const QString &key) = 0;
};
