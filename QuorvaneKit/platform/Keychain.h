#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The generic-password store that holds the database key. Both operations answer a
// status in the keychain's own numbering, so the key provider's logic is the same on
// every system: 0 success, -25300 no such item, -25299 an item is already there, any
// other negative value a failure of the store itself.
class Keychain
{
public:
    static constexpr int statusSuccess = 0;
    static constexpr int statusItemNotFound = -25300;
    static constexpr int statusDuplicateItem = -25299;

    virtual ~Keychain() = default;

    // Reads the data of the item with this service and account. On success `data`
    // holds the item's bytes, or stays empty when the item carries no data.
    virtual int copyItemData(const QString &service, const QString &account,
                             std::optional<QByteArray> &data) = 0;

    // Creates the item only when none with this service and account exists; an
    // existing item is left as it is and the answer is statusDuplicateItem.
    virtual int addItem(const QString &service, const QString &account, const QByteArray &data) = 0;
};
