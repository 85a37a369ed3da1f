#pragma once

#include "migration/KeychainItemInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The keyring as the former-name migration uses it. Every operation may throw
// MigrationError.
class MigrationKeychain
{
public:
    static constexpr qint32 statusItemNotFound = -25300;
    static constexpr qint32 statusDuplicateItem = -25299;
    // The call was cut short (the program is quitting).
    static constexpr qint32 statusCancelled = -128;
    // The keychain's code for "accessible after first unlock", used when the copied
    // item named no class of its own.
    static QString accessibleAfterFirstUnlock() { return QStringLiteral("ck"); }

    virtual ~MigrationKeychain() = default;

    // Every generic-password item of the service; empty when there is none.
    virtual QList<KeychainItemInfo> listItems(const QString &service) const = 0;

    // The item's data, or none when there is no such item.
    virtual std::optional<QByteArray> readData(const QString &service, const QString &account) const = 0;

    // Stores a new item. An item that is already there counts as success and is left
    // unchanged.
    virtual void add(const QString &service, const QString &account, const QByteArray &data,
                     const std::optional<QString> &accessible) = 0;
};
