#pragma once

#include "records/ClipRecord.h"

#include <QString>
#include <QStringList>

#include <optional>

class Connection;
class Row;

// A ClipRecord as a row of the table `clip`: the seventeen columns of its fields.
namespace ClipRecordRow {

// The seventeen columns a record is read from and written to, in field order.
const QStringList &columnNames();

// Reads the seventeen columns by name; other columns (such as `rail`) are ignored, and
// a missing optional column reads as absent. A required column that is missing or NULL
// throws DatabaseError. A non-NULL `whole_text_size` ("characters bytes line-feeds
// CR-LF-pairs ends-with-line-feed" of the whole text) marks `text` as only its head; a
// non-zero `awaiting_index` sets awaitingIndex.
ClipRecord read(const Row &row);

// A plain INSERT of every field and the row's `rail` (NULL when absent); an absent id
// lets the database choose it, and the record's `id` holds the new row id afterwards. A
// content hash already stored throws DatabaseError (constraint).
void insert(Connection &connection, ClipRecord &record, const std::optional<QString> &rail = std::nullopt);

// Writes every field but `id` to the row with the record's id, naming every column so
// that the full-text triggers re-index the row. Throws DatabaseError, with
// SQLITE_NOTFOUND when no row has the id, and with SQLITE_MISUSE for a record whose text
// is cut (ClipRecord::textIsPartial).
void update(Connection &connection, const ClipRecord &record);

} // namespace ClipRecordRow
