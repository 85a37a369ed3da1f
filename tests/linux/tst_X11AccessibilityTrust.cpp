#include <QtTest>
class tst_X11AccessibilityTrust : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_X11AccessibilityTrust)
#include "tst_X11AccessibilityTrust.moc"
