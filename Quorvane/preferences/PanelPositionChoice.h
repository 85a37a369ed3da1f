/*
 * Converts panel positions to and from stored text through one table; "FollowCursor" matches none,
 * so callers must handle an empty result.
 */
#pragma once

#include "preferences/RawValueTable.h"

// Where the clip panel opens.
enum class PanelPositionChoice { followCursor, screenCenter, underMenuBar };

inline constexpr RawValueTable<PanelPositionChoice, 3> panelPositionChoiceNames{{u"followCursor", u"screenCenter", u"underMenuBar"}};

inline QString rawValue(PanelPositionChoice value)
{
    return panelPositionChoiceNames.rawValue(value);
}

inline std::optional<PanelPositionChoice> panelPositionChoiceFromRawValue(const QString &raw)
{
    return panelPositionChoiceNames.fromRawValue(raw);
}
