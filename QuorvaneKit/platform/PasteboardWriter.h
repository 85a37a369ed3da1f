#pragma once

#include "platform/PasteboardItem.h"

// Replaces the content of the system pasteboard. Main thread only.
class PasteboardWriter
{
public:
    virtual ~PasteboardWriter() = default;

    // Puts the whole item on the pasteboard as one change; false when the pasteboard
    // could not be taken (what it held then is not ours to describe).
    virtual bool write(const PasteboardItem &item) = 0;

    // Puts the item, markers and all, on the primary selection too, for a paste key
    // that reads it there; false when the session has none or it could not be taken.
    virtual bool writePrimarySelection(const PasteboardItem &item) = 0;
};
