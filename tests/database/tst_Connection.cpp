/*
 * Exercises Connection and Statement on a real SQLite file: binding values and reading them back,
 * errors, scripts, cached statements, and the tracking of tables that commits change and
 * statements read. init() gives every run, each data row included, its own directory, database and
 * schema, so a test may drop or empty tables freely. The commit observer installed there appends
 * one set of table names to m_commits for each reported commit, and the tests on changed tables
 * compare that list with what they expect.
 */
#include "storage/database/Connection.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>

class tst_Connection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bindsEveryValueType_data();
    void bindsEveryValueType();
    void rejectsWrongArgumentCount();
    void errorsNameTheStatementButNotItsValues();
    void oneStatementPerStatementObject();
    void scriptRunsEveryStatement();
    void cachedStatementCanBeNestedInItself();
    void reportsChangedTablesOncePerCommit_data();
    void reportsChangedTablesOncePerCommit();
    void dropStatementsStillDrop();
    void recordsTablesReadByStatements_data();
    void recordsTablesReadByStatements();
    void openFailsOnMissingVfs();

private:
    // Declared before m_db, so that the connection is also destroyed first when the members go.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Connection> m_db;
    // One entry per reported commit, in the order in which the observer was called.
    QList<QSet<QString>> m_commits;
};

