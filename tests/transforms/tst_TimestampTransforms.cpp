/*
 * Tests timestamps in two stages: the parsers, which turn Unix digits or an ISO date into a
 * QDateTime or nothing, and the transforms, which write the parsed time as ISO, local text, Unix
 * seconds or Unix milliseconds. Local results depend on the TZ variable, which is shared by the
 * whole process. For that reason init() sets it again before each run, and tests that need another
 * zone change it before they call a transform.
 */
#include "TransformTestSupport.h"

#include "text/TimestampParsing.h"
#include "transforms/TimestampTransforms.h"

#include <QTest>

#include <ctime>

namespace {

// Makes the local zone deterministic for the whole process.
void setLocalZone(const char *zone)
{
    qputenv("TZ", zone);
    // tzset makes the C library read TZ again, so it has to follow the change of the variable.
    tzset();
}

// Stands for a parser that returned nothing, so one column can hold both outcomes. It is the
// lowest qint64, which no row uses as a real time.
constexpr qint64 none = std::numeric_limits<qint64>::min();

} // namespace

class tst_TimestampTransforms : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each test function and again before each table row, so a zone set by
    // one run does not reach the next.
    void init();
    void cleanupTestCase();
    void unixParsing_data();
    void unixParsing();
    void isoParsing_data();
    void isoParsing();
    void transformsInUTC_data();
    void transformsInUTC();
    void transformsInLocalZone_data();
    void transformsInLocalZone();
    void localZoneChangeTakesEffectAtNextRun();
    void zeroLocalOffsetWrittenAsZ();
    void badInput_data();
    void badInput();
};

void tst_TimestampTransforms::init()
{
    setLocalZone("America/New_York");
}

void tst_TimestampTransforms::cleanupTestCase()
{
    // Runs once after the last test; the C library must read the environment again here too, or it
    // would keep the last zone set.
    qunsetenv("TZ");
    tzset();
}

void tst_TimestampTransforms::unixParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("msecs");

    // The number of digits chooses the unit: 9 or 10 mean seconds, 12 or 13 mean milliseconds,
    // other lengths are rejected. Here 1700000000 is multiplied by 1000.
    QTest::newRow("ten digits are seconds") << QStringLiteral("1700000000") << qint64(1700000000000);
    QTest::newRow("nine digits are seconds") << QStringLiteral("999999999") << qint64(999999999000);
    // The digits in the text are counted, not those of the number: ten digits with value 1 are one
    // second, or 1000 ms.
    QTest::newRow("leading zeros count") << QStringLiteral("0000000001") << qint64(1000);
    QTest::newRow("thirteen digits are milliseconds") << QStringLiteral("1700000000123") << qint64(1700000000123);
    QTest::newRow("twelve digits are milliseconds") << QStringLiteral("170000000012") << qint64(170000000012);
    QTest::newRow("white space and line breaks ignored") << QStringLiteral(" \t1700000000\r\n") << qint64(1700000000000);
    QTest::newRow("eight digits") << QStringLiteral("17000000") << none;
    // Eleven digits lie between the two units and are refused rather than guessed.
    QTest::newRow("eleven digits") << QStringLiteral("17000000001") << none;
    QTest::newRow("fourteen digits") << QStringLiteral("17000000001234") << none;
    // A sign is refused even with ten digits, so a time before 1970 has to be given as an ISO
    // date.
    QTest::newRow("sign") << QStringLiteral("-1700000000") << none;
    QTest::newRow("point") << QStringLiteral("1700000000.5") << none;
    QTest::newRow("non-ASCII digits") << QStringLiteral("١٧٠٠٠٠٠٠٠٠") << none;
    QTest::newRow("empty") << QString() << none;
}

void tst_TimestampTransforms::unixParsing()
{
    QFETCH(QString, text);
    QFETCH(qint64, msecs);
    const std::optional<QDateTime> date = parseUnixTimestamp(text);
    // Reduces the optional to a number, so a failed parse compares equal only to a row that
    // expects none.
    QCOMPARE(date ? date->toMSecsSinceEpoch() : none, msecs);
}

