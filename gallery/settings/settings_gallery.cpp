// Renders every page of the settings window, dark and light, to PNG files:
//   quorvane_settings_gallery <folder>
// The History page reads a real store in a temporary folder filled with sample clips.

#include "TemporaryClipStore.h"

#include "shortcut/ShortcutRecorder.h"
#include "design/TealToggle.h"
#include "settings/GeneralPage.h"
#include "settings/HistoryPage.h"
#include "settings/PermissionsPage.h"
#include "settings/PrivacyPage.h"
#include "settings/RuleTestBench.h"
#include "settings/SettingsRootView.h"
#include "settings/SettingsWindowController.h"
#include "shortcut/PanelShortcut.h"
#include "preferences/SettingsStore.h"
#include "display/SourceAppLookup.h"
#include "design/Theme.h"
#include "update/UpdateController.h"
#include "storage/ClipRepository.h"
#include "store/ClipStore.h"
#include "storage/ExcludedAppRepository.h"
#include "storage/GuardLogRepository.h"

#include "FakeAccessibilityTrust.h"
#include "FakeApplicationCatalog.h"
#include "FakeDeviceOwnerAuthentication.h"
#include "FakeGlobalShortcut.h"
#include "FakeLoginItem.h"
#include "FakePasteboardWriter.h"
#include "linux/DesktopApplicationCatalog.h"
#include "linux/SystemClock.h"
#include "lock/AppLock.h"
#include "lock/PasswordDialog.h"

#include "storage/database/Connection.h"

#include <QApplication>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

