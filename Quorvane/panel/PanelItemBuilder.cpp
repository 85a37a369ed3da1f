/*
 * Makes the display items in the order of the records, taking for each the cheapest way open: the
 * item already built, a new one with a known inspection, or one made from the record alone.
 */
#include "panel/PanelItemBuilder.h"

QList<ClipItem> PanelItemBuilder::buildItems(const QList<ClipRecord> &records, const BuiltClips &built,
                                             const QList<ClipItem> &others, const QDateTime &now)
{
    QHash<qint64, ContentInspection> inspections;
    for (const ClipItem &item : others)
        if (item.inspection)
            inspections.insert(item.id, *item.inspection);
    QList<ClipItem> items;
    items.reserve(records.size());
    for (const ClipRecord &record : records) {
        std::optional<ContentInspection> inspection;
        if (record.id) {
            const auto previous = built.constFind(*record.id);
            if (previous != built.cend()) {
                if (previous->first == HeldRecord::of(record)) {
                    items.append(previous->second);
                    continue;
                }
                inspection = previous->second.inspection;
            }
            // The item built earlier comes first; the lists beside are asked only when it brought
            // no inspection.
            if (!inspection) {
                const auto found = inspections.constFind(*record.id);
                if (found != inspections.cend())
                    inspection = *found;
            }
        }
        // A record that gives no item is left out, so the result can be shorter than `records`.
        if (std::optional<ClipItem> item = ClipItem::make(record, std::move(inspection), true, now))
            items.append(std::move(*item));
    }
    return items;
}
