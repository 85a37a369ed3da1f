// Renders every step of the first-run walkthrough, the demonstration's phases and the
// skip question, dark and light, to PNG files:
//   quorvane_onboarding_gallery <folder>
// The walkthrough runs over an in-memory clipboard and a clock that stands still.

#include "FakeAccessibilityTrust.h"
#include "FakeClipboard.h"
#include "FakeClock.h"
#include "FakeGlobalShortcut.h"
#include "FakeLoginItem.h"

#include "design/TealToggle.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/ShortcutStep.h"
#include "shortcut/PanelShortcut.h"
#include "preferences/SettingsStore.h"
#include "design/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>

using namespace std::chrono_literals;
using Step = OnboardingModel::Step;

namespace {

// Spins the event loop for at least the given time instead of sleeping, so that queued signals,
// timers and repaints are handled before a grab. It measures real time; the walkthrough's own
// clock does not move here.
void settle(int milliseconds = 200)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The walkthrough reads the clipboard on a thread of its own: the answer to a look
// lands queued, so wait for the demo to see the copied key before moving the clock on.
void untilRunning(const OnboardingModel &model)
{
    QElapsedTimer timer;
    timer.start();
    // The wait ends after 20 s of real time even if the phase never comes. The caller is not told
    // and goes on, so the picture then shows whatever phase the demo is in.
    while (model.demoPhase().kind != OnboardingModel::DemoPhase::Case::running && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(const QPixmap &pixmap, const QString &path)
{
    const bool ok = pixmap.save(path);
    // A failed write is reported and returned, but does not stop the run: the remaining pictures
    // are still made.
    if (!ok)
        qWarning("cannot write %s", qPrintable(path));
    return ok;
}

// The fakes one walkthrough runs on, made anew for each picture so that no clipboard text, setting
// or clock time carries over. Member order matters: the settings file needs the folder, and the
// panel shortcut is built from the global shortcut and the store, so these must be declared before
// it.
struct Walkthrough
{
    FakeClock clock;
    FakeClipboard clipboard;
    FakeAccessibilityTrust trust;
    FakeLoginItem loginItem;
    FakeGlobalShortcut globalShortcut;
    QTemporaryDir folder;
    SettingsStore store{std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.conf")),
                                                    QSettings::IniFormat)};
    PanelShortcut panelShortcut{globalShortcut, store.togglePanelShortcut()};
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);
    bool ok = true;

    struct Shot
    {
        QString name;
        Step step;
        // Runs once the view is shown and has settled; left empty for a step that is drawn as it
        // opens.
        std::function<void(Walkthrough &, OnboardingModel &)> prepare;
    };
    const QList<Shot> shots = {
        {QStringLiteral("1-welcome"), Step::welcome, {}},
        {QStringLiteral("2-clipboard"), Step::clipboard, {}},
        {QStringLiteral("3-accessibility"), Step::accessibility, {}},
        {QStringLiteral("3-accessibility-wayland"), Step::accessibility,
         [](Walkthrough &w, OnboardingModel &model) {
             // The fake changes before the clock moves, so whatever falls due in that second
             // already meets the missing trust.
             w.trust.trusted = false;
             w.trust.missing = AccessibilityTrust::Obstacle::waylandSession;
             w.clock.advance(1s);
             Q_UNUSED(model);
         }},
        {QStringLiteral("4-demo-waiting"), Step::demo, {}},
        {QStringLiteral("4-demo-fallback"), Step::demo,
         [](Walkthrough &w, OnboardingModel &) {
             w.clipboard.copyText(QStringLiteral("something else"));
             w.clock.advance(400ms);
         }},
        {QStringLiteral("4-demo-running"), Step::demo,
         [](Walkthrough &w, OnboardingModel &model) {
             model.copyDemoKey();
             w.clock.advance(400ms);
             untilRunning(model);
             // Counted from a demo already seen running: 400 ms lets the look at the clipboard
             // happen, then 3 s pass within the run. The next shot starts the same way but lets 10
             // s pass, to reach the end.
             w.clock.advance(3000ms);
         }},
        {QStringLiteral("4-demo-destroyed"), Step::demo,
         [](Walkthrough &w, OnboardingModel &model) {
             model.copyDemoKey();
             w.clock.advance(400ms);
             untilRunning(model);
             w.clock.advance(10s);
         }},
        {QStringLiteral("5-shortcut"), Step::shortcut, {}},
        {QStringLiteral("5-shortcut-tried"), Step::shortcut,
         [](Walkthrough &w, OnboardingModel &model) {
             model.setShortcutFired(true);
             // Set before the toggle is clicked further down, so that the click's request is the
             // one that fails.
             w.loginItem.failWith = QStringLiteral("Cannot write ~/.config/autostart: Read-only file system");
         }},
    };

    // Ten shots and the skip question for each appearance, 22 files in all.
    for (Appearance appearance : {Appearance::dark, Appearance::light}) {
        Theme::shared().setForcedAppearance(appearance);
        const QString suffix = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const Shot &shot : shots) {
            // Declared in the order walkthrough, model, view, because each is built on the ones
            // before it; destruction runs the other way, so the view goes first.
            Walkthrough w;
            w.loginItem.current = LoginItem::Status::enabled;
            OnboardingModel model(shot.step, {w.clipboard.access, w.clipboard, w.trust, w.clock});
            OnboardingView view(model, {&w.panelShortcut, &w.loginItem});
            view.show();
            settle(50);
            if (shot.prepare)
                shot.prepare(w, model);
            // Done here and not in the shot's preparation, which is given no view. The name must
            // match the list above, and the view must hold a ShortcutStep by now, as the result of
            // findChild is used unchecked. The login item starts enabled, so the click asks to
            // turn it off.
            if (shot.name == u"5-shortcut-tried")
                view.findChild<ShortcutStep *>()->launchAtLoginToggle()->click();
            settle();
            // With &= the save runs even after an earlier failure. The first file is
            // onboarding-1-welcome-dark.png.
            ok &= save(view.grab(), QStringLiteral("%1/onboarding-%2-%3.png").arg(out, shot.name, suffix));
        }

        // The skip question over the window, as the user sees it.
        Walkthrough w;
        OnboardingModel model(Step::demo, {w.clipboard.access, w.clipboard, w.trust, w.clock});
        OnboardingView view(model, {&w.panelShortcut, &w.loginItem});
        view.show();
        settle(50);
        model.setAskingToSkip(true);
        settle();
        QPixmap composed = view.grab();
        // The dialog is grabbed separately and painted over the dimmed view, centred across and 60
        // down: a view 800 wide and a dialog 400 wide put it at x = 200. Without a dialog the
        // plain view is saved.
        if (QMessageBox *question = view.skipQuestion()) {
            QPainter painter(&composed);
            painter.fillRect(composed.rect(), QColor(0, 0, 0, 90));
            const QPixmap dialog = question->grab();
            painter.drawPixmap((composed.width() - dialog.width()) / 2, 60, dialog);
        }
        ok &= save(composed, QStringLiteral("%1/onboarding-skip-question-%2.png").arg(out, suffix));
    }
    return ok ? 0 : 1;
}
