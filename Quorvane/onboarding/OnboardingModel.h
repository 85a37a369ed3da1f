#pragma once

#include "platform/AccessibilityTrust.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ClockTimer;
class Clock;
class PasteboardAccess;
class PasteboardWriter;

// The five-step first-run walkthrough as a state machine: the step shown, the state of
// the clipboard and Accessibility access, the secret-guard demonstration on a harmless
// sample key, whether the global shortcut was tried, and whether the "Skip onboarding?"
// question is open. It decides the bottom bar's buttons and gates, runs the background
// polls of each step on the injected clock, and reports the end once through onFinish.
// Never touches the clip store. Main thread only; one model per showing. The clipboard's
// content is read on a thread of the walkthrough's own, one read at a time, since its
// owner may take seconds to answer; an answer that comes after the step changed is
// dropped.
class OnboardingModel final : public QObject
{
    Q_OBJECT

public:
    enum class Step { welcome = 1, clipboard, accessibility, demo, shortcut };
    static std::optional<Step> stepFromRaw(int raw);

    enum class ClipboardResult { notChecked, pending, allowed, ask, denied, unavailable };

    struct DemoPhase
    {
        enum class Case { running, waiting, destroyed };
        Case kind = Case::waiting;
        QDateTime deadline; // running only

        static DemoPhase running(const QDateTime &deadline) { return {Case::running, deadline}; }
        static DemoPhase waiting() { return {}; }
        static DemoPhase destroyed() { return {Case::destroyed, {}}; }
        bool isRunning() const { return kind == Case::running; }
        bool isWaiting() const { return kind == Case::waiting; }
        bool isDestroyed() const { return kind == Case::destroyed; }
        bool operator==(const DemoPhase &other) const
        {
            return kind == other.kind && (kind != Case::running || deadline == other.deadline);
        }
    };

    // What the walkthrough reads and writes of the system. All must outlive the model.
    struct Services
    {
        // The clipboard as capture reads it: change count, types, plain text. Shared with
        // the reads in flight, which may outlive the model.
        std::shared_ptr<PasteboardAccess> access;
        // Writes the sample key and takes it off again.
        PasteboardWriter &writer;
        AccessibilityTrust &trust;
        const Clock &clock;
    };

    // The harmless sample key: the AI-service key form the guard catches, labelled as an
    // example, ending in "fake".
    static QString sampleKey();
    static constexpr int demoSeconds = 10;

    OnboardingModel(Step step, Services services, QObject *parent = nullptr);
    ~OnboardingModel() override;

    Step step() const { return m_step; }
    // A different step runs that step's reaction (its polls start and stop).
    void setStep(Step step);
    // "Back": the step before, nothing on the first.
    void goBack();

    ClipboardResult clipboardResult() const { return m_clipboardResult; }
    bool hasProbed() const { return m_hasProbed; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    // What keeps Accessibility from being granted (meaningful while it is not).
    AccessibilityTrust::Obstacle accessibilityObstacle() const { return m_obstacle; }
    DemoPhase demoPhase() const { return m_demoPhase; }
    bool demoCopied() const { return m_demoCopied; }
    bool showFeedFallback() const { return m_showFeedFallback; }
    QString demoMaskedPrefix() const { return m_demoMaskedPrefix; }
    QString demoMaskedSuffix() const { return m_demoMaskedSuffix; }
    QString demoRuleName() const { return m_demoRuleName; }
    bool shortcutFired() const { return m_shortcutFired; }
    void setShortcutFired(bool fired);
    bool askingToSkip() const { return m_askingToSkip; }
    void setAskingToSkip(bool asking);
    const Clock &clock() const { return m_services.clock; }

    // Called once, with true, when the walkthrough is finished or skipped. The callback
    // is cleared before it runs, so it may release the model (with deleteLater).
    std::function<void(bool completed)> onFinish;

    // The bottom bar: its titles, whether it offers the secondary button, the gate.
    QString primaryTitle() const;
    std::optional<QString> secondaryTitle() const;
    bool canAdvance() const;

    void primaryAction();
    void skipStep();
    void advance();
    // "Skip" in the skip question: ends the walkthrough as completed.
    void skipAll();
    void cancelTasks();

    void probeClipboard();
    void refreshClipboardResult();
    void startAccessibilityWatch();

    // The demonstration.
    void copyDemoKey();
    void feedDemoKey();
    void startDemoWatch();
    // Takes the sample key off the clipboard if the demonstration put it there or saw it
    // arrive, and only while the clipboard still holds it and nothing was copied since
    // it was read. `then` runs once that is done (at once when there is nothing to do).
    void clearDemoKey(std::function<void()> then = {});

    // Whether each task waits for its next run, for tests and the views.
    bool isAccessibilityPolling() const;
    bool isBehaviorPolling() const;
    bool isWatching() const;
    bool isCountingDown() const;
    // Whether a read of the clipboard's content is in flight.
    bool isReadingClipboard() const { return m_readsInFlight > 0; }

signals:
    void stepChanged(OnboardingModel::Step step);
    void clipboardResultChanged(OnboardingModel::ClipboardResult result);
    void hasProbedChanged(bool probed);
    void accessibilityGrantedChanged(bool granted);
    void demoPhaseChanged();
    void demoCopiedChanged(bool copied);
    void showFeedFallbackChanged(bool show);
    void shortcutFiredChanged(bool fired);
    void askingToSkipChanged(bool asking);

private:
    void reactToStep();
    void finish();
    void setClipboardResult(ClipboardResult result);
    void setAccessibilityGranted(bool granted);
    void readAccessibility();
    void setDemoPhase(const DemoPhase &phase);
    void endDemonstration();
    void watchTick();
    void behaviorTick();
    ClockTimer *makeTask(const char *name, void (OnboardingModel::*tick)());
    // Whether the clipboard holds the sample key; blocks while its owner answers.
    static bool pasteboardHoldsDemoKey(PasteboardAccess &access);
    // Asks that on the reading thread; `then` gets the answer here, unless the model is gone.
    void readHoldsDemoKey(std::function<void(bool holds)> then);
    static void stopTask(ClockTimer *task);

    Services m_services;
    Step m_step;
    ClipboardResult m_clipboardResult = ClipboardResult::notChecked;
    bool m_hasProbed = false;
    bool m_accessibilityGranted = false;
    AccessibilityTrust::Obstacle m_obstacle = AccessibilityTrust::Obstacle::unknown;
    DemoPhase m_demoPhase;
    bool m_demoCopied = false;
    bool m_showFeedFallback = false;
    QString m_demoMaskedPrefix;
    QString m_demoMaskedSuffix;
    QString m_demoRuleName;
    bool m_shortcutFired = false;
    bool m_askingToSkip = false;

    ClockTimer *m_accessibilityTask;
    ClockTimer *m_behaviorTask;
    ClockTimer *m_watchTask;
    ClockTimer *m_destroyTask;
    int m_behaviorPollsLeft = 0;
    qint64 m_watchLastCount = 0;
    QDateTime m_watchStart;
    bool m_demoTouchedClipboard = false;
    bool m_finished = false;
    // Moves on every step change: a read asked on an earlier step is answered to nobody.
    quint64 m_stepGeneration = 0;
    int m_readsInFlight = 0;
};
