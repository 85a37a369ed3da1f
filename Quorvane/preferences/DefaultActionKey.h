#pragma once

#include "preferences/RawValueTable.h"

#include <QStringList>

// The content kinds that have a default action in the action palette.
enum class DefaultActionKey { json, timestamp, jwt };

inline constexpr RawValueTable<DefaultActionKey, 3> defaultActionKeyNames{{u"json", u"timestamp", u"jwt"}};

inline QString rawValue(DefaultActionKey value)
{
    return defaultActionKeyNames.rawValue(value);
}

inline std::optional<DefaultActionKey> defaultActionKeyFromRawValue(const QString &raw)
{
    return defaultActionKeyNames.fromRawValue(raw);
}

// The transform ids a key may use as its default action; the first is the default.
inline QStringList allowedDefaultActions(DefaultActionKey key)
{
    switch (key) {
    case DefaultActionKey::json:
        return {QStringLiteral("json.pretty"), QStringLiteral("json.minify")};
    case DefaultActionKey::timestamp:
        return {QStringLiteral("time.iso"), QStringLiteral("time.local")};
    case DefaultActionKey::jwt:
        return {QStringLiteral("jwt.payload"), QStringLiteral("jwt.header")};
    }
    return {};
}
