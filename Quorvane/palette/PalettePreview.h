#pragma once

#include <QString>

#include <optional>

// The live preview of the highlighted transform: the clip's beginning, and then its
// output or the failure text. Neither output nor error means it is still computing.
struct PalettePreview
{
    QString original;              // the first 400 characters of the clip's text
    std::optional<QString> output; // the transform's result on the whole text
    std::optional<QString> error;  // the failure text, or the refusal of a large clip

    bool isComputing() const { return !output && !error; }

    bool operator==(const PalettePreview &) const = default;
};
