// The walkthrough's chrome and step views over a real model: what each shows in each
// state, and that their controls reach the model.
#include "EventWaits.h"
#include "OnboardingFixture.h"

#include "FakeGlobalShortcut.h"
#include "FakeLoginItem.h"

#include "design/MonoTag.h"
#include "design/OutlineButton.h"
#include "design/PrimaryButton.h"
#include "design/StatusDot.h"
#include "design/SymbolView.h"
#include "design/TealToggle.h"
#include "design/ThemedLabel.h"
#include "onboarding/AccessibilityStep.h"
#include "onboarding/BackButton.h"
#include "onboarding/BottomBar.h"
#include "onboarding/ClipboardStep.h"
#include "onboarding/DemoStep.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/ProgressDots.h"
#include "onboarding/ProtectedRow.h"
#include "onboarding/SampleKeyText.h"
#include "onboarding/ShortcutStep.h"
#include "onboarding/StepHeader.h"
#include "design/CountdownRing.h"
#include "shortcut/PanelShortcut.h"
#include "preferences/SettingsStore.h"

#include <QAccessible>
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(OnboardingModel::Step)

namespace {

struct Views : OnboardingFixture {
    FakeLoginItem loginItem;
    FakeGlobalShortcut globalShortcut;
    QTemporaryDir folder;
    SettingsStore settings{std::make_unique<QSettings>(folder.filePath(QStringLiteral("s.conf")), QSettings::IniFormat)};
    PanelShortcut panelShortcut{globalShortcut, settings.togglePanelShortcut()};
    std::unique_ptr<OnboardingModel> model;
    std::unique_ptr<OnboardingView> view;

    void open(Step step)
    {
        model = makeModel(step);
        view = std::make_unique<OnboardingView>(*model, OnboardingView::Services{&panelShortcut, &loginItem});
        view->show();
    }

    template <typename T>
    T *step() const
    {
        return qobject_cast<T *>(view->stepView());
    }
    BottomBar *bar() const { return view->bottomBar(); }
};

} // namespace

