/*
 * Checks how CountdownFormat::format writes remaining seconds as m:ss, or h:mm:ss from an hour on,
 * with fractions rounded up first and negative or non-finite input shown as 0:00.
 */
#include "display/CountdownFormat.h"

#include <QTest>

#include <limits>

class tst_CountdownFormat : public QObject
{
    Q_OBJECT

private slots:
    void format_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a fraction rounds up") << 0.2 << "0:01";
        QTest::newRow("zero") << 0.0 << "0:00";
        QTest::newRow("59") << 59.0 << "0:59";
        QTest::newRow("60") << 60.0 << "1:00";
        QTest::newRow("just over ten minutes") << 599.01 << "10:00";
        // Rounding comes before the split into units: 3599.5 becomes 3600 and so 1:00:00, not
        // 59:60.
        QTest::newRow("half a second before the hour") << 3599.5 << "1:00:00";
        QTest::newRow("hours") << 7322.0 << "2:02:02";
        QTest::newRow("a day") << 90061.0 << "25:01:01";
        QTest::newRow("negative") << -5.0 << "0:00";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0:00";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "0:00";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0:00";
        // A finite value is capped instead of zeroed: 277777777777 h 46 min 40 s is exactly 1e15
        // seconds.
        QTest::newRow("huge") << 1e300 << "277777777777:46:40";
    }

    void format()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(CountdownFormat::format(seconds), expected);
    }
};

QTEST_GUILESS_MAIN(tst_CountdownFormat)
#include "tst_CountdownFormat.moc"
