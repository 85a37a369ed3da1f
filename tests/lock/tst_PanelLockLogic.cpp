/*
 * Plays scripted sequences of panel events against PanelLockLogic and checks when a show must find
 * the panel locked. Each table row holds its steps as text, which run() feeds to a fresh logic
 * object; the answer of the last show, or of a separate isLocked() query, is then compared with
 * the row. Instants are offsets from one fixed base, so no test waits or reads the clock.
 */
#include "lock/PanelLockLogic.h"

#include <QTest>

namespace {

const QDateTime base = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// The cast cuts off fractions of a millisecond; whole seconds stay exact, which the rows that sit
// right on the 300 s boundary rely on.
QDateTime at(double seconds)
{
    return base.addMSecs(qint64(seconds * 1000));
}

// Runs "op@seconds" steps (show, hide, unlock, lock) and answers the last show's result.
bool run(PanelLockLogic &logic, const QString &steps)
{
    bool lastShow = false;
    // An empty script runs no steps, and a script without a show answers false.
    for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = step.split(u'@');
        const QString op = parts.at(0);
        // markUnlocked() and lock() take no time, so the seconds of those steps only help the
        // reader. A step without "@" would run at second 0.
        const QDateTime now = at(parts.value(1).toDouble());
        // A misspelt step ends in qFatal and aborts the test program, so it cannot pass as a step
        // that did nothing.
        if (op == u"show")
            lastShow = logic.panelWillShow(now);
        else if (op == u"hide")
            logic.panelDidHide(now);
        else if (op == u"unlock")
            logic.markUnlocked();
        else if (op == u"lock")
            logic.lock();
        else
            qFatal("unknown step %s", qPrintable(step));
    }
    return lastShow;
}

} // namespace

class tst_PanelLockLogic : public QObject
{
    Q_OBJECT

private slots:
    void panelWillShow_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<RelockInterval>("interval");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("locked");

        const auto min5 = RelockInterval::minutes5;
        QTest::newRow("off never locks") << false << min5 << "show@0 hide@1 show@99999" << false;
        QTest::newRow("on, never unlocked") << true << min5 << "show@0" << true;
        QTest::newRow("show without a hide since the unlock") << true << min5 << "show@0 unlock@1 show@99999" << false;
        QTest::newRow("immediately: hide and show at once")
            << true << RelockInterval::immediately << "show@0 unlock@1 hide@2 show@2" << true;
        QTest::newRow("299 s after the hide") << true << min5 << "show@0 unlock@1 hide@10 show@309" << false;
        QTest::newRow("299.9 s after the hide") << true << min5 << "show@0 unlock@1 hide@10 show@309.9" << false;
        // 310 - 10 = 300 s: reaching the interval exactly already locks.
        QTest::newRow("300 s after the hide") << true << min5 << "show@0 unlock@1 hide@10 show@310" << true;
        QTest::newRow("hour1 at 3599 s") << true << RelockInterval::hour1 << "show@0 unlock@0 hide@0 show@3599" << false;
        // 310 - 10 = 300 s locks; counted from the second hide it would be 110 s and still open.
        QTest::newRow("several hides count from the first")
            << true << min5 << "show@0 unlock@1 hide@10 hide@200 show@310" << true;
        // The show at 200 comes after 190 s and clears the old hide time. 500 - 250 = 250 s stays
        // open, where 500 - 10 would have locked.
        QTest::newRow("a show starts a new interval")
            << true << min5 << "show@0 unlock@1 hide@10 show@200 hide@250 show@500" << false;
        QTest::newRow("once relocked, the next show is locked too")
            << true << min5 << "show@0 unlock@1 hide@2 show@400 show@401" << true;
        // The elapsed time is -50 s, which is below even the zero interval, so the panel stays
        // unlocked.
        QTest::newRow("clock set back below the hide time")
            << true << RelockInterval::immediately << "show@0 unlock@1 hide@100 show@50" << false;
        QTest::newRow("a system lock ignores the interval")
            << true << RelockInterval::hour1 << "show@0 unlock@1 hide@2 lock@3 show@4" << true;
        // Unlocked while the panel is hidden (the lock turned on from the settings): the
        // user who just authenticated is not asked again; the interval runs from the
        // panel's next hide.
        QTest::newRow("unlocked while hidden, shown within the interval")
            << true << min5 << "unlock@0 show@299" << false;
        QTest::newRow("unlocked while hidden, shown long after")
            << true << min5 << "unlock@0 show@86400" << false;
        QTest::newRow("immediately: unlocked while hidden, then shown")
            << true << RelockInterval::immediately << "unlock@0 show@1" << false;
        QTest::newRow("unlocked while hidden, interval from the next hide")
            << true << min5 << "unlock@0 show@86400 hide@86401 show@86701" << true;
        QTest::newRow("unlocked while shown, then hidden")
            << true << min5 << "show@0 unlock@1 hide@100 show@399" << false;
    }

    void panelWillShow()
    {
        QFETCH(bool, enabled);
        QFETCH(RelockInterval, interval);
        QFETCH(QString, steps);
        QFETCH(bool, locked);

        PanelLockLogic logic(enabled, interval);
        QCOMPARE(run(logic, steps), locked);
        // Each script ends with a show, and a show clears the hide time whether it answers locked
        // or not.
        QCOMPARE(logic.hiddenAt, std::nullopt);
    }

    // The rule asked without a show: it answers for that moment and changes nothing.
    void isLocked_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<double>("askedAt");
        QTest::addColumn<bool>("locked");

        QTest::newRow("off") << false << "" << 0.0 << false;
        QTest::newRow("never unlocked") << true << "" << 0.0 << true;
        QTest::newRow("unlocked and shown") << true << "show@0 unlock@1" << 99999.0 << false;
        QTest::newRow("hidden, interval running") << true << "show@0 unlock@1 hide@2" << 301.9 << false;
        QTest::newRow("hidden, interval over") << true << "show@0 unlock@1 hide@2" << 302.0 << true;
        QTest::newRow("clock set back") << true << "show@0 unlock@1 hide@2" << 1.0 << false;
    }

    void isLocked()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, steps);
        QFETCH(double, askedAt);
        QFETCH(bool, locked);

        PanelLockLogic logic(enabled, RelockInterval::minutes5);
        run(logic, steps);
        // The copy is taken after the steps, so the comparison sees only what isLocked() itself
        // might change.
        const PanelLockLogic before = logic;
        QCOMPARE(logic.isLocked(at(askedAt)), locked);
        QCOMPARE(logic, before);
    }

    // Nothing unlocked the panel here, so the hide has no interval to start and must leave
    // hiddenAt empty.
    void hideKeepsNoTimeWhileLocked()
    {
        PanelLockLogic logic(true, RelockInterval::minutes5);
        logic.panelWillShow(at(0));
        logic.panelDidHide(at(1));
        QCOMPARE(logic.hiddenAt, std::nullopt);
    }
};

QTEST_APPLESS_MAIN(tst_PanelLockLogic)
#include "tst_PanelLockLogic.moc"
