#pragma once

#include "classification/JSONTopLevel.h"

#include <optional>

// What the JSON test found. isValid: true parsed, false only JSON-shaped,
// absent when the text was too large to parse.
struct JSONInfo
{
    std::optional<bool> isValid;
    std::optional<JSONTopLevel> topLevel;

    bool operator==(const JSONInfo &) const = default;
};
