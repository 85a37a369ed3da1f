// Before any Qt header: GLib uses `signals` as a field name, Qt defines it as a macro.
#include <libsecret/secret.h>

#include "linux/SystemMigrationKeychain.h"

#include "migration/MigrationError.h"

QList<KeychainItemInfo> SystemMigrationKeychain::listItems(const QString &service) const
{
    const QByteArray serviceUtf8 = service.toUtf8();
    GHashTable *query = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(query, const_cast<char *>("service"), const_cast<char *>(serviceUtf8.constData()));
    GError *error = nullptr;
    // No schema: items match by their attributes alone, whoever stored them.
    // Attributes are readable without unlocking, so listing never prompts.
    GList *items = secret_service_search_sync(nullptr, nullptr, query, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(query);
    if (error) {
        const int status = SecretServiceKeychain::statusForError(error);
        g_error_free(error);
        throw MigrationError{status};
    }

    QList<KeychainItemInfo> result;
    for (GList *entry = items; entry; entry = entry->next) {
        GHashTable *attributes = secret_item_get_attributes(SECRET_ITEM(entry->data));
        if (!attributes)
            continue;
        if (const auto *account = static_cast<const char *>(g_hash_table_lookup(attributes, "account")))
            result.append(KeychainItemInfo{QString::fromUtf8(account), std::nullopt});
        g_hash_table_unref(attributes);
    }
    g_list_free_full(items, g_object_unref);
    return result;
}

std::optional<QByteArray> SystemMigrationKeychain::readData(const QString &service, const QString &account) const
{
    std::optional<QByteArray> data;
    const int status = m_keychain.copyItemData(service, account, data);
    if (status == Keychain::statusItemNotFound)
        return std::nullopt;
    if (status != Keychain::statusSuccess)
        throw MigrationError{status};
    return data;
}

void SystemMigrationKeychain::add(const QString &service, const QString &account, const QByteArray &data,
                                  const std::optional<QString> &)
{
    const int status = m_keychain.addItem(service, account, data);
    if (status != Keychain::statusSuccess && status != Keychain::statusDuplicateItem)
        throw MigrationError{status};
}