void tst_Connection::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Connection>(m_dir->filePath(QStringLiteral("test.sqlite")));
    // The tables cover different ways of changing data: keyed has no rowid, audit is written by
    // the trigger when flag is 1, and item_fts is virtual. The two item rows leave flag at 0, so
    // audit starts out empty.
    m_db->executeScript(QStringLiteral(R"(
        PRAGMA journal_mode = WAL;
        CREATE TABLE item (id INTEGER PRIMARY KEY, name TEXT, flag INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE other (id INTEGER PRIMARY KEY, note TEXT);
        CREATE TABLE keyed (k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID;
        CREATE TABLE audit (id INTEGER PRIMARY KEY, item_id INTEGER);
        CREATE TRIGGER item_audit AFTER INSERT ON item WHEN new.flag = 1 BEGIN
            INSERT INTO audit (item_id) VALUES (new.id);
        END;
        CREATE VIRTUAL TABLE item_fts USING fts5(name, content='item', content_rowid='id');
        INSERT INTO item (id, name) VALUES (1, 'one'), (2, 'two');
        INSERT INTO other (id, note) VALUES (1, 'x');
        INSERT INTO keyed VALUES ('a', 'b');
    )"));
    // One test object serves all runs, so the entries of the run before must go. The observer is
    // set after the schema script, which keeps the commits of the setup out of the list.
    m_commits.clear();
    m_db->setCommitObserver([this](const QSet<QString> &tables) { m_commits.append(tables); });
}

void tst_Connection::cleanup()
{
    // The connection has to close its files before the directory is deleted, because some
    // platforms refuse to remove a file that is open.
    m_db.reset();
    m_dir.reset();
}

void tst_Connection::bindsEveryValueType_data()
{
    QTest::addColumn<DatabaseValue>("value");
    QTest::addColumn<QString>("type");

    QTest::newRow("null") << DatabaseValue(nullptr) << "null";
    QTest::newRow("empty optional") << DatabaseValue(std::optional<QString>()) << "null";
    // 9223372036854775807 has no exact double, so a detour through floating point would change it
    // and fail the comparison.
    QTest::newRow("int64 max") << DatabaseValue(std::numeric_limits<qint64>::max()) << "integer";
    QTest::newRow("negative int") << DatabaseValue(-7) << "integer";
    // SQLite has no boolean storage class, so true comes back as the integer 1.
    QTest::newRow("bool") << DatabaseValue(true) << "integer";
    QTest::newRow("double") << DatabaseValue(1234.5678) << "real";
    QTest::newRow("text") << DatabaseValue(QStringLiteral("zweite Notiz — ümlaut 第三")) << "text";
    // QString() is a null string to Qt, yet it must be stored as text of length zero. Only nullptr
    // and an empty optional in this table become NULL.
    QTest::newRow("empty text is not null") << DatabaseValue(QString()) << "text";
    // The length is given because the first byte is zero: without it QByteArray would stop there
    // and be empty.
    QTest::newRow("blob with zero bytes") << DatabaseValue(QByteArray("\x00\xff\x10", 3)) << "blob";
    QTest::newRow("empty blob is not null") << DatabaseValue(QByteArray()) << "blob";
}

void tst_Connection::bindsEveryValueType()
{
    QFETCH(DatabaseValue, value);
    QFETCH(QString, type);

    // The column has no declared type, so SQLite applies no conversion and typeof() reports the
    // type that was bound.
    m_db->execute(QStringLiteral("CREATE TABLE v (x)"));
    m_db->execute(QStringLiteral("INSERT INTO v (x) VALUES (?)"), {value});
    QCOMPARE(m_db->fetchText(QStringLiteral("SELECT typeof(x) FROM v")), type);
    // The value is read with the accessor that matches the alternative it holds. For a null value
    // the lambda returns the text "?" if the column is not NULL, which then fails the comparison.
    const auto roundTrip = m_db->fetchOne(QStringLiteral("SELECT x FROM v"), {}, [&](const Row &row) -> DatabaseValue {
        const auto &s = value.storage();
        if (std::holds_alternative<qint64>(s))
            return row.int64(QStringLiteral("x"));
        if (std::holds_alternative<double>(s))
            return row.real(QStringLiteral("x"));
        if (std::holds_alternative<QString>(s))
            return row.text(QStringLiteral("x"));
        if (std::holds_alternative<QByteArray>(s))
            return row.blob(QStringLiteral("x"));
        return row.isNull(QStringLiteral("x")) ? DatabaseValue(nullptr) : DatabaseValue(QStringLiteral("?"));
    });
    QVERIFY(roundTrip);
    // The count that follows leaves null values out, because in SQL x = NULL is not true for any
    // row.
    QCOMPARE(*roundTrip, value);
    // The value is found again by an equality query, so it was stored exactly.
    if (!value.isNull())
        QCOMPARE(m_db->fetchInt64(QStringLiteral("SELECT count(*) FROM v WHERE x = ?"), {value}), 1);
}

void tst_Connection::rejectsWrongArgumentCount()
{
    try {
        // Two placeholders get one argument. The call must throw instead of running with the
        // second placeholder unbound, which SQLite would treat as NULL.
        m_db->execute(QStringLiteral("UPDATE item SET name = ? WHERE id = ?"), {QStringLiteral("x")});
        QFAIL("a missing argument was accepted");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.code, SQLITE_RANGE);
    }
    QCOMPARE(m_db->fetchText(QStringLiteral("SELECT name FROM item WHERE id = 1")), QStringLiteral("one"));
}

void tst_Connection::errorsNameTheStatementButNotItsValues()
{
    // Passed as a bound argument, so it is not part of the SQL text. The description may name the
    // column that clashed but must not repeat this value.
    const QString secret = QStringLiteral("sk-live-do-not-log-me");
    try {
        // init() has already stored a row with id 1.
        m_db->execute(QStringLiteral("INSERT INTO item (id, name) VALUES (?, ?)"), {1, secret});
        QFAIL("a duplicate primary key was accepted");
    } catch (const DatabaseError &error) {
        // code keeps SQLite's extended result code and primaryCode() its low byte: 1555 for the
        // primary key clash is 6 * 256 + 19, and 19 is SQLITE_CONSTRAINT.
        QCOMPARE(error.code, SQLITE_CONSTRAINT_PRIMARYKEY);
        QCOMPARE(error.primaryCode(), SQLITE_CONSTRAINT);
        QCOMPARE(error.sql, QStringLiteral("INSERT INTO item (id, name) VALUES (?, ?)"));
        QVERIFY(!error.description().contains(secret));
        QVERIFY(error.description().contains(QStringLiteral("item.id")));
    }
    try {
        // This fails while SQLite compiles the text, before there is a statement to run, and the
        // error must carry the SQL all the same.
        m_db->execute(QStringLiteral("SELEC 1"));
        QFAIL("a syntax error was accepted");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.primaryCode(), SQLITE_ERROR);
        QCOMPARE(error.sql, QStringLiteral("SELEC 1"));
    }
}

