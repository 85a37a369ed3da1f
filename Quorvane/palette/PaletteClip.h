#pragma once

#include "classification/ContentKind.h"
#include "shell/ClipDisplayKind.h"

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

    bool operator==(const PaletteClip &) const = default;
};
