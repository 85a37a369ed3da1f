#pragma once

#include "preferences/RawValueTable.h"

// Qt defines "forever" as a loop; here it is a case name. (Qt's headers are already in,
// so the macro does not come back.)
#undef forever

// How long unpinned clips stay after their last use.
enum class RetentionChoice { day1, day7, day30, year1, forever };

inline constexpr RawValueTable<RetentionChoice, 5> retentionChoiceNames{{u"day1", u"day7", u"day30", u"year1", u"forever"}};

inline QString rawValue(RetentionChoice value)
{
    return retentionChoiceNames.rawValue(value);
}

inline std::optional<RetentionChoice> retentionChoiceFromRawValue(const QString &raw)
{
    return retentionChoiceNames.fromRawValue(raw);
}