void tst_Connection::oneStatementPerStatementObject()
{
    // A second statement has to be an error: sqlite3_prepare compiles only the first one and would
    // leave the rest unrun without a word.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Statement(*m_db, QStringLiteral("DELETE FROM item; DELETE FROM other")));
    // A text with nothing but a comment compiles to no statement at all, which is refused too.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Statement(*m_db, QStringLiteral("  -- nothing here\n")));
    // Nothing ran.
    QCOMPARE(m_db->fetchInt64(QStringLiteral("SELECT count(*) FROM item")), 2);
    // Comments, white space and a lone semicolon after the statement do not count as a second one.
    Statement trailingComment(*m_db, QStringLiteral("SELECT 1; -- done\n /* really */ ;"));
    QVERIFY(trailingComment.step());
}

void tst_Connection::scriptRunsEveryStatement()
{
    m_db->executeScript(QStringLiteral("CREATE TABLE s (x); INSERT INTO s VALUES (1); -- a comment\n"
                                       "INSERT INTO s VALUES (2);\n  "));
    QCOMPARE(m_db->fetchInt64(QStringLiteral("SELECT sum(x) FROM s")), 3);

    // A failing statement stops the script; earlier ones stay (no implicit transaction).
    QVERIFY_THROWS_EXCEPTION(DatabaseError, m_db->executeScript(QStringLiteral(
                                                "INSERT INTO s VALUES (4); INSERT INTO missing VALUES (5); "
                                                "INSERT INTO s VALUES (6);")));
    // The sum of 3 grows by the 4 inserted before the failure. Had the script gone on to the 6, it
    // would be 13.
    QCOMPARE(m_db->fetchInt64(QStringLiteral("SELECT sum(x) FROM s")), 7);
}

void tst_Connection::cachedStatementCanBeNestedInItself()
{
    // Both loops use the same text, so the inner one asks for a statement that the outer one is
    // still stepping through.
    const QString sql = QStringLiteral("SELECT id FROM item WHERE id >= ? ORDER BY id");
    QList<QPair<qint64, qint64>> pairs;
    // The outer loop yields 1 and 2. The inner one yields 1 and 2 for the first and 2 for the
    // second, which makes three pairs. If the inner call rebound or reset the outer statement, the
    // outer loop would lose its place.
    m_db->forEachRow(sql, {1}, [&](const Row &outer) {
        const qint64 a = outer.int64(QStringLiteral("id"));
        m_db->forEachRow(sql, {a}, [&](const Row &inner) { pairs.append({a, inner.int64(QStringLiteral("id"))}); });
    });
    const QList<QPair<qint64, qint64>> expected{{1, 1}, {1, 2}, {2, 2}};
    QCOMPARE(pairs, expected);
    // The statement is reset afterwards: no read transaction is left behind.
    QVERIFY(!m_db->isInsideTransaction());
    QVERIFY(!sqlite3_stmt_busy(m_db->cachedStatement(sql).handle()));
}

void tst_Connection::reportsChangedTablesOncePerCommit_data()
{
    QTest::addColumn<QString>("script");
    // The outer list has one entry per expected report and the inner list names its tables. An
    // empty outer list means that nothing may be reported.
    QTest::addColumn<QList<QStringList>>("expected");

    using L = QList<QStringList>;
    QTest::newRow("insert") << "INSERT INTO item (name) VALUES ('x')" << L{{"item"}};
    QTest::newRow("update") << "UPDATE item SET name = 'y' WHERE id = 1" << L{{"item"}};
    QTest::newRow("update matching no row") << "UPDATE item SET name = 'y' WHERE id = 99" << L{};
    QTest::newRow("delete matching no row") << "DELETE FROM item WHERE id = 99" << L{};
    // SQLite can empty a table without visiting its rows, and its update hook is not called then.
    // The table must be reported even so.
    QTest::newRow("delete without where") << "DELETE FROM item" << L{{"item"}};
    QTest::newRow("delete without where, other table") << "DELETE FROM other" << L{{"other"}};
    // Id 1 exists, so the insert is skipped and no row changes.
    QTest::newRow("insert or ignore of a duplicate") << "INSERT OR IGNORE INTO item (id, name) VALUES (1, 'z')"
                                                     << L{};
    // The trigger's insert into audit belongs to the same commit, so both tables arrive in one
    // set.
    QTest::newRow("trigger writes a second table")
        << "INSERT INTO item (name, flag) VALUES ('t', 1)" << L{{"item", "audit"}};
    QTest::newRow("trigger condition false") << "INSERT INTO item (name, flag) VALUES ('t', 0)" << L{{"item"}};
    // SQLite's update hook is not called for tables without a rowid, so this change has to be
    // noticed by other means.
    QTest::newRow("table without rowid") << "UPDATE keyed SET v = 'c' WHERE k = 'a'" << L{{"keyed"}};
    QTest::newRow("table without rowid, no row") << "UPDATE keyed SET v = 'c' WHERE k = 'zz'" << L{};
    QTest::newRow("virtual table") << "INSERT INTO item_fts (rowid, name) VALUES (1, 'one')"
                                   << L{{"item_fts"}};
    QTest::newRow("one transaction, two tables")
        << "BEGIN; UPDATE item SET name = 'q'; INSERT INTO other (note) VALUES ('n'); COMMIT"
        << L{{"item", "other"}};
    // Outside an explicit transaction each statement commits by itself, hence two reports.
    QTest::newRow("two commits") << "UPDATE item SET name = 'q'; UPDATE other SET note = 'm'"
                                 << L{{"item"}, {"other"}};
    QTest::newRow("rolled back") << "BEGIN; DELETE FROM item; ROLLBACK" << L{};
    // What was noted for item has to be forgotten at the rollback, or the next commit would name
    // it as well.
    QTest::newRow("rolled back, then committed")
        << "BEGIN; DELETE FROM item; ROLLBACK; BEGIN; DELETE FROM other; COMMIT" << L{{"other"}};
    QTest::newRow("read only") << "BEGIN; SELECT * FROM item; COMMIT" << L{};
}

