#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The readable facts of a JSON Web Token; the signature is never checked.
// isExpired is present exactly when expiry is.
struct JWTInfo
{
    std::optional<QString> algorithm;
    std::optional<QDateTime> expiry;
    std::optional<bool> isExpired;

    bool operator==(const JWTInfo &) const = default;
};
