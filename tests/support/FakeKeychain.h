#pragma once

#include "platform/Keychain.h"

#include <QHash>
#include <QList>
#include <QPair>

#include <functional>
#include <mutex>

// An in-memory keychain. Items may hold no data. Statuses can be scripted per call,
// and a hook runs just before an add decides, to stage a competing creator.
class FakeKeychain final : public Keychain
{
public:
    using ItemKey = QPair<QString, QString>;

    // Items: (service, account) -> data (none = an item without data).
    QHash<ItemKey, std::optional<QByteArray>> items;
    // Next answers of copyItemData / addItem; an empty list means "behave normally".
    QList<int> copyStatuses;
    QList<int> addStatuses;
    // Runs at the start of every addItem, before the existence check.
    std::function<void(FakeKeychain &)> beforeAdd;

    int copyCalls = 0;
    int addCalls = 0;
    QList<QByteArray> addedData;

    void store(const QString &service, const QString &account, const std::optional<QByteArray> &data)
    {
        std::lock_guard guard(m_mutex);
        items.insert({service, account}, data);
    }

    int copyItemData(const QString &service, const QString &account, std::optional<QByteArray> &data) override
    {
        std::lock_guard guard(m_mutex);
        ++copyCalls;
        data.reset();
        if (!copyStatuses.isEmpty()) {
            const int status = copyStatuses.takeFirst();
            if (status != statusSuccess)
                return status;
        }
        const auto it = items.constFind({service, account});
        if (it == items.constEnd())
            return statusItemNotFound;
        data = it.value();
        return statusSuccess;
    }

    int addItem(const QString &service, const QString &account, const QByteArray &data) override
    {
        std::unique_lock guard(m_mutex);
        ++addCalls;
        addedData.append(data);
        if (beforeAdd) {
            guard.unlock();
            beforeAdd(*this);
            guard.lock();
        }
        if (!addStatuses.isEmpty())
            return addStatuses.takeFirst();
        if (items.contains({service, account}))
            return statusDuplicateItem;
        items.insert({service, account}, data);
        return statusSuccess;
    }

private:
    std::mutex m_mutex;
};