void tst_TimestampTransforms::isoParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<qint64>("msecs");

    const QString utc = QStringLiteral("UTC");
    const QString ny = QStringLiteral("America/New_York");
    const qint64 base = 1700000000000; // 2023-11-14T22:13:20Z

    // The zone passed in is five hours from UTC, so a parser that ignored the Z would return base
    // + 18000000 and fail.
    QTest::newRow("Z") << QStringLiteral("2023-11-14T22:13:20Z") << ny << base;
    QTest::newRow("lower-case t and z") << QStringLiteral("2023-11-14t22:13:20z") << ny << base;
    QTest::newRow("space separator") << QStringLiteral("2023-11-14 22:13:20Z") << ny << base;
    QTest::newRow("surrounding white space") << QStringLiteral("\n 2023-11-14T22:13:20Z\t") << ny << base;
    QTest::newRow("fraction") << QStringLiteral("2023-11-14T22:13:20.123Z") << ny << base + 123;
    QTest::newRow("comma fraction") << QStringLiteral("2023-11-14T22:13:20,5Z") << ny << base + 500;
    // Digits past the milliseconds are accepted but do not show in the result: .1234567891 gives
    // 123 ms.
    QTest::newRow("more than nine fraction digits") << QStringLiteral("2023-11-14T22:13:20.1234567891Z") << ny
                                                    << base + 123;
    QTest::newRow("fraction then offset") << QStringLiteral("2023-11-14T23:13:20.25+01:00") << ny << base + 250;
    // A point or comma needs at least one digit after it, both before a designator and at the end
    // of the text.
    QTest::newRow("point without digits") << QStringLiteral("2023-11-14T22:13:20.Z") << ny << none;
    QTest::newRow("point at end") << QStringLiteral("2023-11-14T22:13:20.") << ny << none;
    // Missing seconds count as zero, so the time is 22:13:00, which is 20 seconds before base.
    QTest::newRow("minutes only, Z") << QStringLiteral("2023-11-14T22:13Z") << ny << base - 20000;
    QTest::newRow("hour offset") << QStringLiteral("2023-11-14T23:13:20+01") << ny << base;
    // A negative offset is added to reach UTC: 17:43:20 plus 4:30 is 22:13:20.
    QTest::newRow("offset with colon") << QStringLiteral("2023-11-14T17:43:20-04:30") << ny << base;
    QTest::newRow("offset without colon") << QStringLiteral("2023-11-14T17:43:20-0430") << ny << base;
    // A colon with no minutes after it is read as +01:00, while a single minute digit, as in
    // +01:0, is rejected.
    QTest::newRow("colon and nothing after") << QStringLiteral("2023-11-14T23:13:20+01:") << ny << base;
    QTest::newRow("offset hours above 23") << QStringLiteral("2023-11-14T23:13:20+24:00") << ny << none;
    QTest::newRow("offset minutes above 59") << QStringLiteral("2023-11-14T23:13:20+01:60") << ny << none;
    // Eighteen hours is the largest offset accepted in either direction. 16:13:20 on the 15th
    // minus 18 hours is 22:13:20 on the 14th.
    QTest::newRow("offset of 18 hours") << QStringLiteral("2023-11-15T16:13:20+18:00") << ny << base;
    QTest::newRow("offset of minus 18 hours") << QStringLiteral("2023-11-14T04:13:20-18:00") << ny << base;
    // The arithmetic would again lead to base, so the row fails on the offset limit alone; the
    // 19-hour row is built the same way.
    QTest::newRow("offset beyond 18 hours") << QStringLiteral("2023-11-15T16:14:20+18:01") << ny << none;
    QTest::newRow("offset of 19 hours") << QStringLiteral("2023-11-15T17:13:20+19:00") << ny << none;
    QTest::newRow("one offset minute digit") << QStringLiteral("2023-11-14T23:13:20+01:0") << ny << none;
    QTest::newRow("text after Z") << QStringLiteral("2023-11-14T22:13:20Zx") << ny << none;
    // Without a designator the given zone applies: 17:13:20 in New York, five hours behind UTC in
    // November, is 22:13:20 UTC.
    QTest::newRow("no designator: given zone") << QStringLiteral("2023-11-14T17:13:20") << ny << base;
    QTest::newRow("no designator in UTC") << QStringLiteral("2023-11-14T22:13:20") << utc << base;
    // Midnight in New York is 05:00 UTC, so the value is 18000000 ms above that of the UTC row
    // below.
    QTest::newRow("date only is midnight in the zone") << QStringLiteral("2023-11-14") << ny << qint64(1699938000000);
    QTest::newRow("date only in UTC") << QStringLiteral("2023-11-14") << utc << qint64(1699920000000);
    QTest::newRow("hour 24") << QStringLiteral("2023-11-14T24:00:00Z") << ny << none;
    QTest::newRow("minute 60") << QStringLiteral("2023-11-14T22:60:00Z") << ny << none;
    // Second 60 is accepted and carried into the next minute: 22:14:00 is 40 seconds after base.
    // The next row shows that it may not carry into the next day.
    QTest::newRow("second 60 into next minute") << QStringLiteral("2023-11-14T22:13:60Z") << ny << base + 40000;
    QTest::newRow("second 60 into next day") << QStringLiteral("2023-11-14T23:59:60Z") << ny << none;
    QTest::newRow("second 61") << QStringLiteral("2023-11-14T22:13:61Z") << ny << none;
    QTest::newRow("February 29 in a leap year") << QStringLiteral("2024-02-29") << utc << qint64(1709164800000);
    // The text has a valid form, so the day must be checked against the length of that month in
    // that year.
    QTest::newRow("February 29 in a common year") << QStringLiteral("2023-02-29") << utc << none;
    QTest::newRow("day 31 of a 30-day month") << QStringLiteral("2023-04-31") << utc << none;
    QTest::newRow("day 0") << QStringLiteral("2023-04-00") << utc << none;
    QTest::newRow("month 13") << QStringLiteral("2023-13-01") << utc << none;
    QTest::newRow("year 0") << QStringLiteral("0000-01-01") << utc << none;
    QTest::newRow("slashes") << QStringLiteral("2023/11/14") << utc << none;
    QTest::newRow("hour only") << QStringLiteral("2023-11-14T22") << utc << none;
    QTest::newRow("bad separator") << QStringLiteral("2023-11-14X22:13") << utc << none;
    // The text is 43 characters long. A long fraction alone is not refused, since the row with ten
    // fraction digits passes.
    QTest::newRow("over 40 bytes") << QStringLiteral("2023-11-14T22:13:20.1234567890123456789012Z") << utc << none;
    QTest::newRow("non-ASCII digits") << QStringLiteral("２０２３-11-14") << utc << none;
    // 02:30 does not exist on that day in New York; calendar arithmetic moves it to 03:30 EDT.
    QTest::newRow("time in a spring-forward gap") << QStringLiteral("2024-03-10T02:30:00") << ny << qint64(1710055800000);
}

