#include "onboarding/OnboardingModel.h"

#include "capture/PasteboardAccess.h"
#include "capture/PasteboardMarker.h"
#include "capture/PasteboardReadError.h"
#include "capture/PasteboardType.h"
#include "guard/GuardEngine.h"
#include "guard/SecretMasker.h"
#include "guard/SecretRule.h"
#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "platform/PasteboardWriter.h"

#include <QPointer>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>

#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr auto accessibilityPeriod = 1000ms;
constexpr auto behaviorPeriod = 500ms;
constexpr int behaviorPolls = 80;
constexpr auto watchPeriod = 400ms;
constexpr qint64 feedFallbackAfterMs = 120000;
constexpr qsizetype maskedPartLimit = 24;

// The vendor prefix the sample key starts with, shown before the mask until a scan.
QString vendorPrefix()
{
    return QStringLiteral("sk-ant-");
}

// `count` characters from the end (or start) of a text, never splitting one.
QString lastCharacters(const QString &text, qsizetype count)
{
    qsizetype start = text.size();
    for (qsizetype taken = 0; start > 0 && taken < count; ++taken)
        start -= (start >= 2 && text.at(start - 1).isLowSurrogate() && text.at(start - 2).isHighSurrogate()) ? 2 : 1;
    return text.mid(start);
}

