/*
 * Checks that an UpdateController reports itself as not configured and ignores a request for
 * automatic checks: the getter still answers false after the setter was given true.
 */
#include "update/UpdateController.h"

#include <QTest>

class tst_UpdateController : public QObject
{
    Q_OBJECT

private slots:
    void isNeverConfiguredAndChangesNothing()
    {
        UpdateController updates;
        QVERIFY(!updates.isConfigured());
        updates.setAutomaticallyChecksForUpdates(true);
        QVERIFY(!updates.automaticallyChecksForUpdates());
        updates.checkForUpdates(); // no user interface, no network
    }
};

QTEST_GUILESS_MAIN(tst_UpdateController)
#include "tst_UpdateController.moc"
