#pragma once

#include "migration/MigrationError.h"
#include "migration/MigrationKeychain.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <functional>

// An in-memory keyring for the former-name migration. Items may hold no data; any
// call can be made to fail for one service; every call is recorded.
class FakeMigrationKeychain final : public MigrationKeychain
{
public:
    struct Item {
        std::optional<QByteArray> data; // none: an item without data
        std::optional<QString> accessible;
    };
    using ItemKey = QPair<QString, QString>; // (service, account)

    QHash<ItemKey, Item> items;
    // Services whose listing / reading / adding throws MigrationError{failureStatus}.
    QSet<QString> failList, failRead, failAdd;
    qint32 failureStatus = -25308;
    // Runs at the start of add, e.g. to stage another start storing its own item first.
    std::function<void(FakeMigrationKeychain &)> beforeAdd;

    mutable QStringList calls; // "list <service>", "read <service>", "add <service>"

    void store(const QString &service, const QString &account, const std::optional<QByteArray> &data,
               const std::optional<QString> &accessible = std::nullopt)
    {
        items.insert({service, account}, Item{data, accessible});
    }

    QList<KeychainItemInfo> listItems(const QString &service) const override
    {
        calls.append(QStringLiteral("list ") + service);
        if (failList.contains(service))
            throw MigrationError{failureStatus};
        QList<KeychainItemInfo> result;
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            if (it.key().first == service)
                result.append(KeychainItemInfo{it.key().second, it.value().accessible});
        }
        return result;
    }

    std::optional<QByteArray> readData(const QString &service, const QString &account) const override
    {
        calls.append(QStringLiteral("read ") + service);
        if (failRead.contains(service))
            throw MigrationError{failureStatus};
        const auto it = items.constFind({service, account});
        return it == items.cend() ? std::nullopt : it->data;
    }

    void add(const QString &service, const QString &account, const QByteArray &data,
             const std::optional<QString> &accessible) override
    {
        calls.append(QStringLiteral("add ") + service);
        if (beforeAdd)
            beforeAdd(*this);
        if (failAdd.contains(service))
            throw MigrationError{failureStatus};
        if (!items.contains({service, account})) // an existing item is kept, as the keyring does
            items.insert({service, account}, Item{data, accessible});
    }
};