void tst_TimestampTransforms::isoParsing()
{
    QFETCH(QString, text);
    QFETCH(QString, zone);
    QFETCH(qint64, msecs);
    // QTimeZone takes the zone id as bytes. The zone is passed explicitly, so these rows do not
    // depend on TZ.
    const std::optional<QDateTime> date = parseISODate(text, QTimeZone(zone.toUtf8()));
    QCOMPARE(date ? date->toMSecsSinceEpoch() : none, msecs);
}

void tst_TimestampTransforms::transformsInUTC_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("unix");
    QTest::addColumn<QString>("unixms");

    QTest::newRow("seconds") << QStringLiteral("1700000000") << QStringLiteral("2023-11-14T22:13:20Z")
                             << QStringLiteral("2023-11-14 22:13:20 +00:00") << QStringLiteral("1700000000")
                             << QStringLiteral("1700000000000");
    // Milliseconds given as Unix digits appear in the ISO form, while local text and Unix seconds
    // leave them out.
    QTest::newRow("milliseconds") << QStringLiteral("1700000000123") << QStringLiteral("2023-11-14T22:13:20.123Z")
                                  << QStringLiteral("2023-11-14 22:13:20 +00:00") << QStringLiteral("1700000000")
                                  << QStringLiteral("1700000000123");
    // The half second is not lost in parsing, as the milliseconds column shows; ISO output just
    // leaves it out when the input was an ISO date.
    QTest::newRow("ISO never gains a fraction")
        << QStringLiteral("2023-11-14T23:13:20.5+01:00") << QStringLiteral("2023-11-14T22:13:20Z")
        << QStringLiteral("2023-11-14 22:13:20 +00:00") << QStringLiteral("1700000000")
        << QStringLiteral("1700000000500");
    // 0.0005 s is half a millisecond and becomes a whole one, so the last column ends in 1.
    QTest::newRow("half millisecond rounds away from zero")
        << QStringLiteral("2023-11-14T22:13:20.0005Z") << QStringLiteral("2023-11-14T22:13:20Z")
        << QStringLiteral("2023-11-14 22:13:20 +00:00") << QStringLiteral("1700000000")
        << QStringLiteral("1700000000001");
    // The time is -500 ms. Seconds are rounded down to -1; cutting off the fraction would give 0
    // and a clock time of 00:00:00.
    QTest::newRow("before 1970 rounds down")
        << QStringLiteral("1969-12-31T23:59:59.5Z") << QStringLiteral("1969-12-31T23:59:59Z")
        << QStringLiteral("1969-12-31 23:59:59 +00:00") << QStringLiteral("-1") << QStringLiteral("-500");
    // The time is -0.5 ms and rounds away from zero to -1 ms, which rounded down to whole seconds
    // is -1.
    QTest::newRow("negative half millisecond")
        << QStringLiteral("1969-12-31T23:59:59.9995Z") << QStringLiteral("1969-12-31T23:59:59Z")
        << QStringLiteral("1969-12-31 23:59:59 +00:00") << QStringLiteral("-1") << QStringLiteral("-1");
}

