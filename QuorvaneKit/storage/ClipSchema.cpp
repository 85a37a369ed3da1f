/*
 * Defines the clip database as a chain of SQL steps and supplies the SQL function that measures
 * long texts. registerMigrations pairs each identifier with the step at the same position, and
 * later steps build on earlier ones: v4 reads a column that v2 adds, v7 rebuilds a table of v1, v8
 * the triggers of v1 and v3. Rows live in `clip`; the two full-text tables only index it, and
 * triggers on `clip` carry inserts, deletes and text changes over. Triggers and refills must agree
 * on which rows are indexed, since taking out values that never went in damages an index.
 */
#include "storage/ClipSchema.h"

#include "platform/Clock.h"
#include "records/ClipRail.h"
#include "storage/database/Connection.h"
#include "records/DatabaseError.h"
#include "storage/database/DatabaseMigrator.h"
#include "storage/database/InterruptibleTokenizers.h"
#include "storage/database/Row.h"

#include <QDateTime>

#include <functional>

#include <sqlite3.h>

namespace {

// For "é\r\n" with limit 2 the stored bytes are C3 A9 0D 0A, so the result is "3 4 1 1 1": three
// characters, four bytes, one line feed, one CR-LF pair, and a line feed at the end. With limit 3
// the same text gives NULL. A value that is not text, NULL included, gives NULL too.
void wholeTextSize(sqlite3_context *context, int, sqlite3_value **values)
{
    if (sqlite3_value_type(values[0]) != SQLITE_TEXT) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its byte count: sqlite3_value_text may convert the value to
    // UTF-8, and only then does sqlite3_value_bytes give the length of what `bytes` points to. A
    // null pointer for a TEXT value means the conversion ran out of memory.
    const auto *bytes = sqlite3_value_text(values[0]);
    if (!bytes) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const qint64 size = sqlite3_value_bytes(values[0]);
    qint64 characters = 0;
    qint64 lineFeeds = 0;
    qint64 pairs = 0;
    for (qint64 i = 0; i < size; ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts code
        // points: in C3 A9 only C3 is counted.
        characters += (bytes[i] & 0xC0) != 0x80;
        if (bytes[i] == '\n') {
            ++lineFeeds;
            pairs += i > 0 && bytes[i - 1] == '\r';
        }
    }
    if (characters <= sqlite3_value_int64(values[1])) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray result = QByteArray::number(characters) + ' ' + QByteArray::number(size) + ' '
                              + QByteArray::number(lineFeeds) + ' ' + QByteArray::number(pairs) + ' '
                              + (bytes[size - 1] == '\n' ? '1' : '0');
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `result` is gone when
    // this function returns.
    sqlite3_result_text(context, result.constData(), int(result.size()), SQLITE_TRANSIENT);
}

} // namespace

// SQLite fires the triggers of one event newest first. Each "_au_ins" trigger is
// therefore created before its "_au_del" partner, so that an update takes the old
// values out of the index before the new ones go in. The other way round, the
// 'delete' command removes the tokens just added and drops the row's size record,
// which loses the row from search and breaks the index.

const QStringList &ClipSchema::migrationIdentifiers()
{
    // Position i here names step i in registerMigrations, so a new migration goes to the end of
    // both lists. A name more than there are steps would never be registered, and a step more than
    // there are names would read past this list.
    static const QStringList identifiers = {
        QStringLiteral("v1"),
        QStringLiteral("v2"),
        QStringLiteral("v3-trigram"),
        QStringLiteral("v4-rail"),
        QStringLiteral("v5-text-tail"),
        QStringLiteral("v6-cleared"),
        QStringLiteral("v7-fts-tokenizer-named"),
        QStringLiteral("v8-index-later"),
    };
    return identifiers;
}

void ClipSchema::registerMigrations(DatabaseMigrator &migrator, const Clock &clock, const QString &lastIdentifier)
{
    // Tested before the loop, because the loop stops only on a match: an unknown name would
    // otherwise register every step.
    if (!lastIdentifier.isEmpty() && !migrationIdentifiers().contains(lastIdentifier)) {
        throw DatabaseError{SQLITE_MISUSE, QStringLiteral("unknown clip schema version \"%1\"").arg(lastIdentifier),
                            {}};
    }
    // The fourth step is wrapped because it needs the time and zone as well. The lambda reads the
    // clock when the step runs, not when it is registered.
    const QList<std::function<void(Connection &)>> steps = {
        &migrateV1, &migrateV2, &migrateV3Trigram,
        [&clock](Connection &db) { migrateV4Rail(db, clock.now(), clock.timeZone()); }, &migrateV5TextTail,
        &migrateV6Cleared, &migrateV7FtsTokenizerNamed, &migrateV8IndexLater};
    // The named step is itself registered before the loop ends: "v3-trigram" registers positions
    // 0, 1 and 2. An empty `lastIdentifier` matches no name, so all the steps are registered.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const QString &identifier = migrationIdentifiers().at(i);
        migrator.registerMigration(identifier, steps.at(i));
        if (identifier == lastIdentifier)
            break;
    }
}

