/*
 * Derives thumbnail, text and menu widths from measured sizes and the fixed row geometry, with
 * limits that keep them from going negative.
 */
#include "display/MenuRowLayout.h"

#include <algorithm>
#include <cmath>

QSizeF MenuRowLayout::thumbnailSize(int pixelWidth, int pixelHeight, double lineHeight)
{
    const double height = std::max(std::floor(lineHeight), 1.0);
    double width = height;
    if (pixelWidth > 0 && pixelHeight > 0) {
        // Doubling before the floor and halving after it rounds down to half pixels: 100 by 30 at
        // height 16 gives 53.33, hence 53.
        width = std::floor(double(pixelWidth) * height / double(pixelHeight) * 2) / 2;
        width = std::clamp(width, 2.0, maxThumbWidth);
    }
    return {width, height};
}

double MenuRowLayout::textWidth(double iconWidth, double actionPrefixWidth, double countdownWidth)
{
    return std::max(0.0, textColumnWidth - iconWidth - iconGap - actionPrefixWidth - countdownWidth);
}

double MenuRowLayout::menuWidth(double timeColumnWidth)
{
    return std::max(timeColumnWidth, 0.0) + timeTabLocation + menuWidthAllowance;
}
