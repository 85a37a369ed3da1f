#include <QtTest>
class tst_X11Keystrokes : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_X11Keystrokes)
#include "tst_X11Keystrokes.moc"
