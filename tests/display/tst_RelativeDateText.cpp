#include "display/RelativeDateText.h"

#include <QTest>

class tst_RelativeDateText : public QObject
{
    Q_OBJECT

private:
    const QDateTime m_now = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qputenv("TZ", "UTC");
    }

    void text_data()
    {
        QTest::addColumn<double>("secondsAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("just now") << 0.0 << "0 sec. ago";
        QTest::newRow("seconds") << 30.0 << "30 sec. ago";
        QTest::newRow("minutes") << 5 * 60.0 + 59 << "5 min. ago";
        QTest::newRow("hours") << 2 * 3600.0 << "2 hr. ago";
        QTest::newRow("a second under a day") << 86'399.0 << "23 hr. ago";
        QTest::newRow("a day: the short date") << 86'400.0 << "4/30/24";
        QTest::newRow("long ago") << 400 * 86'400.0 << "3/28/23";
        QTest::newRow("later today") << -2 * 3600.0 << "in 2 hr.";
        QTest::newRow("days ahead stay relative") << -3 * 86'400.0 << "in 3 days";
    }

    void text()
    {
        QFETCH(double, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime date = m_now.addMSecs(qint64(-secondsAgo * 1000));
        QCOMPARE(relativeDateText(date, m_now), expected);
    }
};

QTEST_GUILESS_MAIN(tst_RelativeDateText)
#include "tst_RelativeDateText.moc"
