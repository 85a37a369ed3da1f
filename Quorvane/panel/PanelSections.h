#pragma once

#include "panel/PanelRow.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

// The time sections of the panel list: Pinned, Just now, today by hour, Yesterday,
// then one per earlier day. Days are calendar days in `zone`.
namespace PanelSections {

struct Section
{
    QString id;
    QString title;
    bool operator==(const Section &) const = default;
};

Section sectionFor(const ClipItem &item, const QDateTime &now, const QTimeZone &zone);

// A header before each run of clips of one section, then the clips with their index.
QList<PanelRow> buildRows(const QList<ClipItem> &items, const QDateTime &now, const QTimeZone &zone);

} // namespace PanelSections
