// The walkthrough's state machine: buttons, gates and polls of every step, and the
// secret-guard demonstration with its 10 s countdown, over a fake clipboard and clock.
#include "EventWaits.h"
#include "OnboardingFixture.h"

#include "guard/SecretScanner.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(OnboardingModel::Step)
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_OnboardingModel : public QObject
{
    Q_OBJECT

private slots:
    void sampleKeyIsCaughtByTheAIKeyRule()
    {
        const QString key = OnboardingModel::sampleKey();
        QCOMPARE(key.size(), 47);
        QVERIFY(key.startsWith(u"sk-ant-"));
        QVERIFY(key.endsWith(u"fake"));
        const QList<SecretMatch> matches = SecretScanner::shared().scan(key);
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches.constFirst().ruleID, QStringLiteral("anthropic-api-key"));
        QCOMPARE(matches.constFirst().range.length, key.size());
    }

    void aNewModelStartsClean()
    {
        OnboardingFixture f;
        f.trust.trusted = false;
        auto model = f.makeModel();
        QCOMPARE(model->step(), Step::welcome);
        QCOMPARE(model->clipboardResult(), OnboardingModel::ClipboardResult::notChecked);
        QVERIFY(!model->hasProbed());
        QVERIFY(!model->accessibilityGranted());
        QVERIFY(model->demoPhase().isWaiting());
        QCOMPARE(model->demoMaskedPrefix(), QStringLiteral("sk-ant-"));
        QCOMPARE(model->demoMaskedSuffix(), QStringLiteral("fake"));
        QVERIFY(model->demoRuleName().isEmpty());
        QVERIFY(!model->shortcutFired());
        QCOMPARE(f.clock.activeTimerCount(), 0);
        QVERIFY(f.clipboard.access->reads.isEmpty());
    }

    void stepsFromRawValues()
    {
        QCOMPARE(OnboardingModel::stepFromRaw(1), Step::welcome);
        QCOMPARE(OnboardingModel::stepFromRaw(5), Step::shortcut);
        QVERIFY(!OnboardingModel::stepFromRaw(0));
        QVERIFY(!OnboardingModel::stepFromRaw(6));
    }

    void bottomBarOfEveryStep_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("phase"); // waiting, running, destroyed
        QTest::addColumn<QString>("primary");
        QTest::addColumn<std::optional<QString>>("secondary");
        QTest::addColumn<bool>("canAdvance");

        const std::optional<QString> none;
        QTest::newRow("welcome") << Step::welcome << true << "waiting" << "Get started" << none << true;
        // Nothing to grant on Linux: the state shows on arrival, so there is no "Set up later".
        QTest::newRow("clipboard") << Step::clipboard << true << "waiting" << "Continue" << none << true;
        QTest::newRow("accessibility granted") << Step::accessibility << true << "waiting" << "Continue" << none << true;
        QTest::newRow("accessibility missing") << Step::accessibility << false << "waiting" << "Continue" << none
                                               << true;
        QTest::newRow("demo waiting") << Step::demo << true << "waiting" << "Continue"
                                      << std::optional<QString>(QStringLiteral("Skip demo")) << false;
        QTest::newRow("demo running") << Step::demo << true << "running" << "Continue"
                                      << std::optional<QString>(QStringLiteral("Skip demo")) << false;
        QTest::newRow("demo destroyed") << Step::demo << true << "destroyed" << "Continue" << none << true;
        QTest::newRow("shortcut") << Step::shortcut << true << "waiting" << "Done" << none << true;
    }

    void bottomBarOfEveryStep()
    {
        QFETCH(Step, step);
        QFETCH(bool, trusted);
        QFETCH(QString, phase);
        QFETCH(QString, primary);
        QFETCH(std::optional<QString>, secondary);
        QFETCH(bool, canAdvance);

        OnboardingFixture f;
        f.trust.trusted = trusted;
        auto model = f.makeModel(step);
        if (phase != u"waiting")
            model->feedDemoKey();
        if (phase == u"destroyed")
            f.clock.advance(10s);
        QCOMPARE(model->primaryTitle(), primary);
        QCOMPARE(model->secondaryTitle(), secondary);
        QCOMPARE(model->canAdvance(), canAdvance);
    }

    void primaryAndSecondaryActions_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("secondary");
        QTest::addColumn<Step>("after");

        QTest::newRow("welcome: get started") << Step::welcome << false << Step::clipboard;
        QTest::newRow("clipboard: continue") << Step::clipboard << false << Step::accessibility;
        QTest::newRow("clipboard: set up later") << Step::clipboard << true << Step::accessibility;
        QTest::newRow("accessibility: continue") << Step::accessibility << false << Step::demo;
        QTest::newRow("accessibility: skip") << Step::accessibility << true << Step::demo;
        QTest::newRow("demo: continue before the end stays") << Step::demo << false << Step::demo;
        QTest::newRow("demo: skip demo") << Step::demo << true << Step::shortcut;
    }

    void primaryAndSecondaryActions()
    {
        QFETCH(Step, step);
        QFETCH(bool, secondary);
        QFETCH(Step, after);

        OnboardingFixture f;
        auto model = f.makeModel(step);
        if (secondary)
            model->skipStep();
        else
            model->primaryAction();
        QCOMPARE(model->step(), after);
    }

    void backGoesOneStepAndNotBeforeTheFirst()
    {
        OnboardingFixture f;
        auto model = f.makeModel(Step::shortcut);
        model->goBack();
        QCOMPARE(model->step(), Step::demo);
        model->setStep(Step::clipboard);
        model->goBack();
        QCOMPARE(model->step(), Step::welcome);
        model->goBack();
        QCOMPARE(model->step(), Step::welcome);
    }

    // Linux asks no permission: arriving on the step shows access as on, reads nothing of
    // the clipboard, and the poll runs its 80 rounds and ends.
    void clipboardStepShowsAccessOnArrival()
    {
        OnboardingFixture f;
        f.clipboard.copyText(QStringLiteral("someone's text"));
        auto model = f.makeModel();
        QSignalSpy results(model.get(), &OnboardingModel::clipboardResultChanged);
        model->primaryAction();
        QCOMPARE(model->step(), Step::clipboard);
        QVERIFY(model->hasProbed());
        QCOMPARE(model->clipboardResult(), OnboardingModel::ClipboardResult::allowed);
        QVERIFY(model->isBehaviorPolling());
        f.clock.advance(39500ms);
        QVERIFY(model->isBehaviorPolling());
        f.clock.advance(500ms);
        QVERIFY(!model->isBehaviorPolling());
        QCOMPARE(results.size(), 1); // unchanged polls do not notify
        QVERIFY(f.clipboard.access->contentReads().isEmpty());

        // Leaving and coming back keeps the answer.
        model->primaryAction();
        model->goBack();
        QCOMPARE(model->clipboardResult(), OnboardingModel::ClipboardResult::allowed);
        QVERIFY(!model->secondaryTitle());
    }

    void accessibilityPollFollowsTheTrustOnItsStepOnly()
    {
        OnboardingFixture f;
        f.trust.trusted = false;
        f.trust.missing = AccessibilityTrust::Obstacle::noXTest;
        auto model = f.makeModel(Step::accessibility);
        QVERIFY(model->isAccessibilityPolling());
        QVERIFY(!model->accessibilityGranted());
        QCOMPARE(model->accessibilityObstacle(), AccessibilityTrust::Obstacle::noXTest);

        QSignalSpy granted(model.get(), &OnboardingModel::accessibilityGrantedChanged);
        f.trust.trusted = true;
        f.clock.advance(999ms);
        QVERIFY(!model->accessibilityGranted());
        f.clock.advance(1ms);
        QVERIFY(model->accessibilityGranted());
        QCOMPARE(granted.size(), 1);

        model->goBack();
        QVERIFY(!model->isAccessibilityPolling());
        f.trust.trusted = false;
        f.clock.advance(5s);
        QVERIFY(model->accessibilityGranted());
    }

    void copyingTheKeyIsCaughtMaskedAndDestroyed()
    {
        OnboardingFixture f;
        f.clipboard.copyText(QStringLiteral("before"));
        auto model = f.makeModel(Step::demo);
        QVERIFY(model->isWatching());
        const QDateTime copiedAt = f.clock.now();
        model->copyDemoKey();

        QCOMPARE(f.clipboard.writes.size(), 1);
        const PasteboardItem written = f.clipboard.writes.constFirst();
        QCOMPARE(written.string, OnboardingModel::sampleKey());
        QCOMPARE(written.markers, QStringList{QString(PasteboardMarker::internal)});
        QVERIFY(model->demoCopied());
        QVERIFY(model->demoPhase().isWaiting());

        f.clock.advance(400ms);
        QTRY_VERIFY(model->demoPhase().isRunning());
        QCOMPARE(model->demoPhase().deadline, copiedAt.addMSecs(400).addSecs(10));
        QCOMPARE(model->demoMaskedPrefix(), QStringLiteral("sk-ant-"));
        QCOMPARE(model->demoMaskedSuffix(), QStringLiteral("fake"));
        QCOMPARE(model->demoRuleName(), QStringLiteral("Anthropic API Key"));
        QVERIFY(!model->isWatching());
        QVERIFY(model->isCountingDown());

        f.clock.advance(9999ms);
        QVERIFY(model->demoPhase().isRunning());
        QVERIFY(f.holdsKey());
        f.clock.advance(1ms);
        QVERIFY(model->demoPhase().isDestroyed());
        QTRY_VERIFY(!f.holdsKey());
        QVERIFY(f.clipboard.access->currentTypes.isEmpty());
        QCOMPARE(model->primaryTitle(), QStringLiteral("Continue"));
        QVERIFY(model->canAdvance());
        QCOMPARE(f.clock.activeTimerCount(), 0);
    }

    // Selecting the key and copying it another way has no marker; the watch still sees it
    // and cleans it up at the end.
    void aKeyCopiedElsewhereIsSeenAndCleanedUp()
    {
        OnboardingFixture f;
        auto model = f.makeModel(Step::demo);
        f.clipboard.copyText(OnboardingModel::sampleKey());
        f.clock.advance(400ms);
        QTRY_VERIFY(model->demoPhase().isRunning());
        QVERIFY(!model->demoCopied());
        f.clock.advance(10s);
        QTRY_VERIFY(!f.holdsKey());
    }

    void somethingElseCopiedDuringTheDemoIsNeverWiped_data()
    {
        QTest::addColumn<bool>("duringCountdown");
        QTest::newRow("while waiting") << false;
        QTest::newRow("during the countdown") << true;
    }

    void somethingElseCopiedDuringTheDemoIsNeverWiped()
    {
        QFETCH(bool, duringCountdown);
        OnboardingFixture f;
        auto model = f.makeModel(Step::demo);
        model->copyDemoKey();
        if (duringCountdown) {
            f.clock.advance(400ms);
            QTRY_VERIFY(model->demoPhase().isRunning());
        }
        f.clipboard.copyText(QStringLiteral("the user's own copy"));
        f.clock.advance(400ms);
        QTRY_VERIFY(!model->isReadingClipboard());
        QCOMPARE(model->showFeedFallback(), !duringCountdown);
        if (!duringCountdown) {
            QVERIFY(model->demoPhase().isWaiting());
            model->feedDemoKey();
        }
        f.clock.advance(10s);
        QVERIFY(model->demoPhase().isDestroyed());
        model->primaryAction();
        model->primaryAction(); // Done
        QTRY_VERIFY(!model->isReadingClipboard());
        QCOMPARE(f.clipboard.text(), QStringLiteral("the user's own copy"));
        QCOMPARE(f.clipboard.writes.size(), 1);
    }

    void theFallbackIsOfferedAfterTwoMinutesWithoutAChange()
    {
        OnboardingFixture f;
        auto model = f.makeModel(Step::demo);
        f.clock.advance(120s);
        QVERIFY(!model->showFeedFallback());
        f.clock.advance(400ms);
        QVERIFY(model->showFeedFallback());
        QVERIFY(model->demoPhase().isWaiting());
    }

    void feedingDirectlyLeavesTheClipboardAlone()
    {
        OnboardingFixture f;
        f.clipboard.copyText(OnboardingModel::sampleKey()); // there before the step: not ours
        auto model = f.makeModel(Step::demo);
        model->feedDemoKey();
        QVERIFY(model->demoPhase().isRunning());
        QCOMPARE(model->demoRuleName(), QStringLiteral("Anthropic API Key"));
        f.clock.advance(10s);
        QVERIFY(model->demoPhase().isDestroyed());
        QVERIFY(f.holdsKey());
        QVERIFY(f.clipboard.writes.isEmpty());
    }

    void skipDemoCleansUpAtOnceAndTheCountdownStillEnds()
    {
        OnboardingFixture f;
        auto model = f.makeModel(Step::demo);
        model->copyDemoKey();
        f.clock.advance(400ms);
        QTRY_VERIFY(model->demoPhase().isRunning());
        model->skipStep();
        QCOMPARE(model->step(), Step::shortcut);
        QTRY_VERIFY(!f.holdsKey());
        QVERIFY(model->demoPhase().isRunning());
        f.clock.advance(10s);
        QVERIFY(model->demoPhase().isDestroyed());
    }

    void backDuringTheCountdownKeepsItAndWatchesNoMore()
    {
        OnboardingFixture f;
        auto model = f.makeModel(Step::demo);
        model->copyDemoKey();
        f.clock.advance(400ms);
        QTRY_VERIFY(model->demoPhase().isRunning());
        model->goBack();
        QVERIFY(!model->isWatching());
        f.clock.advance(3s);
        model->setStep(Step::demo);
        QVERIFY(model->demoPhase().isRunning());
        QVERIFY(!model->isWatching());
        model->goBack();
        f.clock.advance(10s);
        QVERIFY(model->demoPhase().isDestroyed());
        QTRY_VERIFY(!f.holdsKey());
        model->setStep(Step::demo);
        QVERIFY(!model->isWatching());
    }

    // The owner releases the model from its callback: the callback is gone before it
    // runs, so a second press cannot call it again, and everything stopped first.
    void finishingCallsTheOwnerOnceWithEverythingStopped()
    {
        OnboardingFixture f;
        auto model = f.makeModel(Step::demo);
        model->copyDemoKey();
        model->setStep(Step::shortcut);
        int calls = 0;
        model->onFinish = [&](bool completed) {
            ++calls;
            QVERIFY(completed);
            QVERIFY(!model->onFinish);
            QCOMPARE(f.clock.activeTimerCount(), 0);
            QVERIFY(!f.holdsKey());
            model->primaryAction();
            model->skipAll();
        };
        model->primaryAction();
        QTRY_COMPARE(calls, 1);
        model->skipAll();
        QCOMPARE(calls, 1);
    }

    void skippingTheWholeWalkthroughCountsAsCompleted()
    {
        OnboardingFixture f;
        auto model = f.makeModel(Step::accessibility);
        std::optional<bool> result;
        model->onFinish = [&](bool completed) { result = completed; };
        model->skipAll();
        QCOMPARE(result, true);
        QCOMPARE(f.clock.activeTimerCount(), 0);
    }

    // The owner answers slowly; meanwhile the window goes on. An answer that comes after
    // the step changed, the key was fed or the walkthrough ended is dropped.
    void aSlowOwnersAnswerIsDroppedWhenItComesTooLate_data()
    {
        QTest::addColumn<QString>("meanwhile"); // nothing, back, fed, skipped all
        QTest::addColumn<bool>("fedByTheAnswer");
        QTest::newRow("nothing happened: the key is seen") << "nothing" << true;
        QTest::newRow("the user went back") << "back" << false;
        QTest::newRow("the user went back and came again") << "back and again" << false;
        QTest::newRow("the key was fed directly") << "fed" << false;
        QTest::newRow("the walkthrough was skipped") << "skipped all" << false;
    }

    void aSlowOwnersAnswerIsDroppedWhenItComesTooLate()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, fedByTheAnswer);

        OnboardingFixture f;
        QSemaphore answer;
        f.clipboard.access->beforeRead = [&answer](const QString &) { answer.tryAcquire(1, 60000); };
        auto model = f.makeModel(Step::demo);
        f.clipboard.copyText(OnboardingModel::sampleKey());
        f.clock.advance(400ms);
        // The tick has returned while the owner still has to answer.
        QVERIFY(model->isReadingClipboard());
        QVERIFY(model->demoPhase().isWaiting());
        QSignalSpy phases(model.get(), &OnboardingModel::demoPhaseChanged);
        if (meanwhile.startsWith(u"back"))
            model->goBack();
        if (meanwhile == u"back and again")
            model->setStep(Step::demo);
        if (meanwhile == u"fed")
            model->feedDemoKey();
        if (meanwhile == u"skipped all")
            model->skipAll();
        const int phasesBefore = int(phases.size());
        answer.release(10);
        QTRY_VERIFY(!model->isReadingClipboard());
        QCOMPARE(model->demoPhase().isRunning(), fedByTheAnswer || meanwhile == u"fed");
        QCOMPARE(int(phases.size()) - phasesBefore, fedByTheAnswer ? 1 : 0);
        // The key copied elsewhere was not seen by the demonstration: it is not ours to clear.
        if (!fedByTheAnswer) {
            f.clock.advance(20s);
            QTRY_VERIFY(!model->isReadingClipboard());
            QVERIFY(f.holdsKey());
        }
    }

    // An owner that does not answer counts as holding nothing of ours: nothing is cleared.
    void aSilentOwnerIsLeftAlone()
    {
        OnboardingFixture f;
        auto model = f.makeModel(Step::demo);
        model->copyDemoKey();
        f.clipboard.access->typesError = PasteboardReadError{PasteboardReadError::Case::timedOut};
        ++f.clipboard.access->count;
        f.clock.advance(400ms);
        QTRY_VERIFY(model->showFeedFallback());
        QVERIFY(model->demoPhase().isWaiting());
        model->skipStep();
        QTRY_VERIFY(!model->isReadingClipboard());
        QCOMPARE(f.clipboard.writes.size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_OnboardingModel)
#include "tst_OnboardingModel.moc"