void tst_TimestampTransforms::transformsInUTC()
{
    QFETCH(QString, text);
    QFETCH(QString, iso);
    QFETCH(QString, local);
    QFETCH(QString, unix);
    QFETCH(QString, unixms);
    QCOMPARE(timestampToISO(text, TimestampZone::utc), iso);
    QCOMPARE(timestampToLocal(text, TimestampZone::utc), local);
    QCOMPARE(timestampToUnixSeconds(text, TimestampZone::utc), unix);
    QCOMPARE(timestampToUnixMilliseconds(text, TimestampZone::utc), unixms);
}

void tst_TimestampTransforms::transformsInLocalZone_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("unix");

    QTest::newRow("New York, seconds") << QByteArray("America/New_York") << QStringLiteral("1700000000")
                                       << QStringLiteral("2023-11-14T17:13:20-05:00")
                                       << QStringLiteral("2023-11-14 17:13:20 -05:00") << QStringLiteral("1700000000");
    // July has the summer offset of -04:00, so the offset must come from the date converted and
    // not from the current one. The .999 does not push the seconds up.
    QTest::newRow("New York, milliseconds in summer")
        << QByteArray("America/New_York") << QStringLiteral("1690000000999")
        << QStringLiteral("2023-07-22T00:26:40.999-04:00") << QStringLiteral("2023-07-22 00:26:40 -04:00")
        << QStringLiteral("1690000000");
    QTest::newRow("New York, date only is local midnight")
        << QByteArray("America/New_York") << QStringLiteral("2023-11-14") << QStringLiteral("2023-11-14T00:00:00-05:00")
        << QStringLiteral("2023-11-14 00:00:00 -05:00") << QStringLiteral("1699938000");
    // The text is read in the local zone: 03:43:20 minus 5:30 is 22:13:20 UTC on the day before.
    QTest::newRow("Kolkata, half-hour offset, no designator")
        << QByteArray("Asia/Kolkata") << QStringLiteral("2023-11-15T03:43:20") << QStringLiteral("2023-11-15T03:43:20+05:30")
        << QStringLiteral("2023-11-15 03:43:20 +05:30") << QStringLiteral("1700000000");
    // The Z decides how the text is read, but the output is still written in the local zone, so it
    // matches the row above.
    QTest::newRow("designator wins over the zone")
        << QByteArray("Asia/Kolkata") << QStringLiteral("2023-11-14T22:13:20Z") << QStringLiteral("2023-11-15T03:43:20+05:30")
        << QStringLiteral("2023-11-15 03:43:20 +05:30") << QStringLiteral("1700000000");
    // An offset of 14 hours moves the date as well: 22:13:20 on the 14th becomes 12:13:20 on the
    // 15th.
    QTest::newRow("Kiritimati, +14") << QByteArray("Pacific/Kiritimati") << QStringLiteral("1700000000")
                                     << QStringLiteral("2023-11-15T12:13:20+14:00")
                                     << QStringLiteral("2023-11-15 12:13:20 +14:00") << QStringLiteral("1700000000");
}

