#pragma once

#include "platform/PasteboardWriter.h"

#include <QList>

#include <optional>

// An in-memory pasteboard: `current` is what it holds, `writes` every item written,
// `primarySelection` what the primary selection holds. With `refuses` set, writes fail
// and leave the content as it was; `refusesPrimary` does the same for the selection.
class FakePasteboardWriter final : public PasteboardWriter
{
public:
    std::optional<PasteboardItem> current;
    QList<PasteboardItem> writes;
    bool refuses = false;
    std::optional<PasteboardItem> primarySelection;
    bool refusesPrimary = false;

    bool write(const PasteboardItem &item) override
    {
        if (refuses)
            return false;
        current = item;
        writes.append(item);
        return true;
    }

    bool writePrimarySelection(const PasteboardItem &item) override
    {
        if (refusesPrimary)
            return false;
        primarySelection = item;
        return true;
    }
};
