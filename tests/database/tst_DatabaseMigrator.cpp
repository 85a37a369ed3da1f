/*
 * Tests how DatabaseMigrator brings a database up to date: registered functions run in order, once
 * per identifier, and a failure undoes only the migration that failed. What has been applied is
 * recorded in a table of the database itself, so the record outlives the pool. Each test starts
 * from a new file in its own directory, and applied() and tables() read the outcome back through
 * the pool.
 */
#include "storage/database/DatabaseMigrator.h"
#include "storage/database/DatabasePool.h"

#include <QTemporaryDir>
#include <QTest>

class tst_DatabaseMigrator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void appliesMigrationsInOrderOnce();
    void failingMigrationRollsBackOnlyItself();
    void bookkeepingTableHasOneIdentifierColumn();
    void duplicateIdentifierIsRejected();

private:
    QStringList applied();
    QStringList tables();

    // Declared before m_pool, so that the pool is closed before its directory is removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabasePool> m_pool;
};

void tst_DatabaseMigrator::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_pool = std::make_unique<DatabasePool>(m_dir->filePath(QStringLiteral("migrate.sqlite")));
}

void tst_DatabaseMigrator::cleanup()
{
    m_pool.reset();
    m_dir.reset();
}

QStringList tst_DatabaseMigrator::applied()
{
    return m_pool->read([](Connection &db) { return DatabaseMigrator::appliedIdentifiers(db); });
}

QStringList tst_DatabaseMigrator::tables()
{
    return m_pool->read([](Connection &db) {
        // The result is sorted by name, so the lists compared with it are too: the bookkeeping
        // table's name has to come after the one-letter tables.
        return db.fetchAll(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"), {},
                           [](const Row &row) { return row.text(QStringLiteral("name")); });
    });
}

void tst_DatabaseMigrator::appliesMigrationsInOrderOnce()
{
    // Records the calls themselves, while applied() shows what the database has noted. A migration
    // that ran twice but was noted once would show up here.
    QStringList runs;
    DatabaseMigrator migrator;
    migrator.registerMigration(QStringLiteral("v1"), [&](Connection &db) {
        runs << QStringLiteral("v1");
        db.execute(QStringLiteral("CREATE TABLE a (x)"));
    });
    migrator.registerMigration(QStringLiteral("v2"), [&](Connection &db) {
        runs << QStringLiteral("v2");
        // Sees what v1 made.
        db.execute(QStringLiteral("ALTER TABLE a ADD COLUMN y"));
    });
    // Before the first migrate() the list has to be empty, and asking for it must not fail.
    QCOMPARE(applied(), QStringList());

    migrator.migrate(*m_pool);
    QCOMPARE(runs, (QStringList{"v1", "v2"}));
    QCOMPARE(applied(), (QStringList{"v1", "v2"}));

    // A second run, and a new pool on the same file, apply nothing again.
    migrator.migrate(*m_pool);
    // The old pool is closed first, so the new one can know of the applied migrations only through
    // the file.
    m_pool.reset();
    m_pool = std::make_unique<DatabasePool>(m_dir->filePath(QStringLiteral("migrate.sqlite")));
    migrator.migrate(*m_pool);
    QCOMPARE(runs, (QStringList{"v1", "v2"}));

    // A migration added later runs alone, after the others.
    migrator.registerMigration(QStringLiteral("v3"), [&](Connection &db) {
        runs << QStringLiteral("v3");
        db.execute(QStringLiteral("CREATE TABLE c (x)"));
    });
    migrator.migrate(*m_pool);
    QCOMPARE(runs, (QStringList{"v1", "v2", "v3"}));
    QCOMPARE(applied(), (QStringList{"v1", "v2", "v3"}));
}