void tst_TimestampTransforms::transformsInLocalZone()
{
    QFETCH(QByteArray, tz);
    QFETCH(QString, text);
    QFETCH(QString, iso);
    QFETCH(QString, local);
    QFETCH(QString, unix);
    // Replaces the New York zone set by init(), and must come before the transforms, which look up
    // the local zone when they run.
    setLocalZone(tz.constData());
    QCOMPARE(timestampToISO(text, TimestampZone::local), iso);
    QCOMPARE(timestampToLocal(text, TimestampZone::local), local);
    QCOMPARE(timestampToUnixSeconds(text, TimestampZone::local), unix);
}

void tst_TimestampTransforms::localZoneChangeTakesEffectAtNextRun()
{
    // Two zones are used within one test, so a transform that remembered the zone of its first
    // call would fail on the second.
    setLocalZone("Asia/Tokyo");
    QCOMPARE(timestampToLocal(QStringLiteral("1700000000"), TimestampZone::local),
             QStringLiteral("2023-11-15 07:13:20 +09:00"));
    setLocalZone("Europe/Berlin");
    QCOMPARE(timestampToLocal(QStringLiteral("1700000000"), TimestampZone::local),
             QStringLiteral("2023-11-14 23:13:20 +01:00"));
    // A date-only text differs by the zone's offset between the two zones.
    QCOMPARE(timestampToUnixSeconds(QStringLiteral("2023-11-14"), TimestampZone::local), QStringLiteral("1699916400"));
    // Berlin is one hour ahead of UTC in November, so its midnight comes 3600 seconds earlier than
    // this one.
    QCOMPARE(timestampToUnixSeconds(QStringLiteral("2023-11-14"), TimestampZone::utc), QStringLiteral("1699920000"));
}

void tst_TimestampTransforms::zeroLocalOffsetWrittenAsZ()
{
    // London has offset zero in winter: the ISO form then writes Z, but local text writes +00:00.
    // The July time shows that ISO goes back to a numeric offset in summer.
    setLocalZone("Europe/London");
    QCOMPARE(timestampToISO(QStringLiteral("1700000000"), TimestampZone::local), QStringLiteral("2023-11-14T22:13:20Z"));
    QCOMPARE(timestampToLocal(QStringLiteral("1700000000"), TimestampZone::local),
             QStringLiteral("2023-11-14 22:13:20 +00:00"));
    QCOMPARE(timestampToISO(QStringLiteral("1690000000"), TimestampZone::local),
             QStringLiteral("2023-07-22T05:26:40+01:00"));
}

void tst_TimestampTransforms::badInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("words") << QStringLiteral("yesterday");
    QTest::newRow("eleven digits") << QStringLiteral("17000000001");
    QTest::newRow("impossible date") << QStringLiteral("2023-02-30T10:00:00Z");
    // The first ten characters alone are a valid date, so it is the surrogate after them that must
    // cause the failure.
    QTest::newRow("lone surrogate") << QStringLiteral("2023-11-14") + QChar(0xD800);
    // About ten million digits must end in the same plain error as a short text with a wrong digit
    // count.
    QTest::newRow("long text") << QString(10 * 1024 * 1024, QLatin1Char('1'));
}

void tst_TimestampTransforms::badInput()
{
    QFETCH(QString, text);
    const auto expected = failsWith(ErrorCase::invalidTimestamp);
    // Each bad text goes through all four transforms in each zone, since the error must depend on
    // neither the output format nor the zone.
    for (TimestampZone zone : TimestampZone::allCases()) {
        QCOMPARE(thrownError([&] { timestampToISO(text, zone); }), expected);
        QCOMPARE(thrownError([&] { timestampToLocal(text, zone); }), expected);
        QCOMPARE(thrownError([&] { timestampToUnixSeconds(text, zone); }), expected);
        QCOMPARE(thrownError([&] { timestampToUnixMilliseconds(text, zone); }), expected);
    }
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_TimestampTransforms)
#include "tst_TimestampTransforms.moc"
