// The walkthrough as the application runs it: shown over a real capture service and
// store, finished or skipped through its window, capture started or its pause given
// back, the global shortcut taken only on its step, and nothing of the sample key stored.
#include "CaptureServiceFixture.h"
#include "EventWaits.h"
#include "FakeAccessibilityTrust.h"
#include "FakeClipboard.h"
#include "FakeGlobalShortcut.h"
#include "FakeLoginItem.h"

#include "design/PrimaryButton.h"
#include "design/Theme.h"
#include "onboarding/BottomBar.h"
#include "onboarding/DemoStep.h"
#include "onboarding/OnboardingCoordinator.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindowController.h"
#include "shortcut/PanelShortcut.h"
#include "preferences/SettingsStore.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using Step = OnboardingModel::Step;

namespace {

struct Walkthrough {
    CaptureServiceFixture capture;
    FakeClipboard clipboard;
    FakeAccessibilityTrust trust;
    FakeLoginItem loginItem;
    FakeGlobalShortcut globalShortcut;
    QTemporaryDir folder;
    SettingsStore settings{std::make_unique<QSettings>(folder.filePath(QStringLiteral("s.conf")), QSettings::IniFormat)};
    PanelShortcut panelShortcut{globalShortcut, settings.togglePanelShortcut()};
    OnboardingCoordinator coordinator{{{capture.access, clipboard, trust, capture.clock},
                                       settings,
                                       capture.service.get(),
                                       {&panelShortcut, &loginItem}}};

    Walkthrough() { clipboard.access = capture.access; }

    FakeClock &clock() { return capture.clock; }
    ClipCaptureService &service() { return *capture.service; }
    OnboardingView *view() const { return coordinator.controller()->view(); }
    PrimaryButton *primary() const { return view()->bottomBar()->primaryButton(); }
    QWidget *window() const { return coordinator.controller()->window(); }

    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    void pressPrimary() { click(primary()); }

    void runTheDemo()
    {
        auto *demo = qobject_cast<DemoStep *>(view()->stepView());
        QVERIFY(demo);
        click(demo->copyButton());
        clock().advance(400ms);
        QTRY_VERIFY(coordinator.model()->demoPhase().isRunning());
        clock().advance(10s);
        QVERIFY(coordinator.model()->demoPhase().isDestroyed());
        QTRY_VERIFY(!coordinator.model()->isReadingClipboard());
    }

    // Lets the deferred deletions run.
    static void releaseDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

QPushButton *questionButton(QMessageBox *question, const QString &text)
{
    for (QAbstractButton *button : question->buttons())
        if (button->text() == text)
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

} // namespace

class tst_OnboardingWalkthrough : public QObject
{
    Q_OBJECT

private slots:
    void dueAtLaunch_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<std::optional<qint64>>("clips");
        QTest::addColumn<bool>("due");
        QTest::newRow("fresh") << false << std::optional<qint64>(0) << true;
        QTest::newRow("clips could not be counted") << false << std::optional<qint64>() << true;
        QTest::newRow("used before") << false << std::optional<qint64>(3) << false;
        QTest::newRow("completed") << true << std::optional<qint64>(0) << false;
    }

    void dueAtLaunch()
    {
        QFETCH(bool, completed);
        QFETCH(std::optional<qint64>, clips);
        QFETCH(bool, due);
        QCOMPARE(OnboardingCoordinator::isDueAtLaunch(completed, clips), due);
    }

    // Done's handler still runs on the window and the model when the owner ends the
    // walkthrough: both must outlive it and go only afterwards.
    void finishingOnFirstRunStartsCaptureOnceAndReleasesLater()
    {
        Walkthrough w;
        QVERIFY(!w.service().isRunning());
        QSignalSpy finished(&w.coordinator, &OnboardingCoordinator::finished);
        w.coordinator.show();
        QVERIFY(w.window()->isVisible());
        QVERIFY(!w.service().isRunning());

        w.pressPrimary();
        QCOMPARE(w.coordinator.model()->step(), Step::clipboard);
        w.pressPrimary();
        w.pressPrimary();
        QCOMPARE(w.coordinator.model()->step(), Step::demo);
        w.runTheDemo();
        w.pressPrimary();
        QCOMPARE(w.coordinator.model()->step(), Step::shortcut);
        QVERIFY(!w.service().isRunning());

        QPointer<OnboardingModel> model = w.coordinator.model();
        QPointer<OnboardingWindowController> controller = w.coordinator.controller();
        QPointer<QWidget> window = w.window();
        QPointer<PrimaryButton> done = w.primary();
        w.pressPrimary();

        QCOMPARE(finished.size(), 1);
        QVERIFY(w.settings.onboardingCompleted());
        QVERIFY(w.service().isRunning());
        QVERIFY(!w.coordinator.isShowing());
        QVERIFY(model && controller && window && done);
        QVERIFY(!window->isVisible());
        Walkthrough::releaseDeferred();
        QVERIFY(!model && !controller && !window && !done);

        // Showing again starts a fresh walkthrough, and ending it starts nothing twice.
        w.coordinator.show();
        QCOMPARE(w.coordinator.model()->step(), Step::welcome);
        QVERIFY(w.coordinator.model()->demoPhase().isWaiting());
        w.coordinator.model()->skipAll();
        QCOMPARE(finished.size(), 2);
        QVERIFY(w.service().isRunning());
        QVERIFY(!w.service().isPaused());
        Walkthrough::releaseDeferred();
    }

