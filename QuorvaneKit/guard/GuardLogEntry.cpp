/*
 * Converts a guard-log entry to JSON and back, refusing stored objects whose fields have the wrong
 * type.
 */
#include "guard/GuardLogEntry.h"

#include <QJsonValue>

#include <cmath>

QJsonObject GuardLogEntry::toJson() const
{
    QJsonObject object;
    // Milliseconds survive as a fraction: 1500 ms is written as 1.5.
    object.insert(QStringLiteral("date"), double(date.toMSecsSinceEpoch()) / 1000.0);
    object.insert(QStringLiteral("ruleID"), ruleID);
    if (sourceBundleID)
        object.insert(QStringLiteral("sourceBundleID"), *sourceBundleID);
    return object;
}

std::optional<GuardLogEntry> GuardLogEntry::fromJson(const QJsonObject &object)
{
    const QJsonValue date = object.value(QStringLiteral("date"));
    const QJsonValue ruleID = object.value(QStringLiteral("ruleID"));
    if (!date.isDouble() || !std::isfinite(date.toDouble()) || !ruleID.isString())
        return std::nullopt;
    GuardLogEntry entry;
    // Rounding, not truncating, keeps a tiny floating-point error from costing a millisecond.
    entry.date = QDateTime::fromMSecsSinceEpoch(std::llround(date.toDouble() * 1000.0), Qt::UTC);
    entry.ruleID = ruleID.toString();
    const QJsonValue source = object.value(QStringLiteral("sourceBundleID"));
    // A missing or null source means none; any other type rejects the whole entry.
    if (source.isString())
        entry.sourceBundleID = source.toString();
    else if (!source.isUndefined() && !source.isNull())
        return std::nullopt;
    return entry;
}
