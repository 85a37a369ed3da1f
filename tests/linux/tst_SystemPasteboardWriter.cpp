#include <QtTest>
class tst_SystemPasteboardWriter : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(tst_SystemPasteboardWriter)
#include "tst_SystemPasteboardWriter.moc"
