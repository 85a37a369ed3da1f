#pragma once

#include <QSizeF>

// The fixed geometry of a status-menu row, in device-independent pixels.
namespace MenuRowLayout {

inline constexpr double textColumnWidth = 300;
inline constexpr double timeColumnGap = 16;
inline constexpr double timeTabLocation = textColumnWidth + timeColumnGap;
inline constexpr double iconSlot = 16;
inline constexpr double iconGap = 8;
inline constexpr double iconSize = 16;
inline constexpr double iconColumnWidth = iconSlot + iconGap;
inline constexpr double maxThumbWidth = 72;
inline constexpr double thumbnailGap = 6;
inline constexpr double thumbnailCornerRadius = 3;
inline constexpr double menuWidthAllowance = 112;

// A thumbnail one line high (whole pixels, at least 1) and as wide as the image's
// aspect gives, in half pixels, between 2 and 72; square without a usable pixel size.
QSizeF thumbnailSize(int pixelWidth, int pixelHeight, double lineHeight);
// The width left for the text of a row.
double textWidth(double iconWidth, double actionPrefixWidth, double countdownWidth);
// The menu's minimum width for a time column of this width.
double menuWidth(double timeColumnWidth);

} // namespace MenuRowLayout
