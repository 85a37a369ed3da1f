#pragma once

#include "display/ClipItem.h"

#include <QString>

// One row of the panel list: a section header, or a clip with its position among the
// visible clips.
struct PanelRow
{
    enum class Kind { header, item };

    Kind kind = Kind::header;
    // A header's section id and its translated title.
    QString sectionID;
    QString title;
    // An item's clip and its zero-based position among the visible clips.
    ClipItem item;
    int index = 0;

    static PanelRow header(const QString &sectionID, const QString &title)
    {
        return {Kind::header, sectionID, title, {}, 0};
    }
    static PanelRow clip(const ClipItem &item, int index) { return {Kind::item, {}, {}, item, index}; }

    // "h-" and the section id, or "i-" and the clip id.
    QString id() const
    {
        return kind == Kind::header ? QStringLiteral("h-") + sectionID : QStringLiteral("i-") + QString::number(item.id);
    }

    bool operator==(const PanelRow &) const = default;
};
