#include "linux/X11ClipboardMonitoring.h"

#include "TestServices.h"

#include <QTest>

// The real display of the test run (Xvfb has XFIXES).
class tst_X11ClipboardMonitoring : public QObject
{
    Q_OBJECT

private slots:
    void seesChangesOnTheDisplay()
    {
        QUORVANE_REQUIRE_DISPLAY();
        QVERIFY(X11ClipboardMonitoring::canSeeChanges());
    }
};

QTEST_MAIN(tst_X11ClipboardMonitoring)
#include "tst_X11ClipboardMonitoring.moc"
