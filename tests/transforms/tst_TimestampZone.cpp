/*
 * Checks the zone choice and the error value through their public operations. Text goes through
 * fromRawValue and, when accepted, back through rawValue, so that both directions agree. The zone
 * test changes the process-wide TZ variable and clears it at its end, since tests that run later
 * share it.
 */
#include "transforms/TimestampZone.h"
#include "text/TransformError.h"

#include <QTest>

#include <ctime>

// The two small shared types: the zone choice and the error value.
class tst_TimestampZone : public QObject
{
    Q_OBJECT

private slots:
    void rawValues_data();
    void rawValues();
    void casesInOrder();
    void timeZones();
    void errorEquality();
};

void tst_TimestampZone::rawValues_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("zone");
    QTest::newRow("local") << QStringLiteral("local") << true << int(TimestampZone::local);
    QTest::newRow("utc") << QStringLiteral("utc") << true << int(TimestampZone::utc);
    QTest::newRow("upper-case UTC") << QStringLiteral("UTC") << false << 0;
    QTest::newRow("gmt") << QStringLiteral("gmt") << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
}

void tst_TimestampZone::rawValues()
{
    QFETCH(QString, raw);
    QFETCH(bool, valid);
    QFETCH(int, zone);
    const std::optional<TimestampZone> parsed = TimestampZone::fromRawValue(raw);
    QCOMPARE(parsed.has_value(), valid);
    // Rejected rows carry a placeholder 0 in the zone column, and parsed holds no value to
    // dereference for them.
    if (valid) {
        QCOMPARE(int(parsed->value), zone);
        QCOMPARE(parsed->rawValue(), raw);
    }
}

void tst_TimestampZone::casesInOrder()
{
    QCOMPARE(TimestampZone::allCases(), (QList<TimestampZone>{TimestampZone::local, TimestampZone::utc}));
}

void tst_TimestampZone::timeZones()
{
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
    QCOMPARE(TimestampZone(TimestampZone::utc).timeZone().offsetFromUtc(instant), 0);
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    // Kolkata is 5.5 hours ahead, and 5.5 * 3600 = 19800 seconds.
    QCOMPARE(TimestampZone(TimestampZone::local).timeZone().offsetFromUtc(instant), 19800);
    qputenv("TZ", "America/Sao_Paulo");
    // No tzset comes before this call, so the local zone has to follow the changed variable by
    // itself; three hours behind gives -10800.
    QCOMPARE(TimestampZone(TimestampZone::local).timeZone().offsetFromUtc(instant), -10800);
    qunsetenv("TZ");
    tzset();
}

void tst_TimestampZone::errorEquality()
{
    QVERIFY(TransformError::invalidJSON(3) != TransformError::invalidJSON(4));
    QVERIFY(TransformError::invalidJSON(3) == TransformError::invalidJSON(3));
    QVERIFY(TransformError::of(TransformError::Case::invalidBase64) == TransformError::of(TransformError::Case::invalidBase64));
    // The number is part of equality for invalidJSON, but for invalidBase64 it is ignored: 7
    // equals the default.
    QVERIFY((TransformError{TransformError::Case::invalidBase64, 7}) == TransformError::of(TransformError::Case::invalidBase64));
    QVERIFY(TransformError::of(TransformError::Case::emptyInput) != TransformError::of(TransformError::Case::invalidJWT));
}

QTEST_GUILESS_MAIN(tst_TimestampZone)
#include "tst_TimestampZone.moc"
