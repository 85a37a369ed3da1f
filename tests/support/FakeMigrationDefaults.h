/*
 * Keeps two separate maps, so writes land only in the current values and show up in later key and
 * flag reads, while the former values stay as the test set them.
 */
#pragma once

#include "migration/MigrationDefaults.h"

#include <QStringList>

// In-memory former and current preferences; every call is recorded.
class FakeMigrationDefaults final : public MigrationDefaults
{
public:
    QVariantMap legacy;
    QVariantMap current;
    // Mutable because the const reads log themselves too, in one sequence with the writes.
    mutable QStringList calls;

    QVariantMap legacyValues() const override
    {
        calls.append(QStringLiteral("legacyValues"));
        return legacy;
    }

    QSet<QString> currentKeys() const override
    {
        calls.append(QStringLiteral("currentKeys"));
        const QStringList keys = current.keys();
        return QSet<QString>(keys.cbegin(), keys.cend());
    }

    void set(const QVariant &value, const QString &key) override
    {
        // Only the key is logged; the value has to be checked in `current`.
        calls.append(QStringLiteral("set ") + key);
        current.insert(key, value);
    }

    bool boolValue(const QString &key) const override
    {
        calls.append(QStringLiteral("bool ") + key);
        const QVariant value = current.value(key);
        // The type check keeps QVariant from converting: a stored 1 or "true" reads as false, as
        // does a missing key.
        return value.typeId() == QMetaType::Bool && value.toBool();
    }

    void setBool(bool value, const QString &key) override
    {
        calls.append(QStringLiteral("setBool ") + key);
        current.insert(key, value);
    }
};
