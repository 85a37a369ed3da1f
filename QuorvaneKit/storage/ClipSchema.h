#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QStringList>

class Clock;
class Connection;
class DatabaseMigrator;

// The clip store's file format: tables, indexes, full-text tables and their triggers,
// built by eight ordered migrations. The SQL is the stored format; change it only
// with a new migration.
class ClipSchema
{
public:
    // quorvane_whole_text_size(text, limit): NULL for a text of at most `limit`
    // characters, else the size of the whole text as "characters bytes line-feeds
    // CR-LF-pairs ends-with-line-feed", counted in one pass over the text as stored.
    static constexpr const char *wholeTextSizeFunction = "quorvane_whole_text_size";
    // Adds the SQL functions above, and the interruptible tokenizers, to a connection as
    // it opens.
    static void addFunctions(Connection &connection);

    // "v1", "v2", "v3-trigram", "v4-rail", "v5-text-tail", "v6-cleared",
    // "v7-fts-tokenizer-named", "v8-index-later", in the order they run.
    static const QStringList &migrationIdentifiers();

    // Registers the migrations in order. With `lastIdentifier` set, registration stops
    // after that migration (files at an earlier version, for tests and tools); an
    // identifier that is not one of ours throws DatabaseError and registers nothing.
    // `clock` must outlive the migrator.
    static void registerMigrations(DatabaseMigrator &migrator, const Clock &clock,
                                   const QString &lastIdentifier = QString());

    // The migration steps themselves, each run inside the migrator's transaction.
    static void migrateV1(Connection &db);
    static void migrateV2(Connection &db);
    static void migrateV3Trigram(Connection &db);
    // Backfills `rail` for every unguarded row by classifying its text at `now`.
    static void migrateV4Rail(Connection &db, const QDateTime &now, const QTimeZone &zone);
    // Indexes the last and the second-to-last character of every unguarded text, which
    // the trigram index cannot reach, for the search's one- and two-character words.
    static void migrateV5TextTail(Connection &db);
    // The table `clip_cleared` of the ids of deleted clips whose rows are still to be
    // erased: a deletion commits there first, in one short transaction, and every read
    // of clips leaves those rows out (notCleared) until they are gone.
    static void migrateV6Cleared(Connection &db);
    // Names the word index's tokenizer ("unicode61", its default until then), so that a
    // write indexing a long text can be stopped between its words.
    static void migrateV7FtsTokenizerNamed(Connection &db);
    // The table `clip_unindexed` of the rows whose text waits for both full-text
    // indexes (a large copy is listed first and indexed afterwards), with the text's
    // size in UTF-16 code units, and index triggers that leave those rows alone.
    static void migrateV8IndexLater(Connection &db);

    // The condition, over `clip`, that leaves out the rows of deleted clips.
    static constexpr const char *notCleared = "clip.id NOT IN (SELECT id FROM clip_cleared)";
    // The condition, over `clip`, that holds for the rows waiting for their index.
    static constexpr const char *awaitingIndex = "clip.id IN (SELECT id FROM clip_unindexed)";
};
