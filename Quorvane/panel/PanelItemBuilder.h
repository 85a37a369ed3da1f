#pragma once

#include "panel/HeldRecord.h"
#include "display/ClipItem.h"
#include "records/ClipRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QThreadPool>

#include <utility>

// Turns the records the panel lists (recent or found) into display items, reusing what
// was built before so that a clip is classified once while it stays listed.
namespace PanelItemBuilder {

// Each listed clip's held record with the item built from it, by clip id.
using BuiltClips = QHash<qint64, std::pair<HeldRecord, ClipItem>>;

// Display items of records: an unchanged record keeps the item already built from it
// (which also keeps the comparisons of the lists on the GUI thread cheap: equal items
// share their text), a changed one keeps its inspection, found among `built` or the
// `others` listed beside them. Any thread.
QList<ClipItem> buildItems(const QList<ClipRecord> &records, const BuiltClips &built, const QList<ClipItem> &others,
                           const QDateTime &now);

// Lets the last reference to replaced data go on a worker: freeing a list of large
// clips would otherwise hold up the GUI thread.
template <typename T>
void release(QThreadPool &workers, T &&old)
{
    workers.start([old = std::forward<T>(old)] {});
}

} // namespace PanelItemBuilder
