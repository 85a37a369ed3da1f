/*
 * Carries clip records between ClipRecord and the table `clip`. Reading goes by column name, so a
 * SELECT may order its columns freely and add computed ones. Writing goes by position: one helper
 * lists the field values for both the INSERT and the UPDATE, so its order and the column lists of
 * the two statements must change together. The id comes first in an insert and last in an update,
 * where it fills the WHERE clause.
 */
#include "storage/ClipRecordRow.h"

#include "records/DatabaseError.h"
#include "storage/database/Connection.h"
#include "storage/database/Row.h"

#include <sqlite3.h>

const QStringList &ClipRecordRow::columnNames()
{
    // ClipRepository joins these names into its SELECTs and looks up `text` among them to put a
    // shortened expression in its place, so that name must stay in the list.
    static const QStringList names = {
        QStringLiteral("id"),           QStringLiteral("created_at"),
        QStringLiteral("last_used_at"), QStringLiteral("source_bundle"),
        QStringLiteral("kind"),         QStringLiteral("tags"),
        QStringLiteral("text"),         QStringLiteral("rich_blob"),
        QStringLiteral("image_path"),   QStringLiteral("content_hash"),
        QStringLiteral("pinned"),       QStringLiteral("sensitive"),
        QStringLiteral("expires_at"),   QStringLiteral("pinyin"),
        QStringLiteral("initials"),     QStringLiteral("masked_preview"),
        QStringLiteral("guard_rule"),
    };
    return names;
}

namespace {

// A missing optional column reads as absent; only required columns must be there.
template <typename T>
std::optional<T> optional(const Row &row, const QString &name,
                          std::optional<T> (Row::*read)(const QString &) const)
{
    // The column is looked for first, so the reader is not called for a name the SELECT left out.
    // The member pointer lets one check serve text, numbers and blobs.
    return row.hasColumn(name) ? (row.*read)(name) : std::nullopt;
}

} // namespace

// Six columns are read without the check for presence and so must be in every SELECT:
// `created_at`, `last_used_at`, `kind`, `content_hash`, `pinned` and `sensitive`.
ClipRecord ClipRecordRow::read(const Row &row)
{
    ClipRecord record;
    record.id = optional(row, QStringLiteral("id"), &Row::optionalInt64);
    record.createdAt = row.real(QStringLiteral("created_at"));
    record.lastUsedAt = row.real(QStringLiteral("last_used_at"));
    record.sourceBundle = optional(row, QStringLiteral("source_bundle"), &Row::optionalText);
    record.kind = row.text(QStringLiteral("kind"));
    record.tags = optional(row, QStringLiteral("tags"), &Row::optionalText);
    record.text = optional(row, QStringLiteral("text"), &Row::optionalText);
    record.richBlob = optional(row, QStringLiteral("rich_blob"), &Row::optionalBlob);
    record.imagePath = optional(row, QStringLiteral("image_path"), &Row::optionalText);
    record.contentHash = row.text(QStringLiteral("content_hash"));
    record.pinned = row.int64(QStringLiteral("pinned")) != 0;
    record.sensitive = row.int64(QStringLiteral("sensitive")) != 0;
    record.expiresAt = optional(row, QStringLiteral("expires_at"), &Row::optionalReal);
    record.pinyin = optional(row, QStringLiteral("pinyin"), &Row::optionalText);
    record.initials = optional(row, QStringLiteral("initials"), &Row::optionalText);
    record.maskedPreview = optional(row, QStringLiteral("masked_preview"), &Row::optionalText);
    record.guardRule = optional(row, QStringLiteral("guard_rule"), &Row::optionalText);
    // A SELECT of the plain columns leaves this false; ClipRepository::insert, which looks up a
    // stored copy that way, sets the flag itself afterwards.
    record.awaitingIndex = optional(row, QStringLiteral("awaiting_index"), &Row::optionalInt64).value_or(0) != 0;
    if (const std::optional<QString> size = optional(row, QStringLiteral("whole_text_size"), &Row::optionalText)) {
        const QStringList parts = size->split(u' ');
        if (parts.size() != 5)
            throw DatabaseError{SQLITE_MISMATCH, QStringLiteral("a whole text's size reads \"%1\"").arg(*size), {}};
        // For example, "70000 70002 1 0 1" means 70000 characters, 70002 bytes, one line feed, no
        // CR-LF pair, and a line feed at the end.
        record.wholeText = ClipRecord::WholeTextSize{parts[0].toLongLong(), parts[1].toLongLong(),
                                                     parts[2].toLongLong(), parts[3].toLongLong(), parts[4] == u'1'};
    }
    return record;
}

namespace {

// Every field but `id`, in column order after `id`.
QList<DatabaseValue> fieldValues(const ClipRecord &r)
{
    // Sixteen values; a new field needs its place here and in both statements, or the later values
    // land in the wrong columns.
    return {r.createdAt, r.lastUsedAt, r.sourceBundle, r.kind,     r.tags,      r.text,
            r.richBlob,  r.imagePath,  r.contentHash,  r.pinned,   r.sensitive, r.expiresAt,
            r.pinyin,    r.initials,   r.maskedPreview, r.guardRule};
}

} // namespace

void ClipRecordRow::insert(Connection &connection, ClipRecord &record, const std::optional<QString> &rail)
{
    static const QString sql = QStringLiteral(
        "INSERT INTO clip (id, created_at, last_used_at, source_bundle, kind, tags, text, rich_blob, "
        "image_path, content_hash, pinned, sensitive, expires_at, pinyin, initials, masked_preview, guard_rule, "
        "rail) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The id, the sixteen fields and the rail make eighteen values for the eighteen marks.
    QList<DatabaseValue> arguments{record.id};
    arguments.append(fieldValues(record));
    arguments.append(rail);
    connection.execute(sql, arguments);
    // Taken straight after the INSERT, since a later one on this connection would replace the
    // value.
    record.id = connection.lastInsertRowId();
}

void ClipRecordRow::update(Connection &connection, const ClipRecord &record)
{
    // `rail` is not among the columns set: the row keeps its old one, and ClipRepository::insert
    // changes it separately when a clip becomes guarded or stops being so.
    static const QString sql = QStringLiteral(
        "UPDATE clip SET created_at = ?, last_used_at = ?, source_bundle = ?, kind = ?, tags = ?, text = ?, "
        "rich_blob = ?, image_path = ?, content_hash = ?, pinned = ?, sensitive = ?, expires_at = ?, "
        "pinyin = ?, initials = ?, masked_preview = ?, guard_rule = ? WHERE id = ?");
    // Checked before anything is bound, as the id is dereferenced below.
    if (!record.id)
        throw DatabaseError{SQLITE_NOTFOUND, QStringLiteral("a clip without an id cannot be updated"), sql};
    // A listed record's cut text written back would lose the rest of it.
    if (record.textIsPartial())
        throw DatabaseError{SQLITE_MISUSE, QStringLiteral("a clip read with its text cut cannot be written back"), sql};
    QList<DatabaseValue> arguments = fieldValues(record);
    arguments.append(*record.id);
    connection.execute(sql, arguments);
    // An UPDATE that matches no row succeeds in SQLite, so the count of changed rows is what tells
    // a missing clip from a written one.
    if (connection.changes() == 0)
        throw DatabaseError{SQLITE_NOTFOUND, QStringLiteral("no clip row has the id %1").arg(*record.id), sql};
}
