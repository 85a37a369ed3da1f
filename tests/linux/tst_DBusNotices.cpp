#include <QtTest>
class tst_DBusNotices : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_DBusNotices)
#include "tst_DBusNotices.moc"
