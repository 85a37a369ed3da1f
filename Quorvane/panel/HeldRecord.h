#pragma once

#include "records/ClipRecord.h"

#include <QtGlobal>

// What the panel keeps of a listed clip's record: all of it when its content is small
// and whole, else the record without its content (text, rich text, pinyin, initials), so
// that a large copy is not held once more beside the store and a cut text is never taken
// for the clip's. A command that needs the content of such a clip reads the record again
// by id.
struct HeldRecord
{
    // Content kept whole up to this many bytes (UTF-16 text counted two a character).
    static constexpr qint64 contentLimitBytes = 64 * 1024;

    ClipRecord record;
    bool whole = true;

    static HeldRecord of(const ClipRecord &record);

    // Whether `stored`, read again by id, is still the clip this record was taken from
    // (ids of deleted clips are given out again).
    bool isSameClip(const ClipRecord &stored) const
    {
        return stored.id == record.id && stored.contentHash == record.contentHash;
    }

    bool operator==(const HeldRecord &) const = default;
};
