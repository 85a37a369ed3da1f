#pragma once

#include <QString>

#include <optional>

// One generic-password item of a keyring service, without its secret.
struct KeychainItemInfo {
    QString account;
    std::optional<QString> accessible; // the item's accessibility class, when the store keeps one

    bool operator==(const KeychainItemInfo &) const = default;
};