    void leavingEarlyAsksFirst_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close button") << false;
        QTest::newRow("Escape") << true;
    }

    void leavingEarlyAsksFirst()
    {
        QFETCH(bool, escape);
        Walkthrough w;
        QSignalSpy finished(&w.coordinator, &OnboardingCoordinator::finished);
        w.coordinator.show();
        w.pressPrimary();
        const auto ask = [&] {
            if (escape)
                QTest::keyClick(w.window(), Qt::Key_Escape);
            else
                w.window()->close();
        };
        ask();
        QVERIFY(w.window()->isVisible());
        QVERIFY(w.coordinator.model()->askingToSkip());
        QPointer<QMessageBox> question = w.view()->skipQuestion();
        QVERIFY(question);
        QTRY_VERIFY(question->isVisible());
        ask(); // a second request while the question is open asks nothing more
        QCOMPARE(w.view()->findChildren<QMessageBox *>().size(), 1);

        w.click(questionButton(question, QStringLiteral("Keep going")));
        QVERIFY(!w.coordinator.model()->askingToSkip());
        QCOMPARE(w.coordinator.model()->step(), Step::clipboard);
        QCOMPARE(finished.size(), 0);

        ask();
        QPointer<OnboardingModel> model = w.coordinator.model();
        question = w.view()->skipQuestion();
        QTRY_VERIFY(question && question->isVisible());
        QPointer<QMessageBox> alive = question.data();
        w.click(questionButton(question, QStringLiteral("Skip")));
        QCOMPARE(finished.size(), 1);
        QVERIFY(w.settings.onboardingCompleted());
        QVERIFY(w.service().isRunning());
        QVERIFY(model && alive);
        Walkthrough::releaseDeferred();
        QVERIFY(!model);
    }

    // The question is drawn in the program's appearance, not the desktop's palette, on
    // a first run and on a replay alike, and its title bar names it in a word that fits.
    void theSkipQuestionFollowsTheAppearance_data()
    {
        QTest::addColumn<bool>("replay");
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("first run, dark") << false << Appearance::dark;
        QTest::newRow("first run, light") << false << Appearance::light;
        QTest::newRow("replay, dark") << true << Appearance::dark;
        QTest::newRow("replay, light") << true << Appearance::light;
    }

