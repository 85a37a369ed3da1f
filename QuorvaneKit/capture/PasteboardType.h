#pragma once

#include <QLatin1StringView>

// The pasteboard type identifiers the program reads and writes. Constant-initialised,
// so they are safe to use from other static initialisers.
namespace PasteboardType {

inline constexpr QLatin1StringView string{"public.utf8-plain-text"};
inline constexpr QLatin1StringView rtf{"public.rtf"};
inline constexpr QLatin1StringView html{"public.html"};
inline constexpr QLatin1StringView png{"public.png"};
inline constexpr QLatin1StringView tiff{"public.tiff"};
inline constexpr QLatin1StringView fileURL{"public.file-url"};

} // namespace PasteboardType
