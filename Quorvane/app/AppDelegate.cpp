#include "app/AppDelegate.h"

#include "app/AppLogging.h"
#include "app/HistoryFailureAlert.h"
#include "app/QuitSignals.h"
#include "app/QuitWatchdog.h"
#include "capture/ClipCaptureService.h"
#include "guard/GuardSettings.h"
#include "migration/LegacyMigration.h"
#include "onboarding/OnboardingCoordinator.h"
#include "onboarding/OnboardingWindowController.h"
#include "panel/CaptureStatus.h"
#include "panel/PanelController.h"
#include "panel/PanelViewModel.h"
#include "paste/PasteCoordinator.h"
#include "paste/PasteService.h"
#include "platform/ClockTimer.h"
#include "linux/DBusNotices.h"
#include "linux/DBusSessionLockEvents.h"
#include "linux/SecretServiceKeychain.h"
#include "linux/LogindWakeEvents.h"
#include "linux/PamAuthenticator.h"
#include "linux/PasswordManagerDesktopIds.h"
#include "linux/SystemClock.h"
#include "linux/X11ClipboardMonitoring.h"
#include "linux/SystemMigrationDefaults.h"
#include "linux/SystemMigrationKeychain.h"
#include "linux/SystemPasteboardAccess.h"
#include "linux/DesktopApplicationCatalog.h"
#include "linux/SystemPasteboardWriter.h"
#include "linux/X11AccessibilityTrust.h"
#include "linux/X11EventPump.h"
#include "linux/X11FrontmostApplication.h"
#include "linux/X11GlobalShortcut.h"
#include "linux/X11Keystrokes.h"
#include "linux/X11ReadingConnection.h"
#include "linux/X11TargetWindows.h"
#include "linux/X11WindowCompositing.h"
#include "linux/PortalColorScheme.h"
#include "linux/XdgAutostartLoginItem.h"
#include "settings/SettingsWindowController.h"
#include "lock/AppLock.h"
#include "preferences/ImageLimitChoice.h"
#include "shortcut/PanelShortcut.h"
#include "lock/PasswordDeviceOwnerAuthentication.h"
#include "preferences/RetentionChoice.h"
#include "settings/SettingsContext.h"
#include "preferences/SettingsStore.h"
#include "display/SourceAppLookup.h"
#include "design/Theme.h"
#include "update/UpdateController.h"
#include "statusmenu/StatusMenuController.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "store/ClipStore.h"
#include "storage/KeyProviderError.h"
#include "storage/KeychainKeyProvider.h"
#include "records/DatabaseError.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QThread>

#include <malloc.h>
#include <exception>

#include <sqlite3.h>