void ClipSchema::migrateV1(Connection &db)
{
    // `clip_fts` is an external-content table: it keeps the tokens but not the text, so a 'delete'
    // must be given exactly the old column values. Sensitive rows stay out of it. An update that
    // sets `sensitive` from 0 to 1 fires only the `_au_del` trigger, one from 1 to 0 only
    // `_au_ins`, and one that leaves it at 0 fires both. An update of other columns alone, such as
    // `last_used_at`, fires neither.
    db.executeScript(QStringLiteral(R"sql(
CREATE TABLE clip (
    id INTEGER PRIMARY KEY,
    created_at REAL NOT NULL,
    last_used_at REAL NOT NULL,
    source_bundle TEXT,
    kind TEXT NOT NULL,
    tags TEXT,
    text TEXT,
    rich_blob BLOB,
    image_path TEXT,
    content_hash TEXT NOT NULL UNIQUE,
    pinned INTEGER NOT NULL DEFAULT 0,
    sensitive INTEGER NOT NULL DEFAULT 0,
    expires_at REAL,
    pinyin TEXT,
    initials TEXT
);
CREATE INDEX clip_last_used ON clip(pinned DESC, last_used_at DESC);
CREATE INDEX clip_source ON clip(source_bundle);
CREATE INDEX clip_expires ON clip(expires_at) WHERE expires_at IS NOT NULL;
CREATE VIRTUAL TABLE clip_fts USING fts5(text, pinyin, initials, content='clip', content_rowid='id');
CREATE TRIGGER clip_fts_ai AFTER INSERT ON clip WHEN new.sensitive = 0 BEGIN
    INSERT INTO clip_fts(rowid, text, pinyin, initials) VALUES (new.id, new.text, new.pinyin, new.initials);
END;
CREATE TRIGGER clip_fts_ad AFTER DELETE ON clip WHEN old.sensitive = 0 BEGIN
    INSERT INTO clip_fts(clip_fts, rowid, text, pinyin, initials)
    VALUES ('delete', old.id, old.text, old.pinyin, old.initials);
END;
CREATE TRIGGER clip_fts_au_ins AFTER UPDATE OF text, pinyin, initials, sensitive ON clip WHEN new.sensitive = 0 BEGIN
    INSERT INTO clip_fts(rowid, text, pinyin, initials) VALUES (new.id, new.text, new.pinyin, new.initials);
END;
CREATE TRIGGER clip_fts_au_del AFTER UPDATE OF text, pinyin, initials, sensitive ON clip WHEN old.sensitive = 0 BEGIN
    INSERT INTO clip_fts(clip_fts, rowid, text, pinyin, initials)
    VALUES ('delete', old.id, old.text, old.pinyin, old.initials);
END;
CREATE TABLE excluded_app (bundle_id TEXT PRIMARY KEY);
CREATE TABLE guard_log (id INTEGER PRIMARY KEY, at REAL NOT NULL, rule TEXT NOT NULL, source_bundle TEXT);
CREATE TABLE snippet (
    id INTEGER PRIMARY KEY,
    title TEXT NOT NULL,
    body TEXT NOT NULL,
    group_name TEXT,
    created_at REAL NOT NULL
);
)sql"));
}

void ClipSchema::migrateV2(Connection &db)
{
    // Both new columns are nullable without a default, so existing rows hold NULL in them; v4
    // selects on `masked_preview` being NULL.
    db.executeScript(QStringLiteral(R"sql(
ALTER TABLE clip ADD COLUMN masked_preview TEXT;
ALTER TABLE clip ADD COLUMN guard_rule TEXT;
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);
)sql"));
}

void ClipSchema::migrateV3Trigram(Connection &db)
{
    // The refill covers the rows that were there before the triggers. It takes the same rows as
    // the triggers do, those with `sensitive = 0`, so that a later 'delete' finds what it is to
    // remove.
    db.executeScript(QStringLiteral(R"sql(
CREATE VIRTUAL TABLE clip_tri USING fts5(text, content='clip', content_rowid='id', tokenize='trigram');
INSERT INTO clip_tri(rowid, text) SELECT id, text FROM clip WHERE sensitive = 0;
CREATE TRIGGER clip_tri_ai AFTER INSERT ON clip WHEN new.sensitive = 0 BEGIN
    INSERT INTO clip_tri(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER clip_tri_ad AFTER DELETE ON clip WHEN old.sensitive = 0 BEGIN
    INSERT INTO clip_tri(clip_tri, rowid, text) VALUES ('delete', old.id, old.text);
END;
CREATE TRIGGER clip_tri_au_ins AFTER UPDATE OF text, sensitive ON clip WHEN new.sensitive = 0 BEGIN
    INSERT INTO clip_tri(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER clip_tri_au_del AFTER UPDATE OF text, sensitive ON clip WHEN old.sensitive = 0 BEGIN
    INSERT INTO clip_tri(clip_tri, rowid, text) VALUES ('delete', old.id, old.text);
END;
)sql"));
}

// One `now` and one zone serve the whole backfill, so all rows are judged against the same moment
// however long the step takes.
void ClipSchema::migrateV4Rail(Connection &db, const QDateTime &now, const QTimeZone &zone)
{
    db.executeScript(QStringLiteral(
        "ALTER TABLE clip ADD COLUMN rail TEXT; CREATE INDEX clip_rail ON clip(rail) WHERE rail IS NOT NULL;"));

    struct Pending
    {
        qint64 id;
        QString kind;
        // Stays empty for a NULL text, so that railFor can tell it from an empty one.
        std::optional<QString> text;
    };
    // Read everything first: the updates must not run while the select is still stepping.
    const QList<Pending> rows = db.fetchAll(
        QStringLiteral("SELECT id, kind, text FROM clip WHERE sensitive = 0 AND masked_preview IS NULL"), {},
        [](const Row &row) {
            return Pending{row.int64(QStringLiteral("id")), row.text(QStringLiteral("kind")),
                           row.optionalText(QStringLiteral("text"))};
        });

    // `rail` is not among the columns the update triggers watch, so these updates leave both
    // full-text indexes alone.
    const QString update = QStringLiteral("UPDATE clip SET rail = ? WHERE id = ?");
    for (const Pending &row : rows) {
        // A row without a rail keeps NULL and so stays out of the partial index `clip_rail`.
        const std::optional<ClipRail> rail = ClipRail::railFor(row.kind, row.text, false, now, zone);
        if (rail)
            db.execute(update, {rail->rawValue(), row.id});
    }
}

// For "abcd" the trigrams are "abc" and "bcd", so none starts with "c" or "d"; these indexes hold
// "d" as the last and "c" as the second-to-last character. SQLite uses such an index only for a
// query with the same substr expression and a condition that implies `sensitive = 0`.
void ClipSchema::migrateV5TextTail(Connection &db)
{
    // The trigram index holds no trigram that starts in a text's last two characters;
    // these two indexes reach them. SQLite keeps them current on every write, also by
    // builds that predate them.
    db.executeScript(QStringLiteral(R"sql(
CREATE INDEX clip_text_last ON clip(substr(text, -1)) WHERE sensitive = 0;
CREATE INDEX clip_text_second_last ON clip(substr(text, -2, 1)) WHERE sensitive = 0;
)sql"));
}

void ClipSchema::migrateV6Cleared(Connection &db)
{
    // The id is the table's rowid, so the lookup in `notCleared` needs no further index, and
    // listing an id a second time with a plain INSERT fails.
    db.execute(QStringLiteral("CREATE TABLE clip_cleared (id INTEGER PRIMARY KEY)"));
}

// The triggers belong to `clip`, not to `clip_fts`, so they survive the DROP and find the new
// table by its name. The tokens are lost with the old table, hence the refill, again without the
// sensitive rows.
void ClipSchema::migrateV7FtsTokenizerNamed(Connection &db)
{
    // The same words as before: unicode61 is the default tokenizer. Named, the table
    // takes the interruptible stand-in the writer installs.
    db.executeScript(QStringLiteral(R"sql(
DROP TABLE clip_fts;
CREATE VIRTUAL TABLE clip_fts USING fts5(text, pinyin, initials, content='clip', content_rowid='id', tokenize='unicode61');
INSERT INTO clip_fts(rowid, text, pinyin, initials) SELECT id, text, pinyin, initials FROM clip WHERE sensitive = 0;
)sql"));
}

// The new table starts empty, so rows indexed before this step stay under the triggers' care. The
// triggers look an id up at the moment they fire: a row must be listed before it is inserted. If
// id 7 were taken off the list without its tokens being added, deleting clip 7 would send a
// 'delete' for values the index never held. SQLite cannot alter a trigger, so each is dropped and
// created anew.
void ClipSchema::migrateV8IndexLater(Connection &db)
{
    // A row listed in `clip_unindexed` (with its text's size in UTF-16 code units, which
    // SQLite cannot tell without reading the text) is in neither full-text index: the
    // triggers leave it out when it is written and, above all, when it is deleted or
    // updated, as a 'delete' of values never indexed breaks an index. The `_au_ins`
    // triggers come first again (see above).
    db.executeScript(QStringLiteral(R"sql(
CREATE TABLE clip_unindexed (id INTEGER PRIMARY KEY, text_size INTEGER NOT NULL);
DROP TRIGGER clip_fts_ai;
DROP TRIGGER clip_fts_ad;
DROP TRIGGER clip_fts_au_ins;
DROP TRIGGER clip_fts_au_del;
DROP TRIGGER clip_tri_ai;
DROP TRIGGER clip_tri_ad;
DROP TRIGGER clip_tri_au_ins;
DROP TRIGGER clip_tri_au_del;
CREATE TRIGGER clip_fts_ai AFTER INSERT ON clip
WHEN new.sensitive = 0 AND new.id NOT IN (SELECT id FROM clip_unindexed) BEGIN
    INSERT INTO clip_fts(rowid, text, pinyin, initials) VALUES (new.id, new.text, new.pinyin, new.initials);
END;
CREATE TRIGGER clip_fts_ad AFTER DELETE ON clip
WHEN old.sensitive = 0 AND old.id NOT IN (SELECT id FROM clip_unindexed) BEGIN
    INSERT INTO clip_fts(clip_fts, rowid, text, pinyin, initials)
    VALUES ('delete', old.id, old.text, old.pinyin, old.initials);
END;
CREATE TRIGGER clip_fts_au_ins AFTER UPDATE OF text, pinyin, initials, sensitive ON clip
WHEN new.sensitive = 0 AND new.id NOT IN (SELECT id FROM clip_unindexed) BEGIN
    INSERT INTO clip_fts(rowid, text, pinyin, initials) VALUES (new.id, new.text, new.pinyin, new.initials);
END;
CREATE TRIGGER clip_fts_au_del AFTER UPDATE OF text, pinyin, initials, sensitive ON clip
WHEN old.sensitive = 0 AND old.id NOT IN (SELECT id FROM clip_unindexed) BEGIN
    INSERT INTO clip_fts(clip_fts, rowid, text, pinyin, initials)
    VALUES ('delete', old.id, old.text, old.pinyin, old.initials);
END;
CREATE TRIGGER clip_tri_ai AFTER INSERT ON clip
WHEN new.sensitive = 0 AND new.id NOT IN (SELECT id FROM clip_unindexed) BEGIN
    INSERT INTO clip_tri(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER clip_tri_ad AFTER DELETE ON clip
WHEN old.sensitive = 0 AND old.id NOT IN (SELECT id FROM clip_unindexed) BEGIN
    INSERT INTO clip_tri(clip_tri, rowid, text) VALUES ('delete', old.id, old.text);
END;
CREATE TRIGGER clip_tri_au_ins AFTER UPDATE OF text, sensitive ON clip
WHEN new.sensitive = 0 AND new.id NOT IN (SELECT id FROM clip_unindexed) BEGIN
    INSERT INTO clip_tri(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER clip_tri_au_del AFTER UPDATE OF text, sensitive ON clip
WHEN old.sensitive = 0 AND old.id NOT IN (SELECT id FROM clip_unindexed) BEGIN
    INSERT INTO clip_tri(clip_tri, rowid, text) VALUES ('delete', old.id, old.text);
END;
)sql"));
}

void ClipSchema::addFunctions(Connection &connection)
{
    InterruptibleTokenizers::install(connection);
    sqlite3 *db = connection.handle();
    // Registered for exactly two arguments; a call with another number fails when the statement is
    // prepared. SQLITE_DIRECTONLY keeps the function out of triggers, views and other schema
    // parts, so the file's schema does not come to depend on it.
    const int result = sqlite3_create_function_v2(db, wholeTextSizeFunction, 2,
                                                  SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY, nullptr,
                                                  &wholeTextSize, nullptr, nullptr, nullptr);
    // The message is read at once, since the next call on this handle may replace it.
    if (result != SQLITE_OK)
        throw DatabaseError{result, QString::fromUtf8(sqlite3_errmsg(db)), {}};
}