QString firstCharacters(const QString &text, qsizetype count)
{
    qsizetype end = 0;
    for (qsizetype taken = 0; end < text.size() && taken < count; ++taken)
        end += (end + 1 < text.size() && text.at(end).isHighSurrogate() && text.at(end + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(end);
}

// The walkthrough's clipboard reads, one at a time and in the order asked: the access
// serves one reading thread at a time.
QThreadPool &clipboardReader()
{
    struct OneThread : QThreadPool
    {
        OneThread() { setMaxThreadCount(1); }
    };
    static OneThread pool;
    return pool;
}

} // namespace

std::optional<OnboardingModel::Step> OnboardingModel::stepFromRaw(int raw)
{
    if (raw < int(Step::welcome) || raw > int(Step::shortcut))
        return std::nullopt;
    return Step(raw);
}

QString OnboardingModel::sampleKey()
{
    return QStringLiteral("sk-ant-example-key-do-not-use-quorvane-demofake");
}

OnboardingModel::OnboardingModel(Step step, Services services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_step(step)
    , m_demoMaskedPrefix(vendorPrefix())
    , m_demoMaskedSuffix(QStringLiteral("fake"))
    , m_accessibilityTask(makeTask("accessibilityTask", &OnboardingModel::readAccessibility))
    , m_behaviorTask(makeTask("behaviorTask", &OnboardingModel::behaviorTick))
    , m_watchTask(makeTask("watchTask", &OnboardingModel::watchTick))
    , m_destroyTask(makeTask("destroyTask", &OnboardingModel::endDemonstration))
{
    m_accessibilityGranted = m_services.trust.isTrusted();
    m_obstacle = m_accessibilityGranted ? AccessibilityTrust::Obstacle::unknown : m_services.trust.obstacle();
    reactToStep();
}

OnboardingModel::~OnboardingModel()
{
    cancelTasks();
}

ClockTimer *OnboardingModel::makeTask(const char *name, void (OnboardingModel::*tick)())
{
    // Owned by the model: a released model takes its tasks with it, so no wake-up
    // ever runs on a model that is gone.
    ClockTimer *task = m_services.clock.createTimer(this);
    task->setObjectName(QLatin1String(name));
    connect(task, &ClockTimer::timeout, this, tick);
    return task;
}

void OnboardingModel::stopTask(ClockTimer *task)
{
    task->stop();
}

// Steps

void OnboardingModel::setStep(Step step)
{
    if (step == m_step)
        return;
    m_step = step;
    ++m_stepGeneration;
    emit stepChanged(step);
    reactToStep();
}

void OnboardingModel::goBack()
{
    if (const auto previous = stepFromRaw(int(m_step) - 1))
        setStep(*previous);
}

void OnboardingModel::reactToStep()
{
    stopTask(m_accessibilityTask);
    if (m_step != Step::demo)
        stopTask(m_watchTask);
    if (m_step == Step::accessibility)
        startAccessibilityWatch();
    if (m_step == Step::demo && m_demoPhase.isWaiting())
        startDemoWatch();
    // Linux asks no permission for the clipboard, so there is nothing to wait for: the
    // step shows the answer on arrival and its first "Continue" moves on.
    if (m_step == Step::clipboard && !m_hasProbed)
        probeClipboard();
    else if (m_step == Step::clipboard)
        refreshClipboardResult();
}

QString OnboardingModel::primaryTitle() const
{
    switch (m_step) {
    case Step::welcome:
        return tr("Get started");
    case Step::clipboard:
    case Step::accessibility:
    case Step::demo:
        return tr("Continue");
    case Step::shortcut:
        return tr("Done");
    }
    return {};
}

std::optional<QString> OnboardingModel::secondaryTitle() const
{
    switch (m_step) {
    case Step::clipboard:
        if (!m_hasProbed)
            return tr("Set up later");
        break;
    case Step::demo:
        if (!m_demoPhase.isDestroyed())
            return tr("Skip demo");
        break;
    case Step::welcome:
    case Step::accessibility: // nothing to grant here: "Continue" goes on either way
    case Step::shortcut:
        break;
    }
    return std::nullopt;
}

bool OnboardingModel::canAdvance() const
{
    return m_step != Step::demo || m_demoPhase.isDestroyed();
}

void OnboardingModel::primaryAction()
{
    switch (m_step) {
    case Step::welcome:
    case Step::accessibility:
        advance();
        return;
    case Step::clipboard:
        if (m_hasProbed)
            advance();
        else
            probeClipboard();
        return;
    case Step::demo:
        if (m_demoPhase.isDestroyed())
            advance();
        return;
    case Step::shortcut:
        finish();
        return;
    }
}

void OnboardingModel::skipStep()
{
    if (m_step == Step::demo)
        clearDemoKey();
    advance();
}

void OnboardingModel::advance()
{
    if (m_step == Step::shortcut)
        finish();
    else
        setStep(Step(int(m_step) + 1));
}

void OnboardingModel::skipAll()
{
    finish();
}

void OnboardingModel::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    cancelTasks();
    // The owner hears of the end once the sample key is off the clipboard. The callback
    // is cleared first: the owner's handler releases this model, and a second press of
    // a button still on screen must not call it again.
    clearDemoKey([this] {
        if (auto finished = std::exchange(onFinish, nullptr))
            finished(true);
    });
}

void OnboardingModel::cancelTasks()
{
    for (ClockTimer *task : {m_accessibilityTask, m_behaviorTask, m_watchTask, m_destroyTask})
        stopTask(task);
}

bool OnboardingModel::isAccessibilityPolling() const { return m_accessibilityTask->isActive(); }
bool OnboardingModel::isBehaviorPolling() const { return m_behaviorTask->isActive(); }
bool OnboardingModel::isWatching() const { return m_watchTask->isActive(); }
bool OnboardingModel::isCountingDown() const { return m_destroyTask->isActive(); }

void OnboardingModel::setShortcutFired(bool fired)
{
    if (m_shortcutFired == fired)
        return;
    m_shortcutFired = fired;
    emit shortcutFiredChanged(fired);
}

void OnboardingModel::setAskingToSkip(bool asking)
{
    if (m_askingToSkip == asking)
        return;
    m_askingToSkip = asking;
    emit askingToSkipChanged(asking);
}

// Clipboard access

void OnboardingModel::probeClipboard()
{
    if (!m_hasProbed) {
        m_hasProbed = true;
        emit hasProbedChanged(true);
    }
    // No content is read: without a permission prompt a read would ask nothing, and an
    // owner that never answers would only hold the window up.
    refreshClipboardResult();
    m_behaviorPollsLeft = behaviorPolls;
    m_behaviorTask->start(behaviorPeriod);
}

void OnboardingModel::behaviorTick()
{
    refreshClipboardResult();
    if (--m_behaviorPollsLeft > 0)
        m_behaviorTask->start(behaviorPeriod);
}

void OnboardingModel::refreshClipboardResult()
{
    if (!m_hasProbed)
        return;
    // The clipboard of an X11 or Wayland session is open to every client.
    setClipboardResult(ClipboardResult::allowed);
}

void OnboardingModel::setClipboardResult(ClipboardResult result)
{
    if (m_clipboardResult == result)
        return;
    m_clipboardResult = result;
    emit clipboardResultChanged(result);
}

// Accessibility

void OnboardingModel::startAccessibilityWatch()
{
    readAccessibility();
}

void OnboardingModel::readAccessibility()
{
    setAccessibilityGranted(m_services.trust.isTrusted());
    m_accessibilityTask->start(accessibilityPeriod);
}

void OnboardingModel::setAccessibilityGranted(bool granted)
{
    if (!granted)
        m_obstacle = m_services.trust.obstacle();
    if (m_accessibilityGranted == granted)
        return;
    m_accessibilityGranted = granted;
    emit accessibilityGrantedChanged(granted);
}

// The demonstration

void OnboardingModel::copyDemoKey()
{
    PasteboardItem item;
    item.string = sampleKey();
    item.markers = {QString(PasteboardMarker::internal)};
    m_services.writer.write(item);
    m_demoTouchedClipboard = true;
    if (!m_demoCopied) {
        m_demoCopied = true;
        emit demoCopiedChanged(true);
    }
}

void OnboardingModel::startDemoWatch()
{
    m_watchLastCount = m_services.access->changeCount();
    m_watchStart = m_services.clock.now();
    m_watchTask->start(watchPeriod);
}

void OnboardingModel::watchTick()
{
    if (!m_demoPhase.isWaiting())
        return;
    if (m_watchStart.msecsTo(m_services.clock.now()) > feedFallbackAfterMs && !m_showFeedFallback) {
        m_showFeedFallback = true;
        emit showFeedFallbackChanged(true);
    }
    const qint64 count = m_services.access->changeCount();
    if (count == m_watchLastCount) {
        m_watchTask->start(watchPeriod);
        return;
    }
    m_watchLastCount = count;
    // The watch goes on once the owner has answered.
    readHoldsDemoKey([this, generation = m_stepGeneration](bool holds) {
        if (generation != m_stepGeneration || m_finished || !m_demoPhase.isWaiting())
            return;
        if (holds) {
            m_demoTouchedClipboard = true;
            feedDemoKey();
            return;
        }
        if (!m_showFeedFallback) {
            m_showFeedFallback = true;
            emit showFeedFallbackChanged(true);
        }
        m_watchTask->start(watchPeriod);
    });
}

bool OnboardingModel::pasteboardHoldsDemoKey(PasteboardAccess &access)
{
    try {
        const QStringList types = access.types();
        if (types.isEmpty() || types.contains(PasteboardMarker::concealed) || types.contains(PasteboardMarker::transient))
            return false;
        const std::optional<QString> text = access.string();
        return text && *text == sampleKey();
    } catch (const PasteboardReadError &) {
        // An owner that does not answer holds nothing we put there.
        return false;
    }
}

void OnboardingModel::readHoldsDemoKey(std::function<void(bool holds)> then)
{
    ++m_readsInFlight;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    promise->future().then(this, [this, then = std::move(then)](bool holds) {
        --m_readsInFlight;
        then(holds);
    });
    clipboardReader().start([promise, access = m_services.access] {
        promise->addResult(pasteboardHoldsDemoKey(*access));
        promise->finish();
    });
}

void OnboardingModel::feedDemoKey()
{
    if (!m_demoPhase.isWaiting())
        return;
    stopTask(m_watchTask);
    const QDateTime now = m_services.clock.now();

    // The default settings alone: the user's own choices play no part in the demo.
    const GuardEngine engine(GuardSettings::defaults(), SecretScanner::shared());
    GuardInput input;
    input.types = {QString(PasteboardType::string)};
    input.text = sampleKey();
    const GuardDecision decision = engine.evaluate(input, now);
    QList<SecretMatch> matches;
    if (decision.kind == GuardDecision::Case::storeSensitive || decision.kind == GuardDecision::Case::storeMasked)
        matches = decision.matches;

    const QString masked = SecretMasker::mask(sampleKey(), matches, SecretRule::builtIn());
    static const QRegularExpression bullets(QStringLiteral("\u2022+"));
    if (const QRegularExpressionMatch run = bullets.match(masked); run.hasMatch()) {
        const QString prefix = lastCharacters(masked.left(run.capturedStart()), maskedPartLimit);
        const QString suffix = firstCharacters(masked.mid(run.capturedEnd()), maskedPartLimit);
        m_demoMaskedPrefix = prefix;
        m_demoMaskedSuffix = suffix;
    }
    // Shown with the phase below, whose change the views follow.
    if (!matches.isEmpty()) {
        if (const auto rule = SecretRule::builtInRule(matches.constFirst().ruleID))
            m_demoRuleName = rule->displayName;
    }

    setDemoPhase(DemoPhase::running(now.addSecs(demoSeconds)));
    m_destroyTask->start(std::chrono::seconds(demoSeconds));
}

void OnboardingModel::endDemonstration()
{
    setDemoPhase(DemoPhase::destroyed());
    clearDemoKey();
}

void OnboardingModel::setDemoPhase(const DemoPhase &phase)
{
    if (m_demoPhase == phase)
        return;
    m_demoPhase = phase;
    emit demoPhaseChanged();
}

void OnboardingModel::clearDemoKey(std::function<void()> then)
{
    if (!m_demoTouchedClipboard) {
        if (then)
            then();
        return;
    }
    m_demoTouchedClipboard = false;
    // A copy made while the owner answered is the user's: it is left alone.
    const qint64 readAt = m_services.access->changeCount();
    readHoldsDemoKey([this, readAt, then = std::move(then)](bool holds) {
        if (holds && m_services.access->changeCount() == readAt)
            m_services.writer.write(PasteboardItem{});
        if (then)
            then();
    });
}