namespace {

void addSamples(ClipDatabase &database)
{
    const ClipRepository repository(database);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList sources = {QStringLiteral("org.mozilla.firefox"), QStringLiteral("org.gnome.Terminal"),
                                 QStringLiteral("code"), QStringLiteral("org.gnome.TextEditor")};
    for (int i = 0; i < 1482; ++i) {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = QStringLiteral("sample clip %1").arg(i);
        clip.sourceBundle = sources[i % (i % 7 == 0 ? 2 : 4)];
        repository.insert(clip, now.addSecs(-i * 60), false);
    }
    // Guard events today and earlier; the excluded apps, some installed.
    QList<GuardLogEntry> events;
    const QStringList rules = {QStringLiteral("jwt"), QStringLiteral("aws-access-key-id"), QStringLiteral("jwt"),
                               QStringLiteral("anthropic-api-key"), QStringLiteral("high-entropy-token"),
                               QStringLiteral("excluded-app"), QStringLiteral("otp")};
    for (int i = 0; i < 47; ++i)
        events.append({now.addSecs(-i * 4000), rules[i % rules.size()], std::nullopt});
    GuardLogRepository(database).record(events);
    ExcludedAppRepository(database).resetToDefaults(
        {QStringLiteral("com.1password.1password"), QStringLiteral("com.bitwarden.desktop"),
         QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("org.gnome.seahorse.Application"),
         QStringLiteral("com.apple.keychainaccess")});
    writeImageFile(database, QStringLiteral("a.bin"), 38'400'000);
    writeImageFile(database, QStringLiteral("b.bin"), 9'120'000);
}

// Lets queued work (the figures read on a worker) arrive.
void settle(int milliseconds = 300)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget *widget, const QString &path)
{
    const bool ok = widget->grab().save(path);
    if (!ok)
        qWarning("cannot write %s", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Source applications named as the program names them.
    SourceAppLookup::setSharedCatalog(std::make_unique<DesktopApplicationCatalog>());
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);

    QTemporaryDir folder;
    TemporaryClipStore clips;
    addSamples(clips.database());
    SettingsStore store(std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.conf")), QSettings::IniFormat));
    store.set(SettingsKey::retention, rawValue(RetentionChoice::day30));
    UpdateController updater;
    FakeLoginItem loginItem;
    loginItem.current = LoginItem::Status::enabled;

    FakeGlobalShortcut globalShortcut;
    PanelShortcut panelShortcut(globalShortcut, store.togglePanelShortcut());

    ClipStore clipStore(clips.database());
    FakeAccessibilityTrust trust;
    trust.trusted = false;
    trust.missing = AccessibilityTrust::Obstacle::waylandSession;
    auto applications = std::make_shared<FakeApplicationCatalog>();
    applications->entries.insert(QStringLiteral("org.keepassxc.KeePassXC"),
                                {std::nullopt, QStringLiteral("KeePassXC"), QStringLiteral("dialog-password")});
    applications->entries.insert(QStringLiteral("org.gnome.seahorse.Application"),
                                {std::nullopt, QStringLiteral("Passwords and Keys"), QStringLiteral("seahorse")});
    FakePasteboardWriter pasteboard;
    SystemClock clock;
    FakeDeviceOwnerAuthentication authentication;
    AppLock lock(clock, authentication);

    SettingsContext context;
    context.store = &store;
    context.clipStore = &clipStore;
    context.accessibility = &trust;
    context.applications = applications;
    context.pasteboard = &pasteboard;
    context.lock = &lock;
    context.clock = &clock;
    context.updater = &updater;
    context.loginItem = &loginItem;
    context.panelShortcut = &panelShortcut;
    context.replayOnboarding = [] {};

    SettingsWindowController controller(context);
    bool ok = true;
    for (Appearance appearance : {Appearance::dark, Appearance::light}) {
        Theme::shared().setForcedAppearance(appearance);
        const QString suffix = appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (SettingsPage page : SettingsPages::all()) {
            controller.show(page);
            settle();
            QWidget *window = controller.window();
            // The whole page, as if the window were tall enough for it.
            auto *root = window->findChild<SettingsRootView *>();
            const int content = root->detail()->widget()->sizeHint().height();
            window->setMaximumHeight(std::max(1200, content));
            window->resize(SettingsWindowController::windowWidth, std::max(window->height(), content));
            settle(50);
            ok &= save(window, QStringLiteral("%1/settings-%2-%3.png").arg(out, SettingsPages::rawValue(page), suffix));
            window->setMaximumHeight(SettingsWindowController::maximumHeight);
        }

        // States worth seeing: a failed login-item change, a confirmation.
        controller.show(SettingsPage::general);
        settle(50);
        loginItem.failWith = QStringLiteral("Cannot write ~/.config/autostart: Read-only file system");
        auto *general = controller.window()->findChild<GeneralPage *>();
        general->launchAtLoginToggle()->click();
        loginItem.failWith.reset();
        settle(50);
        ok &= save(controller.window(), QStringLiteral("%1/settings-general-error-%2.png").arg(out, suffix));

        // The recorder while recording, and after a combination another program holds.
        auto *recorder = general->shortcutRecorder();
        recorder->startRecording();
        settle(50);
        ok &= save(controller.window(), QStringLiteral("%1/settings-general-recording-%2.png").arg(out, suffix));
        globalShortcut.takenByOthers = {QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T)};
        QKeyEvent taken(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("t"));
        QApplication::sendEvent(recorder, &taken);
        recorder->stopRecording();
        settle(50);
        ok &= save(controller.window(), QStringLiteral("%1/settings-general-taken-%2.png").arg(out, suffix));

        controller.show(SettingsPage::history);
        settle();
        auto *history = controller.window()->findChild<HistoryPage *>();
        history->requestClear({HistoryPage::PendingClear::Kind::app, QStringLiteral("org.gnome.Terminal")});
        settle(100);
        if (history->confirmation())
            ok &= save(history->confirmation(), QStringLiteral("%1/settings-history-confirm-%2.png").arg(out, suffix));
        history->confirmation()->reject();
        settle(50);
        // Qt's own windows in the same appearance: the "Clear from app…" menu, a
        // tooltip and the password dialog.
        QMenu *apps = history->appMenu();
        apps->popup(apps->parentWidget()->mapToGlobal(QPoint(0, apps->parentWidget()->height())));
        settle(100);
        ok &= save(apps, QStringLiteral("%1/settings-history-apps-menu-%2.png").arg(out, suffix));
        apps->close();
        QWidget *tipped = apps->parentWidget();
        QToolTip::showText(tipped->mapToGlobal(tipped->rect().center()), QStringLiteral("Wrap lines (Alt+Z)"), tipped);
        settle(100);
        for (QWidget *tip : QApplication::topLevelWidgets()) {
            if (tip->inherits("QTipLabel") && tip->isVisible())
                ok &= save(tip, QStringLiteral("%1/settings-tooltip-%2.png").arg(out, suffix));
        }
        QToolTip::hideText();
        {
            PasswordDialog password(QStringLiteral("Quorvane wants to show the clipboard history."));
            password.show();
            settle(100);
            ok &= save(&password, QStringLiteral("%1/settings-password-dialog-%2.png").arg(out, suffix));
        }

        // The guard page with its lock on, a caught secret on the bench, a failed change.
        const auto savePrivacy = [&](const QString &state) {
            QWidget *window = controller.window();
            auto *root = window->findChild<SettingsRootView *>();
            window->setMaximumHeight(2000);
            // Room for the wrapped notes, which the size hint does not count.
            window->resize(SettingsWindowController::windowWidth, root->detail()->widget()->sizeHint().height() + 60);
            settle(50);
            ok &= save(window, QStringLiteral("%1/settings-privacy-%2-%3.png").arg(out, state, suffix));
            window->setMaximumHeight(SettingsWindowController::maximumHeight);
        };
        store.set(SettingsKey::touchIDLockEnabled, true);
        store.setCategoryActions({{SecretCategory::jwt, GuardAction::allow}, {SecretCategory::cloudKey, GuardAction::drop}});
        controller.show(SettingsPage::privacy);
        settle();
        auto *privacy = controller.window()->findChild<PrivacyPage *>();
        privacy->bench()->field()->setText(
            QStringLiteral("token=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dBjftJeZ4CVPmB92K27uhbUJU1p1r_wW1gFWFOEjXk "
                           "and AKIAIOSFODNN7EXAMPLE in the same paste, then some words after it to wrap the preview "
                           "onto its second line"));
        settle();
        savePrivacy(QStringLiteral("bench"));
        authentication.available = false;
        privacy->lockToggle()->click();
        store.setCategoryActions({});
        privacy->bench()->field()->clear();
        clips.database().pool().writeWithoutTransaction([](Connection &db) {
            db.execute(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON excluded_app "
                                      "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
        });
        privacy->addExcludedApp(QStringLiteral("org.example.Mail"));
        settle();
        savePrivacy(QStringLiteral("failures"));
        clips.database().pool().writeWithoutTransaction(
            [](Connection &db) { db.execute(QStringLiteral("DROP TRIGGER refuse")); });
        authentication.available = true;
        store.set(SettingsKey::touchIDLockEnabled, false);

        // The diagnostics just copied, and the Accessibility fix-it.
        controller.show(SettingsPage::permissions);
        settle();
        auto *permissions = controller.window()->findChild<PermissionsPage *>();
        permissions->actionButton(PermissionsPage::Row::accessibility)->click();
        permissions->copyDiagnostics();
        settle(50);
        ok &= save(controller.window(), QStringLiteral("%1/settings-permissions-copied-%2.png").arg(out, suffix));
    }
    return ok ? 0 : 1;
}
