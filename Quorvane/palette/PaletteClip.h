#pragma once

#include "classification/ContentKind.h"
#include "display/ClipDisplayKind.h"
#include "display/ClipItem.h"

#include <QDateTime>
#include <QString>

#include <optional>

// What the palette needs to know of the selected clip; the panel model hands it over
// whenever its selection, the clip's item or its loaded text changes.
struct PaletteClip
{
    qint64 id = 0;
    ClipDisplayKind kind = ClipDisplayKind::text;
    bool isMasked = false;
    std::optional<ContentKind> contentKind;
    // The clip's whole stored text; none while it is not loaded or when it has none.
    std::optional<QString> text;
    // A clip past its expiry is treated as gone: no preview and no apply.
    std::optional<QDateTime> expiresAt;

    // The palette's view of a listed clip, with its stored text when it is loaded.
    static PaletteClip of(const ClipItem &item, std::optional<QString> text)
    {
        return {item.id, item.kind, item.isMasked, item.contentKind, std::move(text), item.expiresAt};
    }

    bool operator==(const PaletteClip &) const = default;
};