void tst_DatabaseMigrator::failingMigrationRollsBackOnlyItself()
{
    // The second migration captures this by reference, so setting it later lets the same migrator
    // succeed on its next run.
    bool fixed = false;
    DatabaseMigrator migrator;
    migrator.registerMigration(QStringLiteral("v1"),
                               [](Connection &db) { db.execute(QStringLiteral("CREATE TABLE a (x)")); });
    migrator.registerMigration(QStringLiteral("v2"), [&](Connection &db) {
        // A schema change and a data change come before the failure, so that the rollback has both
        // kinds to undo.
        db.execute(QStringLiteral("CREATE TABLE b (x)"));
        db.execute(QStringLiteral("INSERT INTO a VALUES (1)"));
        if (!fixed)
            db.execute(QStringLiteral("INSERT INTO missing VALUES (1)"));
    });
    migrator.registerMigration(QStringLiteral("v3"),
                               [](Connection &db) { db.execute(QStringLiteral("CREATE TABLE c (x)")); });

    try {
        migrator.migrate(*m_pool);
        QFAIL("the failing migration did not fail");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.primaryCode(), SQLITE_ERROR);
        QVERIFY(error.message.contains(QStringLiteral("missing")));
    }
    // The failure stops the run: the first migration stays recorded, the second is undone and the
    // third is not tried.
    QCOMPARE(applied(), QStringList{"v1"});
    QCOMPARE(tables(), (QStringList{"a", DatabaseMigrator::bookkeepingTable()}));
    // The row that the second migration put into a must be gone, although the table belongs to the
    // first one.
    QCOMPARE(m_pool->read([](Connection &db) { return db.fetchInt64(QStringLiteral("SELECT count(*) FROM a")); }), 0);

    fixed = true;
    // The second run resumes at v2. Running v1 again would fail, because table a exists.
    migrator.migrate(*m_pool);
    QCOMPARE(applied(), (QStringList{"v1", "v2", "v3"}));
    QCOMPARE(tables(), (QStringList{"a", "b", "c", DatabaseMigrator::bookkeepingTable()}));
}

void tst_DatabaseMigrator::bookkeepingTableHasOneIdentifierColumn()
{
    DatabaseMigrator migrator;
    migrator.registerMigration(QStringLiteral("only"), [](Connection &) {});
    migrator.migrate(*m_pool);
    const auto columns = m_pool->read([](Connection &db) {
        // NOTNULL is a keyword in SQLite, so the column of that name has to be quoted.
        return db.fetchAll(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)"),
                           {DatabaseMigrator::bookkeepingTable()}, [](const Row &row) {
                               return QStringList{row.text(QStringLiteral("name")), row.text(QStringLiteral("type")),
                                                  QString::number(row.int64(QStringLiteral("notnull"))),
                                                  QString::number(row.int64(QStringLiteral("pk")))};
                           });
    });
    // The last two values are the NOT NULL flag and the column's position in the primary key,
    // which counts from 1. The flag matters because SQLite otherwise allows NULL in a TEXT primary
    // key.
    QCOMPARE(columns, (QList<QStringList>{{"identifier", "TEXT", "1", "1"}}));
    // Recording an identifier twice would be refused by the table itself.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, m_pool->write([](Connection &db) {
        // A table name cannot be bound as an argument, so it is put into the text.
        db.execute(QStringLiteral("INSERT INTO %1 (identifier) VALUES ('only')").arg(DatabaseMigrator::bookkeepingTable()));
    }));
}

void tst_DatabaseMigrator::duplicateIdentifierIsRejected()
{
    DatabaseMigrator migrator;
    migrator.registerMigration(QStringLiteral("v1"), [](Connection &) {});
    // The duplicate is refused when it is registered, before any database is involved, and the
    // list of identifiers stays as it was.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, migrator.registerMigration(QStringLiteral("v1"), [](Connection &) {}));
    QCOMPARE(migrator.identifiers(), QStringList{"v1"});
}

QTEST_GUILESS_MAIN(tst_DatabaseMigrator)
#include "tst_DatabaseMigrator.moc"
