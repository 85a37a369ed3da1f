/*
 * Checks how a row hands out its column values: which conversions it allows, how it looks up names
 * and when it throws. The tests share one connection, opened before the first of them, and run
 * SELECTs of constants, so no table is needed. Each check runs inside the fetch callback, while
 * the row is at hand.
 */
#include "storage/database/Connection.h"

#include <QTemporaryDir>
#include <QTest>

// One row with a value of every storage class, read by column name.
class tst_Row : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsValuesByColumnName();
    void namesAreCaseInsensitiveAndLeftmostWins();
    void wrongTypeOrNullIsAnError_data();
    void wrongTypeOrNullIsAnError();
    void unknownColumnIsAnError();

private:
    template <typename F>
    void withRow(const QString &sql, F check)
    {
        // A failed QCOMPARE inside check leaves only that lambda: Qt Test has recorded the
        // failure, but true is still returned here. The QVERIFY below therefore tells whether a
        // row was fetched, not whether its checks passed.
        const auto done = m_db->fetchOne(sql, {}, [&](const Row &row) {
            check(row);
            return true;
        });
        QVERIFY(done);
    }

    // Declared before m_db so that it is destroyed after it: the connection is gone before the
    // directory holding its file is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<Connection> m_db;
};

// Qt Test runs this once before the other slots, and skips them if it fails, so they can use m_db
// unchecked.
void tst_Row::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_db = std::make_unique<Connection>(m_dir.filePath(QStringLiteral("row.sqlite")));
}

// Seven columns, so valid indexes are 0 to 6. 3.0 is stored as a real although its value is whole.
static const QString everyType = QStringLiteral(
    "SELECT 42 AS i, 2.5 AS r, 3.0 AS whole, 'héllo' AS t, x'00ff' AS b, x'' AS empty, NULL AS n");

void tst_Row::readsValuesByColumnName()
{
    withRow(everyType, [](const Row &row) {
        QCOMPARE(row.columnCount(), 7);
        QCOMPARE(row.int64(QStringLiteral("i")), 42);
        QCOMPARE(row.real(QStringLiteral("r")), 2.5);
        // Numbers convert where nothing is lost: integer 42 reads as 42.0 and real 3.0 as 3, while
        // 2.5 as int64 is an error.
        QCOMPARE(row.real(QStringLiteral("i")), 42.0);
        QCOMPARE(row.int64(QStringLiteral("whole")), 3);
        QCOMPARE(row.text(QStringLiteral("t")), QStringLiteral("héllo"));
        // The explicit length is needed because the first byte is zero and would end a C string.
        QCOMPARE(row.blob(QStringLiteral("b")), QByteArray("\x00\xff", 2));
        QCOMPARE(row.blob(QStringLiteral("t")), QStringLiteral("héllo").toUtf8());
        // An empty blob must stay distinct from NULL, hence empty but not null.
        QVERIFY(!row.blob(QStringLiteral("empty")).isNull());
        QVERIFY(row.blob(QStringLiteral("empty")).isEmpty());
        QVERIFY(row.isNull(QStringLiteral("n")));
        QVERIFY(!row.isNull(QStringLiteral("i")));
        QCOMPARE(row.optionalText(QStringLiteral("n")), std::nullopt);
        QCOMPARE(row.optionalText(QStringLiteral("t")), QStringLiteral("héllo"));
        QCOMPARE(row.optionalReal(QStringLiteral("n")), std::nullopt);
        QCOMPARE(row.optionalReal(QStringLiteral("r")), 2.5);
        QCOMPARE(row.optionalInt64(QStringLiteral("n")), std::nullopt);
        QCOMPARE(row.optionalBlob(QStringLiteral("n")), std::nullopt);
    });
}

void tst_Row::namesAreCaseInsensitiveAndLeftmostWins()
{
    withRow(QStringLiteral("SELECT 1 AS Id, 2 AS id, 'x' AS Name"), [](const Row &row) {
        // Even the exact spelling "id" yields 1, from the column Id: position decides, not a
        // better match in case.
        QCOMPARE(row.int64(QStringLiteral("ID")), 1);
        QCOMPARE(row.int64(QStringLiteral("id")), 1);
        QCOMPARE(row.text(QStringLiteral("name")), QStringLiteral("x"));
        QCOMPARE(row.columnIndex(QStringLiteral("iD")), 0);
        QVERIFY(row.hasColumn(QStringLiteral("NAME")));
        QVERIFY(!row.hasColumn(QStringLiteral("other")));
    });
}

void tst_Row::wrongTypeOrNullIsAnError_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("accessor");

    QTest::newRow("text of an integer") << "i" << "text";
    QTest::newRow("text of a blob") << "b" << "text";
    QTest::newRow("text of NULL") << "n" << "text";
    // The optional accessors forgive only NULL; a value of another type still throws.
    QTest::newRow("optional text of an integer") << "i" << "optionalText";
    QTest::newRow("int64 of text") << "t" << "int64";
    QTest::newRow("int64 of a fraction") << "r" << "int64";
    QTest::newRow("int64 of NULL") << "n" << "int64";
    QTest::newRow("real of text") << "t" << "real";
    QTest::newRow("real of NULL") << "n" << "real";
    QTest::newRow("optional real of a blob") << "b" << "optionalReal";
    QTest::newRow("blob of an integer") << "i" << "blob";
    QTest::newRow("blob of NULL") << "n" << "blob";
}

void tst_Row::wrongTypeOrNullIsAnError()
{
    QFETCH(QString, column);
    QFETCH(QString, accessor);

    withRow(everyType, [&](const Row &row) {
        try {
            if (accessor == QLatin1String("text"))
                row.text(column);
            else if (accessor == QLatin1String("optionalText"))
                row.optionalText(column);
            else if (accessor == QLatin1String("int64"))
                row.int64(column);
            else if (accessor == QLatin1String("real"))
                row.real(column);
            else if (accessor == QLatin1String("optionalReal"))
                row.optionalReal(column);
            else
                row.blob(column);
            // Reached only when the accessor returned instead of throwing.
            QFAIL("a value of the wrong type was read");
        } catch (const DatabaseError &error) {
            QCOMPARE(error.code, SQLITE_MISMATCH);
            QVERIFY(error.message.contains(column));
        }
    });
}

void tst_Row::unknownColumnIsAnError()
{
    withRow(everyType, [](const Row &row) {
        QVERIFY_THROWS_EXCEPTION(DatabaseError, row.int64(QStringLiteral("missing")));
        // Index 7 is the first one past the end; -1 lies before the start.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, row.isNull(7));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, row.text(-1));
    });
}

QTEST_GUILESS_MAIN(tst_Row)
#include "tst_Row.moc"
