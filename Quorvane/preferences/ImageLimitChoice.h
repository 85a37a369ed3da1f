/*
 * Ties each image limit to its stored text by position, so the names must keep the enum's order:
 * gb1 is 1 and finds "gb1".
 */
#pragma once

#include "preferences/RawValueTable.h"

// The byte limit of the stored image files.
enum class ImageLimitChoice { mb500, gb1, gb5, unlimited };

inline constexpr RawValueTable<ImageLimitChoice, 4> imageLimitChoiceNames{{u"mb500", u"gb1", u"gb5", u"unlimited"}};

inline QString rawValue(ImageLimitChoice value)
{
    return imageLimitChoiceNames.rawValue(value);
}

inline std::optional<ImageLimitChoice> imageLimitChoiceFromRawValue(const QString &raw)
{
    return imageLimitChoiceNames.fromRawValue(raw);
}
