#pragma once

#include "records/ClipRail.h"

#include <QtGlobal>

// The numbers beside the panel's type rail: every clip, the guarded ones, and the
// unguarded ones per rail.
struct ClipCategoryCounts {
    qint64 all = 0;
    qint64 guarded = 0;
    qint64 text = 0;
    qint64 code = 0;
    qint64 link = 0;
    qint64 image = 0;
    qint64 file = 0;

    // The field that counts the given rail.
    qint64 &forRail(ClipRail rail);
    qint64 forRail(ClipRail rail) const;

    bool operator==(const ClipCategoryCounts &) const = default;
};
