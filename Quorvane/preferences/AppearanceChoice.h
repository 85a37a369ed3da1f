#pragma once

#include "preferences/RawValueTable.h"

// The application's appearance: follow the desktop, or always light or dark.
// `automatic` is stored as "auto", which C++ keeps as a keyword.
enum class AppearanceChoice { automatic, light, dark };

inline constexpr RawValueTable<AppearanceChoice, 3> appearanceChoiceNames{{u"auto", u"light", u"dark"}};

inline QString rawValue(AppearanceChoice value)
{
    return appearanceChoiceNames.rawValue(value);
}

inline std::optional<AppearanceChoice> appearanceChoiceFromRawValue(const QString &raw)
{
    return appearanceChoiceNames.fromRawValue(raw);
}
