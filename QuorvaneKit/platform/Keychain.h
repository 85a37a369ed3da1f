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
    // Failures of the store itself.
    static constexpr int statusLocked = -25308;           // locked, and not unlocked when asked
    static constexpr int statusAccessDenied = -25293;     // the store refused the caller
    static constexpr int statusNotAvailable = -25291;     // no store answers (no Secret Service)
    static constexpr int statusNoSuchCollection = -25294; // the default collection is missing
    static constexpr int statusCancelled = -128;          // the request was cancelled
    static constexpr int statusIO = -36;                  // the lock file could not be used
    static constexpr int statusInternal = -26276;         // any other failure

    virtual ~Keychain() = default;

    // Reads the data of the item with this service and account. On success `data`
    // holds the item's bytes, or stays empty when the item carries no data.
    virtual int copyItemData(const QString &service, const QString &account,
                             std::optional<QByteArray> &data) = 0;

    // Creates the item only when none with this service and account exists; an
    // existing item is left as it is and the answer is statusDuplicateItem.
    virtual int addItem(const QString &service, const QString &account, const QByteArray &data) = 0;
};