void tst_Connection::reportsChangedTablesOncePerCommit()
{
    QFETCH(QString, script);
    QFETCH(QList<QStringList>, expected);

    m_db->executeScript(script);
    // QCOMPARE leaves the function when the sizes differ, so the loop can index both lists with
    // the same i.
    QCOMPARE(m_commits.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QSet<QString> want(expected.at(i).cbegin(), expected.at(i).cend());
        // The full-text module's own shadow tables come and go with its version.
        QSet<QString> changed = m_commits.at(i);
        // The prefix ends in an underscore, so item_fts_data is taken out while item_fts itself
        // stays.
        changed.removeIf([](const QString &t) { return t.startsWith(QLatin1String("item_fts_")); });
        QCOMPARE(changed, want);
    }
}

void tst_Connection::dropStatementsStillDrop()
{
    // Deletions are authorised row by row; a DROP must still remove the table.
    m_db->executeScript(QStringLiteral("DROP TABLE other; DROP TABLE item_fts; DROP TABLE keyed;"));
    // item_fts_data is a table that FTS5 made for itself, and it has to go together with item_fts.
    QCOMPARE(m_db->fetchInt64(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name IN "
                                             "('other', 'item_fts', 'item_fts_data', 'keyed')")),
             0);
}

void tst_Connection::recordsTablesReadByStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("tables");

    QTest::newRow("columns") << "SELECT id, name FROM item" << QStringList{"item"};
    // The query takes no column from the table, but its result depends on the table's rows, so the
    // table belongs to the region.
    QTest::newRow("count only") << "SELECT count(*) FROM other" << QStringList{"other"};
    QTest::newRow("join") << "SELECT item.id FROM item JOIN audit ON audit.item_id = item.id"
                          << QStringList{"item", "audit"};
    QTest::newRow("subquery") << "SELECT id FROM item WHERE id IN (SELECT id FROM other)"
                              << QStringList{"item", "other"};
    QTest::newRow("no table") << "SELECT 1" << QStringList{};
}

void tst_Connection::recordsTablesReadByStatements()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, tables);

    // The region covers the tables read between this call and endReadRegion(). The rows themselves
    // do not matter here, so the callback ignores them.
    m_db->beginReadRegion();
    m_db->forEachRow(sql, {}, [](const Row &) {});
    const QSet<QString> region = m_db->endReadRegion();
    QCOMPARE(region, QSet<QString>(tables.cbegin(), tables.cend()));
}

void tst_Connection::openFailsOnMissingVfs()
{
    try {
        // The constructor itself has to throw, and the check at the end makes sure that no file
        // was created on the way.
        Connection c(m_dir->filePath(QStringLiteral("x.sqlite")), QStringLiteral("no-such-vfs"));
        QFAIL("opened through a VFS that does not exist");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.primaryCode(), SQLITE_ERROR);
    }
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("x.sqlite"))));
}

QTEST_GUILESS_MAIN(tst_Connection)
#include "tst_Connection.moc"
