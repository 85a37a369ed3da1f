/*
 * Gives the migration access to two settings stores: it reads all values of the former one, and
 * lists, reads and writes keys of the current one. Each write is followed by sync(), so it is
 * handed to the settings file before the migration goes on.
 */
#include "linux/SystemMigrationDefaults.h"

SystemMigrationDefaults::SystemMigrationDefaults()
    : m_target(std::make_unique<QSettings>(QStringLiteral("Quorvane"), QStringLiteral("Quorvane")))
    , m_legacy(std::make_unique<QSettings>(QStringLiteral("Strayfold"), QStringLiteral("Strayfold")))
{
    // With fallbacks, allKeys() would also list system-wide and organization-wide keys, and
    // currentKeys() would report keys the user's own settings do not hold.
    m_target->setFallbacksEnabled(false);
    m_legacy->setFallbacksEnabled(false);
}

QVariantMap SystemMigrationDefaults::legacyValues() const
{
    QVariantMap values;
    for (const QString &key : m_legacy->allKeys())
        values.insert(key, m_legacy->value(key));
    return values;
}

QSet<QString> SystemMigrationDefaults::currentKeys() const
{
    const QStringList keys = m_target->allKeys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

void SystemMigrationDefaults::set(const QVariant &value, const QString &key)
{
    m_target->setValue(key, value);
    m_target->sync();
}

bool SystemMigrationDefaults::boolValue(const QString &key) const
{
    const QVariant value = m_target->value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The settings file keeps text only.
    return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("true");
}

void SystemMigrationDefaults::setBool(bool value, const QString &key)
{
    m_target->setValue(key, value);
    m_target->sync();
}