class tst_OnboardingViews : public QObject
{
    Q_OBJECT

private slots:
    void bottomBarOfEveryStep_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("destroyed");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("welcome") << Step::welcome << false << false << "" << "Get started" << true;
        QTest::newRow("clipboard") << Step::clipboard << false << true << "" << "Continue" << true;
        QTest::newRow("accessibility") << Step::accessibility << false << true << "" << "Continue" << true;
        QTest::newRow("demo") << Step::demo << false << true << "Skip demo" << "Continue" << false;
        QTest::newRow("demo destroyed") << Step::demo << true << true << "" << "Continue" << true;
        QTest::newRow("shortcut") << Step::shortcut << false << true << "" << "Done" << true;
    }

    void bottomBarOfEveryStep()
    {
        QFETCH(Step, step);
        QFETCH(bool, destroyed);
        QFETCH(bool, back);
        QFETCH(QString, secondary);
        QFETCH(QString, primary);
        QFETCH(bool, enabled);

        Views v;
        v.open(step);
        if (destroyed) {
            v.model->feedDemoKey();
            v.clock.advance(10s);
        }
        QCOMPARE(v.bar()->backButton()->isVisible(), back);
        QCOMPARE(v.bar()->secondaryButton() ? v.bar()->secondaryButton()->text() : QString(), secondary);
        QCOMPARE(v.bar()->primaryButton()->text(), primary);
        QCOMPARE(v.bar()->primaryButton()->keys(), QStringLiteral("↩"));
        QCOMPARE(v.bar()->primaryButton()->isEnabled(), enabled);
        QCOMPARE(v.bar()->primaryButton()->drawnOpacity(), enabled ? 1.0 : 0.4);
        QCOMPARE(v.bar()->height(), 60);
        QCOMPARE(v.view->size(), QSize(640, 480));
    }

    // Tab and a screen reader go the way the window is drawn: the step from its header
    // down, then the bar's Back, secondary and primary buttons, whichever way the step
    // was reached.
    void tabAndReadingFollowTheDrawing_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("bar");
        QTest::addColumn<bool>("fallback");
        const QStringList demoBar{"Back", "Skip demo", "Continue"};
        QTest::newRow("demo") << Step::demo << false << "Watch a key self-destruct" << demoBar << false;
        QTest::newRow("demo reached") << Step::demo << true << "Watch a key self-destruct" << demoBar << false;
        QTest::newRow("demo offering to feed the key") << Step::demo << true << "Watch a key self-destruct" << demoBar
                                                       << true;
        QTest::newRow("clipboard reached") << Step::clipboard << true << "Allow clipboard access"
                                           << QStringList{"Back", "Continue"} << false;
        QTest::newRow("shortcut reached") << Step::shortcut << true << "Set your shortcut"
                                          << QStringList{"Back", "Done"} << false;
    }

    void tabAndReadingFollowTheDrawing()
    {
        QFETCH(Step, step);
        QFETCH(bool, reached);
        QFETCH(QString, header);
        QFETCH(QStringList, bar);
        QFETCH(bool, fallback);

        Views v;
        v.open(reached ? Step::welcome : step);
        if (reached)
            v.model->setStep(step);
        if (fallback) {
            v.clipboard.copyText(QStringLiteral("something else"));
            v.clock.advance(400ms);
            QTRY_VERIFY(v.step<DemoStep>()->feedButton());
        }
        v.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(v.view.get(), 60000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Depth first through the accessibility tree, as a screen reader reads.
        QStringList read;
        const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface *child = node->child(i);
                if (!child || child->state().invisible)
                    continue;
                read.append(child->text(QAccessible::Name));
                walk(child);
            }
        };
        walk(QAccessible::queryAccessibleInterface(v.view.get()));
        QVERIFY2(read.contains(header), qPrintable(read.join(u'|')));
        QStringList afterHeader = read.mid(read.indexOf(header));
        QStringList barRead;
        for (const QString &name : std::as_const(afterHeader))
            if (bar.contains(name))
                barRead.append(name);
        QVERIFY2(barRead == bar, qPrintable(read.join(u'|')));
        QVERIFY2(!read.mid(0, read.indexOf(header)).contains(bar.first()), qPrintable(read.join(u'|')));

        // Tab from Back round the window: the bar in order, then the step's own stops.
        v.bar()->backButton()->setFocus();
        QList<QWidget *> stops{QApplication::focusWidget()};
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == stops.first())
                break;
            stops.append(QApplication::focusWidget());
        }
        QCOMPARE(QApplication::focusWidget(), stops.first());
        QStringList barStops;
        for (QWidget *stop : std::as_const(stops)) {
            if (!v.bar()->isAncestorOf(stop)) {
                QVERIFY2(v.view->stepView()->isAncestorOf(stop), qPrintable(stop->metaObject()->className()));
                continue;
            }
            // The bar's stops come first, before any of the step's.
            QCOMPARE(barStops.size(), stops.indexOf(stop));
            barStops.append(QAccessible::queryAccessibleInterface(stop)->text(QAccessible::Name));
        }
        // A disabled button is read but is no stop.
        QStringList enabled = bar;
        if (!v.bar()->primaryButton()->isEnabled())
            enabled.removeAll(v.bar()->primaryButton()->text());
        QVERIFY2(barStops == enabled, qPrintable(barStops.join(u'|')));
        if (fallback) {
            // The step's stops in the order drawn: the key card's Copy, then the feed.
            auto *demo = v.step<DemoStep>();
            QVERIFY(stops.indexOf(demo->copyButton()) >= 0);
            QCOMPARE(stops.indexOf(demo->feedButton()), stops.indexOf(demo->copyButton()) + 1);
        }
    }

    void returnPressesThePrimaryButtonOnlyWhileEnabled()
    {
        Views v;
        v.open(Step::welcome);
        QTest::keyClick(v.view.get(), Qt::Key_Return);
        QCOMPARE(v.model->step(), Step::clipboard);
        v.model->setStep(Step::demo);
        QTest::keyClick(v.view.get(), Qt::Key_Return);
        QCOMPARE(v.model->step(), Step::demo);
        QTest::mouseClick(v.bar()->backButton(), Qt::LeftButton);
        QCOMPARE(v.model->step(), Step::accessibility);
    }

    void skipDemoButtonCleansUpAndMovesOn()
    {
        Views v;
        v.open(Step::demo);
        v.model->copyDemoKey();
        QTest::mouseClick(v.bar()->secondaryButton(), Qt::LeftButton);
        QCOMPARE(v.model->step(), Step::shortcut);
        QTRY_VERIFY(!v.holdsKey());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!v.bar()->secondaryButton());
    }

    void progressDotsFollowTheStep()
    {
        Views v;
        v.open(Step::accessibility);
        ProgressDots *dots = v.view->progressDots();
        QCOMPARE(dots->accessibleName(), QStringLiteral("Step 3 of 5"));
        QCOMPARE(dots->dotRect(3).width(), 20.0);
        QCOMPARE(dots->dotRect(1).width(), 6.0);
        QCOMPARE(dots->dotRect(5).height(), 6.0);
        v.model->goBack();
        QCOMPARE(dots->current(), 2);
        QCOMPARE(dots->accessibleName(), QStringLiteral("Step 2 of 5"));
        QTRY_COMPARE(dots->dotRect(2).width(), 20.0);
    }

    void clipboardStepShowsAccessOn()
    {
        Views v;
        v.open(Step::clipboard);
        auto *step = v.step<ClipboardStep>();
        QVERIFY(step && step->statusCard());
        QCOMPARE(step->statusMessage(), QStringLiteral("Clipboard access is on. Quorvane can guard your copies."));
    }

    void accessibilityStepSaysWhatIsMissing_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<AccessibilityTrust::Obstacle>("obstacle");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("missing");

        QTest::newRow("granted") << true << AccessibilityTrust::Obstacle::unknown << "Granted" << "";
        QTest::newRow("Wayland") << false << AccessibilityTrust::Obstacle::waylandSession << "Not granted"
                                 << "Wayland session";
        QTest::newRow("no XTEST") << false << AccessibilityTrust::Obstacle::noXTest << "Not granted" << "XTEST";
        QTest::newRow("no display") << false << AccessibilityTrust::Obstacle::noDisplay << "Not granted"
                                    << "no X11 display";
    }

    void accessibilityStepSaysWhatIsMissing()
    {
        QFETCH(bool, trusted);
        QFETCH(AccessibilityTrust::Obstacle, obstacle);
        QFETCH(QString, tag);
        QFETCH(QString, missing);

        Views v;
        v.trust.trusted = trusted;
        v.trust.missing = obstacle;
        v.open(Step::accessibility);
        auto *step = v.step<AccessibilityStep>();
        QCOMPARE(step->tagText(), tag);
        QCOMPARE(step->statusDot()->level(), trusted ? StatusDot::Level::ok : StatusDot::Level::warn);
        QCOMPARE(step->missingText().isEmpty(), missing.isEmpty());
        QVERIFY(step->missingText().contains(missing));
        // The user goes on either way.
        QVERIFY(v.bar()->primaryButton()->isEnabled());
    }

    void accessibilityStepTurnsGrantedWithoutAction()
    {
        Views v;
        v.trust.trusted = false;
        v.open(Step::accessibility);
        auto *step = v.step<AccessibilityStep>();
        v.trust.trusted = true;
        v.clock.advance(1s);
        QCOMPARE(step->tagText(), QStringLiteral("Granted"));
        QVERIFY(step->missingText().isEmpty());
    }

    void demoStepFollowsThePhases()
    {
        Views v;
        v.open(Step::demo);
        auto *demo = v.step<DemoStep>();
        QCOMPARE(demo->header()->titleLabel()->text(), QStringLiteral("Watch a key self-destruct"));
        QCOMPARE(demo->copyButton()->text(), QStringLiteral("Copy"));
        QVERIFY(demo->copyButton()->isEnabled());
        QVERIFY(!demo->blockedTag()->isVisible());
        QCOMPARE(demo->phaseTexts(), QStringList{QStringLiteral("Waiting for you to copy the key…")});
        QVERIFY(!demo->feedButton());

        QTest::mouseClick(demo->copyButton(), Qt::LeftButton);
        QCOMPARE(demo->copyButton()->text(), QStringLiteral("Copied"));
        QVERIFY(demo->copyButton()->symbol() == Symbol::checkmark);
        v.clock.advance(400ms);

        QTRY_VERIFY(!demo->copyButton()->isEnabled());
        QCOMPARE(demo->copyButton()->drawnOpacity(), 0.45);
        QCOMPARE(demo->copyButton()->text(), QStringLiteral("Copied"));
        QVERIFY(demo->blockedTag()->isVisible());
        ProtectedRow *row = demo->protectedRow();
        QVERIFY(row);
        QCOMPARE(row->countdownText(), QStringLiteral("0:10"));
        QCOMPARE(row->accessibleName(), QStringLiteral("Sensitive item, Anthropic API Key"));
        QVERIFY(demo->phaseTexts().contains(QStringLiteral("Detected: Anthropic API Key")));
        QVERIFY(row->findChild<ThemedLabel *>()->text() == QStringLiteral("sk-ant-"));

        v.clock.advance(250ms);
        QCOMPARE(row->countdownText(), QStringLiteral("0:10"));
        v.clock.advance(9500ms); // 0.25 s before the deadline
        QCOMPARE(row->countdownText(), QStringLiteral("0:01"));
        QVERIFY(row->ring()->fraction() > 0 && row->ring()->fraction() < 0.05);

        v.clock.advance(250ms);
        QVERIFY(v.model->demoPhase().isDestroyed());
        QCOMPARE(demo->header()->titleLabel()->text(), QStringLiteral("That’s it. Real keys vanish the same way."));
        QVERIFY(!demo->blockedTag()->isVisible());
        QVERIFY(!demo->protectedRow());
        QCOMPARE(demo->phaseTexts(), QStringList{QStringLiteral("Gone from history, search and the clipboard.")});
        QVERIFY(v.bar()->primaryButton()->isEnabled());
    }

    void theFallbackFeedsTheKeyDirectly()
    {
        Views v;
        v.open(Step::demo);
        auto *demo = v.step<DemoStep>();
        v.clipboard.copyText(QStringLiteral("something else"));
        v.clock.advance(400ms);
        QTRY_VERIFY(demo->feedButton());
        QTest::mouseClick(demo->feedButton(), Qt::LeftButton);
        QVERIFY(v.model->demoPhase().isRunning());
        QCOMPARE(demo->copyButton()->text(), QStringLiteral("Copy"));
        QVERIFY(!demo->copyButton()->isEnabled());
        QCOMPARE(v.clipboard.text(), QStringLiteral("something else"));
    }

    // The key is selected whole by a click and copied with Ctrl+C, with our marker; the
    // selection itself is never offered anywhere.
    void theKeyTextCopiesWithCtrlC()
    {
        Views v;
        v.open(Step::demo);
        auto *demo = v.step<DemoStep>();
        SampleKeyText *text = demo->keyText();
        QCOMPARE(text->text(), OnboardingModel::sampleKey());
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(v.clipboard.writes.isEmpty());
        QTest::mouseClick(text, Qt::LeftButton);
        QVERIFY(text->isSelected());
        QVERIFY(v.clipboard.writes.isEmpty());
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(v.clipboard.writes.size(), 1);
        QCOMPARE(v.clipboard.writes.constFirst().markers, QStringList{QString(PasteboardMarker::internal)});
        QVERIFY(v.model->demoCopied());
        // The key card keeps its width and the key wraps inside it.
        QCOMPARE(text->parentWidget()->width(), 226);
        QVERIFY(text->height() >= text->heightForWidth(text->width()));
    }

    void shortcutStepShowsTheTry()
    {
        Views v;
        v.open(Step::shortcut);
        auto *step = v.step<ShortcutStep>();
        QVERIFY(step->recorder());
        QCOMPARE(step->testSymbol()->symbol(), Symbol::circleDashed);
        QVERIFY(step->confirmation().isEmpty());
        v.model->setShortcutFired(true);
        QCOMPARE(step->testSymbol()->symbol(), Symbol::checkmarkCircleFill);
        QCOMPARE(step->confirmation(), QStringLiteral("It works."));
        // Back and forth keeps it.
        v.model->goBack();
        v.model->setStep(Step::shortcut);
        QCOMPARE(v.step<ShortcutStep>()->confirmation(), QStringLiteral("It works."));
    }

    void launchAtLoginShowsWhatTheSystemReports_data()
    {
        QTest::addColumn<LoginItem::Status>("before");
        QTest::addColumn<LoginItem::Status>("afterRegister");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("error");
        // The action a screen reader sends instead of the click, if any.
        QTest::addColumn<QString>("action");

        using S = LoginItem::Status;
        QTest::newRow("switched on") << S::notRegistered << S::enabled << "" << true << "" << "";
        QTest::newRow("needs approval") << S::notRegistered << S::requiresApproval << "" << false << "" << "";
        QTest::newRow("fails") << S::notRegistered << S::enabled << "No autostart folder" << false
                               << "No autostart folder" << "";
        QTest::newRow("switched off") << S::enabled << S::enabled << "" << false << "" << "";
        const QString toggle = QAccessibleActionInterface::toggleAction();
        const QString press = QAccessibleActionInterface::pressAction();
        QTest::newRow("switched on by a screen reader") << S::notRegistered << S::enabled << "" << true << "" << toggle;
        QTest::newRow("switched off by a screen reader") << S::enabled << S::enabled << "" << false << "" << press;
        QTest::newRow("fails for a screen reader") << S::notRegistered << S::enabled << "No autostart folder" << false
                                                   << "No autostart folder" << toggle;
    }

    void launchAtLoginShowsWhatTheSystemReports()
    {
        QFETCH(LoginItem::Status, before);
        QFETCH(LoginItem::Status, afterRegister);
        QFETCH(QString, failure);
        QFETCH(bool, on);
        QFETCH(QString, error);
        QFETCH(QString, action);

        Views v;
        v.loginItem.current = before;
        v.loginItem.statusAfterRegister = afterRegister;
        if (!failure.isEmpty())
            v.loginItem.failWith = failure;
        v.open(Step::shortcut);
        auto *step = v.step<ShortcutStep>();
        QCOMPARE(step->launchAtLoginToggle()->isChecked(), before == LoginItem::Status::enabled);
        if (action.isEmpty()) {
            QTest::mouseClick(step->launchAtLoginToggle(), Qt::LeftButton);
        } else {
            QAccessible::queryAccessibleInterface(step->launchAtLoginToggle())->actionInterface()->doAction(action);
            QTRY_COMPARE(v.loginItem.registerCalls + v.loginItem.unregisterCalls, 1);
        }
        QCOMPARE(step->launchAtLoginToggle()->isChecked(), on);
        QCOMPARE(step->launchAtLoginToggle()->text(), on ? QStringLiteral("on") : QStringLiteral("off"));
        QCOMPARE(step->loginError(), error);

        // Leaving and coming back reads the status again and shows no error.
        v.loginItem.failWith.reset();
        v.model->goBack();
        v.model->setStep(Step::shortcut);
        QVERIFY(v.step<ShortcutStep>()->loginError().isEmpty());
    }
};

QTEST_MAIN(tst_OnboardingViews)
#include "tst_OnboardingViews.moc"
