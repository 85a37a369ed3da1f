#pragma once

// A colour read from a clip: channels 0 to 255, alpha 0 to 1 used as opacity.
struct ColorRGBA
{
    int red = 0;
    int green = 0;
    int blue = 0;
    double alpha = 1.0;

    bool operator==(const ColorRGBA &) const = default;
};
