#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One guard event: when, which rule or drop reason, from which application. Never holds
// clip text, a secret or a masked preview.
struct GuardLogEntry {
    QDateTime date;
    QString ruleID;
    std::optional<QString> sourceBundleID;

    bool operator==(const GuardLogEntry &) const = default;

    // Keys "date" (seconds since 1970), "ruleID" and "sourceBundleID" (left out when absent).
    QJsonObject toJson() const;
    // "date" and "ruleID" are required; "sourceBundleID" is optional.
    static std::optional<GuardLogEntry> fromJson(const QJsonObject &object);
};
