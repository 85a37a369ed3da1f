#pragma once

#include "platform/PasteboardWriter.h"

#include <QList>

#include <optional>

// An in-memory pasteboard: `current` is what it holds, `writes` every item written.
// With `refuses` set, writes fail and leave the content as it was.
class FakePasteboardWriter final : public PasteboardWriter
{
public:
    std::optional<PasteboardItem> current;
    QList<PasteboardItem> writes;
    bool refuses = false;

    bool write(const PasteboardItem &item) override
    {
        if (refuses)
            return false;
        current = item;
        writes.append(item);
        return true;
    }
};