    void theSkipQuestionFollowsTheAppearance()
    {
        QFETCH(bool, replay);
        QFETCH(Appearance, appearance);
        Theme::shared().setForcedAppearance(appearance);
        const auto lookOfTheDesktop = qScopeGuard([] { Theme::shared().setForcedAppearance(std::nullopt); });
        Walkthrough w;
        if (replay)
            w.service().start();
        w.coordinator.show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window(), 60000));
        QTest::keyClick(w.window(), Qt::Key_Escape);
        QPointer<QMessageBox> question = w.view()->skipQuestion();
        QVERIFY(question);
        QVERIFY(QTest::qWaitForWindowExposed(question, 60000));
        QCOMPARE(question->windowTitle(), QStringLiteral("Onboarding"));
        QCOMPARE(question->text(), QStringLiteral("Skip onboarding?"));

        // The most common colour is the theme's raised surface, and the question's text
        // is in the theme's ink.
        const QImage image = question->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QHash<QRgb, int> counts;
        int inkPixels = 0;
        const QColor ink = Theme::ink.resolve(appearance);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                ++counts[pixel.rgb()];
                if (std::abs(pixel.red() - ink.red()) + std::abs(pixel.green() - ink.green())
                        + std::abs(pixel.blue() - ink.blue()) < 24)
                    ++inkPixels;
            }
        }
        const QColor background = QColor::fromRgb(std::max_element(counts.cbegin(), counts.cend()).key());
        QCOMPARE(background, Theme::surfaceRaised.resolve(appearance));
        QVERIFY2(inkPixels > 5, qPrintable(QString::number(inkPixels)));

        w.click(questionButton(question, QStringLiteral("Keep going")));
        QVERIFY(!w.coordinator.model()->askingToSkip());
    }

    void aReplayGivesThePauseBack_data()
    {
        QTest::addColumn<int>("pausedBefore"); // -1 running, 0 open-ended, else minutes
        QTest::addColumn<int>("minutesShown");
        QTest::addColumn<QString>("userDuring");
        QTest::addColumn<bool>("pausedAfter");
        QTest::addColumn<int>("untilAfter"); // minutes from the start, -1 none

        QTest::newRow("running") << -1 << 5 << "" << false << -1;
        QTest::newRow("open-ended pause") << 0 << 5 << "" << true << -1;
        QTest::newRow("timed pause still ahead") << 60 << 10 << "" << true << 60;
        QTest::newRow("timed pause that ran out meanwhile") << 1 << 2 << "" << false << -1;
        QTest::newRow("user paused meanwhile") << -1 << 1 << "pause" << true << 31;
        QTest::newRow("user resumed meanwhile") << 60 << 1 << "resume" << false << -1;
    }

    void aReplayGivesThePauseBack()
    {
        QFETCH(int, pausedBefore);
        QFETCH(int, minutesShown);
        QFETCH(QString, userDuring);
        QFETCH(bool, pausedAfter);
        QFETCH(int, untilAfter);

        Walkthrough w;
        const QDateTime start = w.clock().now();
        w.service().start();
        if (pausedBefore == 0)
            w.service().pause();
        else if (pausedBefore > 0)
            w.service().pause(start.addSecs(pausedBefore * 60));

        w.coordinator.show();
        QVERIFY(w.service().isPaused());
        QVERIFY(!w.service().pausedUntil());
        w.clock().advance(std::chrono::minutes(minutesShown));
        QVERIFY(w.service().isPaused() || userDuring == u"resume");
        if (userDuring == u"pause")
            w.service().pause(w.clock().now().addSecs(30 * 60));
        else if (userDuring == u"resume")
            w.service().resume();

        w.coordinator.model()->skipAll();
        w.clock().advance(0ms);
        QCOMPARE(w.service().isPaused(), pausedAfter);
        QCOMPARE(w.service().pausedUntil(),
                 untilAfter < 0 ? std::optional<QDateTime>() : std::optional<QDateTime>(start.addSecs(untilAfter * 60)));
        QVERIFY(w.service().isRunning());
        Walkthrough::releaseDeferred();
    }

    void nothingOfTheSampleKeyIsStored_data()
    {
        QTest::addColumn<bool>("replay");
        QTest::newRow("first run") << false;
        QTest::newRow("replay") << true;
    }

    void nothingOfTheSampleKeyIsStored()
    {
        QFETCH(bool, replay);
        Walkthrough w;
        if (replay) {
            w.service().start();
            w.capture.copyText(QStringLiteral("an earlier copy"));
            QCOMPARE(w.capture.clips().size(), 1);
        }
        const int clipsBefore = w.capture.clips().size();
        const int logBefore = w.capture.guardLog().size();

        w.coordinator.show();
        w.coordinator.model()->setStep(Step::demo);
        // Copied the way another application would: no marker.
        w.clipboard.copyText(OnboardingModel::sampleKey());
        // A monitor that was never started does not look (on a first run nothing polls).
        const auto pollIfRunning = [&] {
            if (w.service().isRunning())
                w.capture.poll();
        };
        pollIfRunning();
        w.clock().advance(400ms);
        QTRY_VERIFY(w.coordinator.model()->demoPhase().isRunning());
        pollIfRunning();
        // Skipped mid-countdown: the key goes with the walkthrough.
        w.coordinator.model()->skipAll();
        QTRY_VERIFY(w.clipboard.text() != OnboardingModel::sampleKey());
        w.capture.poll();
        w.clock().advance(20s);
        w.capture.settle();

        QCOMPARE(w.capture.clips().size(), clipsBefore);
        QCOMPARE(w.capture.guardLog().size(), logBefore);
        QVERIFY(w.capture.events.isEmpty());
        Walkthrough::releaseDeferred();
    }

    void aSecondShowOnlyBringsTheWindowForward()
    {
        Walkthrough w;
        w.coordinator.show();
        w.pressPrimary();
        OnboardingModel *model = w.coordinator.model();
        OnboardingWindowController *controller = w.coordinator.controller();
        w.coordinator.show();
        QCOMPARE(w.coordinator.model(), model);
        QCOMPARE(w.coordinator.controller(), controller);
        QCOMPARE(model->step(), Step::clipboard);
    }

    // The shortcut belongs to the walkthrough while its window is shown, on every step,
    // also behind another window; iconified or gone, the panel gets it.
    void theShortcutIsTakenWhileShown()
    {
        Walkthrough w;
        w.coordinator.show();
        QVERIFY(QTest::qWaitForWindowActive(w.window(), 60000));
        QVERIFY(w.coordinator.handleShortcut());
        QVERIFY(w.coordinator.model()->shortcutFired());

        w.coordinator.model()->setStep(Step::shortcut);
        w.coordinator.model()->setShortcutFired(false);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other, 60000));
        QVERIFY(w.coordinator.handleShortcut());
        QVERIFY(w.coordinator.model()->shortcutFired());

        w.coordinator.model()->setShortcutFired(false);
        w.window()->showMinimized();
        QVERIFY(!w.coordinator.handleShortcut());
        QVERIFY(!w.coordinator.model()->shortcutFired());

        w.window()->showNormal();
        w.coordinator.model()->skipAll();
        QVERIFY(!w.coordinator.handleShortcut());
        Walkthrough::releaseDeferred();
    }
};

QTEST_MAIN(tst_OnboardingWalkthrough)
#include "tst_OnboardingWalkthrough.moc"
