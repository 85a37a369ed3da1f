#include <QtTest>
class tst_QtMonotonicClock : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_QtMonotonicClock)
#include "tst_QtMonotonicClock.moc"