namespace {
constexpr std::chrono::milliseconds pollInterval{500};
constexpr std::chrono::milliseconds maintenanceInterval{5000};
constexpr std::chrono::milliseconds pasteKeyDelay{30};
// After the last large copy, for the lists that held it to be let go.
constexpr std::chrono::milliseconds memoryReturnDelay{2000};

// The description of the exception in flight; the store's errors are not std::exceptions.
QString currentFailure()
{
    try {
        throw;
    } catch (const DatabaseError &error) {
        return error.userDescription();
    } catch (const KeyProviderError &error) {
        return error.description();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void tell(const QString &line)
{
    qCInfo(quorvaneAppLog, "%s", qPrintable(line));
}

// On the thread that watches the store's opening, while the main thread waits for the
// keyring: the log and the desktop learn of it, no window can show yet.
void tellWaitingForKeyring()
{
    const QString summary = AppDelegate::tr("Quorvane is waiting for the keyring");
    const QString body = AppDelegate::tr(
        "The keyring (Secret Service) has not answered yet. If it asks for a password, unlock it. If it does not "
        "answer at all, restart gnome-keyring or your Secret Service provider, or log out and in again. "
        "Quorvane keeps waiting and starts once it answers.");
    qCWarning(quorvaneAppLog, "waiting for the keyring: %s", qPrintable(body));
    DBusNotices::post(QDBusConnection::sessionBus(), summary, body);
}
}

AppDelegate::AppDelegate(const QuitSignals &quitSignals, QObject *parent)
    : QObject(parent)
    , m_quitSignals(quitSignals)
    , m_clock(std::make_unique<SystemClock>())
    , m_keychain(std::make_shared<SecretServiceKeychain>())
{
    // The names and icons of the applications clips come from, for every view.
    SourceAppLookup::setSharedCatalog(std::make_unique<DesktopApplicationCatalog>(m_desktopEntries));
}

AppDelegate::~AppDelegate()
{
    terminate();
}

std::optional<qint64> AppDelegate::imageLimitBytes(ImageLimitChoice choice)
{
    switch (choice) {
    case ImageLimitChoice::mb500: return 524'288'000;
    case ImageLimitChoice::gb1: return 1'073'741'824;
    case ImageLimitChoice::gb5: return 5'368'709'120;
    case ImageLimitChoice::unlimited: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::chrono::seconds> AppDelegate::retentionPeriod(RetentionChoice choice)
{
    switch (choice) {
    case RetentionChoice::day1: return std::chrono::seconds(86'400);
    case RetentionChoice::day7: return std::chrono::seconds(604'800);
    case RetentionChoice::day30: return std::chrono::seconds(2'592'000);
    case RetentionChoice::year1: return std::chrono::seconds(31'536'000);
    case RetentionChoice::forever: return std::nullopt;
    }
    return std::nullopt;
}

bool AppDelegate::launch()
{
    bool launched = false;
    // A quit signal at any moment of the start ends it as it ends the running program:
    // the keyring's calls give way at once, and a step that cannot be interrupted is
    // given up with the process at the quit's bound.
    m_quitSignals.whileWatching([&] { launched = launchSteps(); },
                                [this] {
                                    m_keychain->cancel();
                                    m_startQuitWatchdog = std::make_unique<QuitWatchdog>(
                                        quitLimit - std::chrono::milliseconds(300), m_exitCode);
                                });
    return launched;
}

bool AppDelegate::launchSteps()
{
    // First, so that the alerts of a store that cannot open are drawn as the desktop asks.
    followColorScheme();
    if (!openStore())
        return false;
    openDisplayConnections();
    loadSettings();
    createLock();
    createUpdater();
    createCapture();
    const bool walkthroughDue = startCaptureUnlessWalkthroughIsDue();
    followSettings();
    applyLimitsOnce();
    startRetentionTask();
    createGlobalShortcut();
    createSettingsWindow();
    createPasteMachinery();
    createPanelModel();
    followCompositing();
    createPanel();
    createStatusMenu();
    routeNoticesToStatusItem();
    createWalkthrough();
    connectGlobalShortcut();
    if (walkthroughDue)
        showOnboarding();

    tell(m_captureRunning ? QStringLiteral("capture running (history in %1)").arg(historyFileName())
                          : QStringLiteral("capture waits for the first-run walkthrough"));
    return true;
}

bool AppDelegate::openStore()
{
    // After the former-name migration.
    std::optional<QString> failure;
    try {
        // The key lookup may wait on the keyring's unlock prompt for as long as nobody
        // answers it; a quit signal meanwhile ends the wait and the launch.
        m_quitSignals.whileWatching([this] { m_database = openDatabase(); },
                                    [keychain = m_keychain] { keychain->cancel(); }, keyringPatience,
                                    [] { tellWaitingForKeyring(); });
    } catch (...) {
        failure = currentFailure();
    }
    // A failure that the quit signal caused is none to show; nothing else is built.
    if (m_quitSignals.isPending()) {
        tell(QStringLiteral("quit while the history was being opened"));
        return false;
    }
    if (failure) {
        presentDatabaseFailure(*failure);
        return false;
    }
    // Told on whichever thread met the damage; acted on here.
    m_database->pool().setOnDamage([this](const DatabaseError &error) {
        QMetaObject::invokeMethod(this, [this, description = error.description()] { historyDamaged(description); },
                                  Qt::QueuedConnection);
    });
    m_store = std::make_unique<ClipStore>(*m_database);
    return true;
}

void AppDelegate::historyDamaged(const QString &description)
{
    if (m_historyDamaged || m_terminated)
        return;
    m_historyDamaged = true;
    if (m_capture)
        m_capture->stop();
    tell(QStringLiteral("the history is damaged; nothing more is recorded and the file is left as it is: %1")
             .arg(inUserWords(description)));
    m_damageAlert = std::make_unique<QMessageBox>(QMessageBox::Critical, tr("Quorvane"),
                                                  tr("Quorvane’s history is damaged"), QMessageBox::Ok);
    m_damageAlert->setInformativeText(
        tr("Part of the history file could not be read back as it was written, so Quorvane has stopped recording: "
           "nothing you copy from now on is kept. The file is left as it is.\n\nQuit Quorvane, move the file "
           "%1 somewhere else (keep it if you may want it examined), then start Quorvane again to begin a new "
           "history.")
            .arg(historyFileName()));
    m_damageAlert->setWindowModality(Qt::NonModal);
    m_damageAlert->show();
}

void AppDelegate::openDisplayConnections()
{
    m_displayEvents = std::make_shared<X11EventPump>();
    m_readingDisplay = std::make_shared<X11ReadingConnection>();
}

void AppDelegate::loadSettings()
{
    // Read after the migration copied the former product's.
    m_settingsStore = std::make_unique<SettingsStore>();
    applyAppearance();
    connect(m_settingsStore.get(), &SettingsStore::assigned, this, [this](SettingsKey key) {
        if (key == SettingsKey::appearance)
            applyAppearance();
    });
}

void AppDelegate::applyAppearance()
{
    // Windows that set no appearance of their own follow at once.
    switch (m_settingsStore->appearance()) {
    case AppearanceChoice::automatic:
        Theme::shared().setForcedAppearance(std::nullopt);
        break;
    case AppearanceChoice::light:
        Theme::shared().setForcedAppearance(Appearance::light);
        break;
    case AppearanceChoice::dark:
        Theme::shared().setForcedAppearance(Appearance::dark);
        break;
    }
}

void AppDelegate::createLock()
{
    // Configured now and on every change of its settings.
    m_authentication = std::make_unique<PasswordDeviceOwnerAuthentication>(std::make_unique<PamAuthenticator>());
    m_lockEvents = std::make_unique<DBusSessionLockEvents>();
    m_lock = std::make_unique<AppLock>(*m_clock, *m_authentication, m_lockEvents.get());
    m_lock->follow(*m_settingsStore);
}

void AppDelegate::createUpdater()
{
    m_updater = std::make_unique<UpdateController>();
}

void AppDelegate::createCapture()
{
    GuardSettings guard = GuardSettings::defaults();
    // A new profile excludes the password managers by their Linux ids; the table of a
    // profile that exists is kept as it is.
    guard.excludedBundleIDs = PasswordManagerDesktopIds::defaults();
    guard.categoryActions = m_settingsStore->guardActions();
    m_pasteboardAccess = std::make_shared<SystemPasteboardAccess>(QGuiApplication::clipboard(),
                                                                  SystemPasteboardAccess::ReadLimits{}, m_readingDisplay);
    // Asked on the reading thread, beside the clipboard reads.
    m_frontmost = std::make_unique<X11FrontmostApplication>(m_readingDisplay, m_desktopEntries);
    m_capture = std::make_unique<ClipCaptureService>(
        *m_store, guard, m_pasteboardAccess, pollInterval, maintenanceInterval,
        [this] { return frontmostBundleIdentifier(); }, *m_clock);
    m_capture->setDedupeEnabled(m_settingsStore->dedupeEnabled());
    m_capture->setImageLimitBytes(imageLimitBytes(m_settingsStore->imageLimit()));
    // glibc keeps freed heap for later use: a large copy passes through several
    // threads' arenas and would leave hundreds of megabytes resident for good. Blocks
    // the size of a large copy are mapped on their own, so freeing one unmaps it (left
    // to itself glibc raises that bound past a freed block, and a thread's arena never
    // gives back its top); shortly after the last large copy, the free pages between
    // the smaller blocks go back to the system as well.
    mallopt(M_MMAP_THRESHOLD, int(ClipCaptureService::largeClipBytes));
    m_memoryReturn = m_clock->createTimer(this);
    connect(m_memoryReturn, &ClockTimer::timeout, this, [] { malloc_trim(0); });
    connect(m_capture.get(), &ClipCaptureService::largeClipHandled, this,
            [this] { m_memoryReturn->start(memoryReturnDelay); });
    // Copies lost without a word are lost for good: the desktop says when storing stops
    // and when it works again (capture has logged both), the second in place of the first.
    m_storageNotices =
        std::make_unique<DBusNotices>(QDBusConnection::sessionBus(), DBusNotices::Stacking::replacesTheLast);
    connect(m_capture.get(), &ClipCaptureService::storingFailed, this,
            [this](bool diskFull, const QString &description) {
                m_storageNotices->show(tr("Quorvane is not keeping what you copy"),
                                       diskFull ? tr("The disk that holds the history is full, so new copies are lost. "
                                                     "Free some space; Quorvane says so once it keeps copies again.")
                                                : tr("Storing copies in the history failed (%1), so new copies are lost. "
                                                     "Quorvane says so once it keeps copies again.")
                                                      .arg(inUserWords(description)));
            });
    connect(m_capture.get(), &ClipCaptureService::storingWorksAgain, this, [this] {
        m_storageNotices->show(tr("Quorvane keeps what you copy again"),
                               tr("New copies are stored in the history again."));
    });
}

bool AppDelegate::startCaptureUnlessWalkthroughIsDue()
{
    // The walkthrough is due when nothing shows the user has used the program; while it
    // is due capture does not run at all.
    const bool completed = m_settingsStore->onboardingCompleted();
    std::optional<qint64> count;
    if (!completed) {
        try {
            count = ClipRepository(*m_database).count();
        } catch (...) {
            tell(QStringLiteral("cannot count the stored clips: %1").arg(currentFailure()));
        }
    }
    const bool walkthroughDue = OnboardingCoordinator::isDueAtLaunch(completed, count);
    if (!walkthroughDue) {
        if (!completed)
            m_settingsStore->set(SettingsKey::onboardingCompleted, true);
        m_capture->start();
        m_captureRunning = true;
    }
    return walkthroughDue;
}

void AppDelegate::followSettings()
{
    // Each assignment, also of the value a setting already has: choosing the retention
    // again prunes again. The guard actions reach capture from the Privacy page, with
    // the excluded applications it read.
    QPointer<ClipCaptureService> capture = m_capture.get();
    SettingsStore *settings = m_settingsStore.get();
    connect(settings, &SettingsStore::assigned, this, [this, capture, settings](SettingsKey key) {
        switch (key) {
        case SettingsKey::retention:
            applyRetention();
            break;
        case SettingsKey::dedupeEnabled:
            if (capture)
                capture->setDedupeEnabled(settings->dedupeEnabled());
            break;
        case SettingsKey::imageLimit:
            if (capture) {
                capture->setImageLimitBytes(imageLimitBytes(settings->imageLimit()));
                capture->enforceImageLimit();
            }
            break;
        default:
            break;
        }
    });
}

void AppDelegate::applyLimitsOnce()
{
    m_capture->enforceImageLimit();
    applyRetention();
}

void AppDelegate::createGlobalShortcut()
{
    // Registered at the end of the launch; the settings window's recorder edits it, so
    // it exists before the window.
    m_globalShortcut = std::make_unique<X11GlobalShortcut>(m_displayEvents);
    m_panelShortcut = std::make_unique<PanelShortcut>(*m_globalShortcut, m_settingsStore->togglePanelShortcut());
    connect(m_panelShortcut.get(), &PanelShortcut::combinationChanged, m_settingsStore.get(),
            &SettingsStore::setTogglePanelShortcut);
}

void AppDelegate::createSettingsWindow()
{
    // The window itself is built when first shown.
    QPointer<AppDelegate> self = this;
    m_loginItem = std::make_unique<XdgAutostartLoginItem>();
    m_pasteboardWriter = std::make_unique<SystemPasteboardWriter>(QGuiApplication::clipboard());
    m_trust = std::make_unique<X11AccessibilityTrust>(m_displayEvents);
    m_applications = std::make_shared<DesktopApplicationCatalog>(m_desktopEntries);
    SettingsContext context;
    context.store = m_settingsStore.get();
    context.capture = m_capture.get();
    context.lock = m_lock.get();
    context.updater = m_updater.get();
    context.replayOnboarding = [self] {
        if (self)
            self->showOnboarding();
    };
    context.loginItem = m_loginItem.get();
    context.panelShortcut = m_panelShortcut.get();
    context.clock = m_clock.get();
    context.clipStore = m_store.get();
    context.accessibility = m_trust.get();
    context.applications = m_applications;
    context.pasteboard = m_pasteboardWriter.get();
    m_settingsWindow = std::make_unique<SettingsWindowController>(context);
}

void AppDelegate::createPasteMachinery()
{
    m_targetWindows = std::make_unique<X11TargetWindows>(m_displayEvents, m_desktopEntries);
    m_keystrokes = std::make_unique<X11Keystrokes>(m_displayEvents);
    m_notices = std::make_unique<DBusNotices>();
    m_pasteService = std::make_unique<PasteService>(
        PasteService::Platform{*m_pasteboardWriter, *m_trust, *m_targetWindows, *m_keystrokes, *m_clock},
        pasteKeyDelay, PasteService::storeImageLoader(
            [store = m_store.get()](const QString &path) { return store->unsealImage(path); }));
    m_coordinator = std::make_unique<PasteCoordinator>(*m_pasteService, *m_store,
                                                       *m_targetWindows, *m_notices, *m_clock);
}

void AppDelegate::createPanelModel()
{
    // It observes the history from now on.
    // The preview-wrap choice lives beside the settings; the delegate's child outlives the model.
    auto *defaults = new QSettings(QStringLiteral("Quorvane"), QStringLiteral("Quorvane"), this);
    defaults->setFallbacksEnabled(false);
    m_model = std::make_unique<PanelViewModel>(*m_store, *m_coordinator, *m_clock, *m_authentication,
                                               m_settingsStore.get(), defaults);
    QPointer<ClipCaptureService> captureService = m_capture.get();
    m_model->statusProvider = [captureService] {
        if (!captureService)
            return CaptureStatus::active();
        return CaptureStatus::of(captureService->isRunning(), captureService->isPaused(), captureService->pausedUntil());
    };
    m_model->monitorCanSeeChanges = [] { return X11ClipboardMonitoring::canSeeChanges(); };
    m_wakeEvents = std::make_unique<LogindWakeEvents>();
    m_model->setWakeEvents(m_wakeEvents.get());
    m_model->setLock(m_lock.get());
    m_model->startObserving();
}

void AppDelegate::followCompositing()
{
    // The floating cards are drawn square, without a shadow, while no compositing
    // manager runs.
    m_compositing = std::make_unique<X11WindowCompositing>(m_displayEvents);
    Theme::shared().setWindowsComposited(m_compositing->isActive());
    m_compositing->onChange = [](bool active) { Theme::shared().setWindowsComposited(active); };
}

void AppDelegate::followColorScheme()
{
    // Until the desktop answers (and where it states nothing) the palette decides.
    m_colorScheme = std::make_unique<PortalColorScheme>(QDBusConnection::sessionBus());
    m_colorScheme->onChange = [](DesktopColorScheme::Preference preference) {
        switch (preference) {
        case DesktopColorScheme::Preference::dark: Theme::shared().setDesktopAppearance(Appearance::dark); break;
        case DesktopColorScheme::Preference::light: Theme::shared().setDesktopAppearance(Appearance::light); break;
        case DesktopColorScheme::Preference::none: Theme::shared().setDesktopAppearance(std::nullopt); break;
        }
    };
}

void AppDelegate::createPanel()
{
    // Built hidden.
    m_panelController = std::make_unique<PanelController>(
        *m_model, *m_clock, [settings = QPointer<SettingsStore>(m_settingsStore.get())] {
            return settings ? settings->panelPosition() : PanelPositionChoice::followCursor;
        });
    m_panelController->anotherApplicationActive = [windows = m_targetWindows.get()] {
        return windows->frontmostTarget().has_value();
    };
    m_panelController->isActiveWindow = [windows = m_targetWindows.get()](quint64 window) {
        return windows->isFrontmost(PasteTarget{window, {}});
    };
    m_panelController->activate = [windows = m_targetWindows.get()](quint64 window) {
        windows->activate(PasteTarget{window, {}});
    };
    connect(m_coordinator.get(), &PasteCoordinator::activeWindowChanged, m_panelController.get(),
            &PanelController::activeWindowChanged);
    QPointer<ClipCaptureService> captureService = m_capture.get();
    m_model->onResumeCapture = [captureService] {
        if (captureService)
            captureService->resume();
    };
}

void AppDelegate::createStatusMenu()
{
    // The tray icon and its menus.
    QPointer<AppDelegate> self = this;
    QPointer<AppLock> lock = m_lock.get();
    QPointer<SettingsWindowController> settingsWindow = m_settingsWindow.get();
    StatusMenuController::Dependencies menu{*m_store, *m_capture, *m_coordinator, *m_loginItem, *m_notices, *m_clock,
                                            [self] {
                                                if (self)
                                                    self->showPanel();
                                            },
                                            [settingsWindow] {
                                                if (settingsWindow)
                                                    settingsWindow->show();
                                            },
                                            [model = QPointer<PanelViewModel>(m_model.get())] {
                                                if (model)
                                                    model->refreshCaptureStatus();
                                            },
                                            [lock] { return lock && lock->wouldRequireUnlock(); },
                                            {}};
    if (m_updater->isConfigured())
        menu.checkForUpdates = [updater = QPointer<UpdateController>(m_updater.get())] {
            if (updater)
                updater->checkForUpdates();
        };
    menu.panelShortcut = [shortcut = QPointer<PanelShortcut>(m_panelShortcut.get())] {
        return shortcut ? shortcut->combination() : std::nullopt;
    };
    menu.panelShortcutProblem = [shortcut = QPointer<PanelShortcut>(m_panelShortcut.get())] {
        return shortcut ? shortcut->problem() : QString();
    };
    m_statusMenu = std::make_unique<StatusMenuController>(std::move(menu));
    m_statusMenu->installTrayIcon();
}

void AppDelegate::routeNoticesToStatusItem()
{
    QPointer<StatusMenuController> statusMenu = m_statusMenu.get();
    m_coordinator->onNotice = [statusMenu](const QString &text) {
        if (statusMenu)
            statusMenu->showNotice(text);
    };
}

void AppDelegate::createWalkthrough()
{
    // The walkthrough starts capture itself when it ends (once), or resumes it after a
    // replay. Its reads run on a thread of their own and may outlive a showing; the
    // reader goes with the last of them, on its own thread.
    m_onboardingAccess = std::shared_ptr<SystemPasteboardAccess>(
        new SystemPasteboardAccess(QGuiApplication::clipboard(),
                                   SystemPasteboardAccess::ReadLimits{std::chrono::milliseconds(200),
                                                                      std::chrono::milliseconds(1000), 1 << 20},
                                   m_readingDisplay),
        [](SystemPasteboardAccess *access) {
            if (QThread::currentThread() == access->thread())
                delete access;
            else
                access->deleteLater();
        });
    m_onboarding = std::make_unique<OnboardingCoordinator>(OnboardingCoordinator::Services{
        {m_onboardingAccess, *m_pasteboardWriter, *m_trust, *m_clock},
        *m_settingsStore,
        m_capture.get(),
        {m_panelShortcut.get(), m_loginItem.get()}});
    connect(m_onboarding.get(), &OnboardingCoordinator::finished, this, [this] {
        m_captureRunning = m_capture && m_capture->isRunning();
        if (m_model)
            m_model->refreshCaptureStatus();
        if (m_captureRunning)
            tell(QStringLiteral("capture running (history in %1)").arg(historyFileName()));
    });
}

void AppDelegate::connectGlobalShortcut()
{
    // The shortcut acts once the event loop runs, never inside the key handler.
    connect(m_panelShortcut.get(), &PanelShortcut::activated, this, &AppDelegate::handleToggleShortcut,
            Qt::QueuedConnection);
    // The keys typed right after the shortcut belong to the panel it opened, however long
    // it takes to show; they go on when the window manager will not give it the keyboard.
    connect(m_panelController.get(), &PanelController::focused, m_panelShortcut.get(),
            &PanelShortcut::releaseHeldKeys);
    connect(m_panelController.get(), &PanelController::focusMissed, m_panelShortcut.get(),
            &PanelShortcut::releaseHeldKeys);
    if (!m_panelShortcut->problem().isEmpty()) {
        tell(QStringLiteral("the global shortcut does not work: %1").arg(m_panelShortcut->problem()));
        // Few read standard error: the desktop says it too, with or without a tray.
        m_notices->show(tr("The panel shortcut is unavailable"),
                        tr("%1 Choose another one in Settings › General; until then the tray icon opens the panel.")
                            .arg(m_panelShortcut->problem()));
    }
}

void AppDelegate::reachHistoryThrough(std::function<QString(const QString &)> reach)
{
    m_reachHistory = std::move(reach);
}

QString AppDelegate::historyFileName() const
{
    // The path it was opened by may lead through the held folder, which names no place.
    const QString now = QFileInfo(m_database->path()).canonicalFilePath();
    return QDir::toNativeSeparators(now.isEmpty() ? m_database->path() : now);
}

QString AppDelegate::inUserWords(QString text) const
{
    if (!m_reachedFolder.isEmpty()) {
        const QString now = QFileInfo(m_reachedFolder).canonicalFilePath();
        text.replace(m_reachedFolder, now.isEmpty() ? m_historyFolder : now);
    }
    return text;
}

std::unique_ptr<ClipDatabase> AppDelegate::openDatabase()
{
    const QString support = LegacyMigration::defaultSupportDirectory();
    if (!QDir().mkpath(support))
        throw std::runtime_error("cannot create the data folder " + support.toStdString());
    // The start's one keyring, so a quit signal cuts the migration's calls short too.
    const LegacyMigration migration(support, std::make_shared<SystemMigrationKeychain>(m_keychain),
                                    std::make_shared<SystemMigrationDefaults>());
    const LegacyMigration::Report report = migration.run();

    const QString folder = report.mustUseLegacyLocation ? migration.legacyFolderURL() : migration.currentFolderURL();
    const QString reached = m_reachHistory ? m_reachHistory(folder) : folder;
    if (reached != folder) {
        m_historyFolder = folder;
        m_reachedFolder = reached;
    }
    m_keyProvider = std::make_unique<KeychainKeyProvider>(
        m_keychain,
        report.mustUseLegacyLocation ? LegacyMigration::legacyKeyService() : KeychainKeyProvider::defaultService(),
        LegacyMigration::keyAccount());
    // Through the folder this copy locked, so that its writes follow the history should
    // the folder be moved while it runs.
    return std::make_unique<ClipDatabase>(QDir(reached).filePath(QStringLiteral("clips.sqlite")), *m_keyProvider,
                                          *m_clock);
}

void AppDelegate::presentDatabaseFailure(const QString &description)
{
    m_exitCode = 1;
    HistoryFailureAlert::show(inUserWords(description));
}

void AppDelegate::applyRetention()
{
    if (!m_store || !m_settingsStore)
        return;
    const std::optional<std::chrono::seconds> period = retentionPeriod(m_settingsStore->retention());
    if (!period)
        return;
    const QDateTime cutoff = m_clock->now().addSecs(-period->count());
    // The repository's delete path checkpoints the write-ahead log after it; a failure
    // is logged by the store and the next prune tries again.
    m_store->deleteOlder(cutoff, true);
}

void AppDelegate::startRetentionTask()
{
    m_retentionTimer = m_clock->createTimer(this);
    connect(m_retentionTimer, &ClockTimer::timeout, this, [this] {
        applyRetention();
        m_retentionTimer->start(retentionInterval);
    });
    m_retentionTimer->start(retentionInterval);
}

void AppDelegate::handleToggleShortcut()
{
    if (m_onboarding && m_onboarding->handleShortcut()) {
        m_panelShortcut->releaseHeldKeys();
        return;
    }
    if (m_panelController)
        m_panelController->togglePanel();
    // A panel shown lets the keys typed meanwhile go once it has the keyboard.
    if (!m_panelController || !m_panelController->isVisible())
        m_panelShortcut->releaseHeldKeys();
}

void AppDelegate::showOnboarding()
{
    if (m_onboarding)
        m_onboarding->show();
}

void AppDelegate::showPanel()
{
    if (m_panelController)
        m_panelController->showPanel();
}

std::optional<QString> AppDelegate::frontmostBundleIdentifier()
{
    return m_frontmost->bundleIdentifier();
}

void AppDelegate::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // One bound for the whole quit; the checkpoint keeps the last share of it. A store
    // or write still under way when its share ends is rolled back and logged as not
    // stored.
    const QDeadlineTimer quitDeadline(quitLimit - std::chrono::milliseconds(400));
    const QDeadlineTimer writesEnd(quitLimit - std::chrono::milliseconds(800));
    // What cannot be interrupted is given up, with the process, before the bound.
    QuitWatchdog watchdog(quitLimit - std::chrono::milliseconds(300), m_exitCode);
    if (m_retentionTimer)
        m_retentionTimer->stop();
    if (m_capture) {
        // A read of an owner that never answers is cancelled, not waited out.
        m_capture->shutDown(writesEnd);
        m_captureRunning = false;
    }
    // Windows and paste first, then capture (it finishes the store in progress), then
    // the store, which drains the writes that end in time and drops its reads.
    m_damageAlert.reset();
    m_onboarding.reset();
    m_statusMenu.reset();
    m_panelController.reset();
    m_model.reset();
    m_wakeEvents.reset();
    m_settingsWindow.reset();
    m_coordinator.reset();
    m_pasteService.reset();
    if (m_capture) {
        watchdog.setLastWords([capture = m_capture.get()] { capture->logClipsInHandAsNotStored(); });
        m_capture->finishWork();
        watchdog.setLastWords({});
        m_capture.reset();
    }
    if (m_store)
        m_store->drain(writesEnd);
    m_store.reset();
    if (!m_database)
        return;
    // A damaged file stays exactly as it was found.
    if (m_database->pool().isDamaged()) {
        m_database.reset();
        return;
    }

    // Our own readers are stopped; one of another process may hold the log for a moment:
    // retry (never waiting on SQLite's busy timeout) so no deleted clip stays readable
    // in it, but only within the bound.
    for (;;) {
        QString cause;
        try {
            m_database->tryCheckpoint();
            break;
        } catch (const DatabaseError &error) {
            // Only a cause that was found is named: busy while none of our own work runs
            // is another process's reader.
            if (m_database->pool().isBusy())
                cause = QStringLiteral("this program's own work on it did not end in time");
            else if (error.primaryCode() == SQLITE_BUSY)
                cause = QStringLiteral("another process was reading it");
            else
                cause = error.description();
        } catch (...) {
            cause = currentFailure();
        }
        if (quitDeadline.hasExpired()) {
            tell(QStringLiteral("the history's log was not copied into it at quit: %1; the next start copies it")
                     .arg(cause));
            break;
        }
        QThread::msleep(std::min<qint64>(50, quitDeadline.remainingTime()));
    }
    m_database.reset();
}
