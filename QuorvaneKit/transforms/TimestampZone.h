#pragma once

#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// The zone in which the timestamp transforms read and write dates; the settings keep
// its raw value.
struct TimestampZone
{
    enum Case { local, utc };

    Case value = local;

    constexpr TimestampZone(Case c = local) : value(c) {}

    static std::optional<TimestampZone> fromRawValue(const QString &raw);
    static QList<TimestampZone> allCases();
    QString rawValue() const;

    // For local, the system zone at the moment of the call, so a change of the
    // system zone shows at the next run.
    QTimeZone timeZone() const;

    friend bool operator==(TimestampZone, TimestampZone) = default;
};
