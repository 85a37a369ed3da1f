#pragma once

#include "display/ClipItem.h"

#include <QList>
#include <QString>

#include <optional>

// The type rail's filter, in the rail's order (also the order Ctrl+[ and Ctrl+] cycle).
enum class RailFilter { all, text, code, link, image, file, guarded };

namespace RailFilters {

const QList<RailFilter> &allCases();
// 0 to 6; none for any other number.
std::optional<RailFilter> fromRawValue(int raw);
int rawValue(RailFilter filter);
// "All", "Text", "Code", "Link", "Image", "File" or "Guarded", translated.
QString title(RailFilter filter);
bool keeps(RailFilter filter, const ClipItem &item);
// The filter `step` places away in the rail's order, wrapping at both ends.
RailFilter cycled(RailFilter filter, int step);

} // namespace RailFilters

inline size_t qHash(RailFilter filter, size_t seed = 0) noexcept
{
    return qHash(static_cast<int>(filter), seed);
}
