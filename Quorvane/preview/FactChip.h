#pragma once

#include "design/TagChip.h"

#include <QString>

// One fact about a clip shown as a tag chip under its summary line.
struct FactChip
{
    QString text;
    TagChip::Tone tone = TagChip::Tone::neutral;

    bool operator==(const FactChip &) const = default;
};
