#pragma once

#include "linux/DesktopEntryIndex.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppLock;
class ClipCaptureService;
class ClipDatabase;
class ClipStore;
class DesktopApplicationCatalog;
class ClockTimer;
class DatabaseKeyProvider;
class DBusNotices;
class DBusSessionLockEvents;
class LoginItem;
class OnboardingCoordinator;
class LogindWakeEvents;
class PanelController;
class PanelShortcut;
class PanelViewModel;
class PasswordDeviceOwnerAuthentication;
class PasteCoordinator;
class PasteService;
class QMessageBox;
class QuitSignals;
class QuitWatchdog;
class SecretServiceKeychain;
class SettingsStore;
class SettingsWindowController;
class StatusMenuController;
class SystemClock;
class SystemPasteboardAccess;
class SystemPasteboardWriter;
class UpdateController;
class X11AccessibilityTrust;
class X11EventPump;
class X11FrontmostApplication;
class X11GlobalShortcut;
class X11Keystrokes;
class X11ReadingConnection;
class X11TargetWindows;
class X11WindowCompositing;
class PortalColorScheme;
enum class ImageLimitChoice;
enum class RetentionChoice;

// Owns every lasting object of the program and wires them at launch: the store, the
// settings, the lock, capture, the hourly retention prune, the settings window and the
// paste machinery. Quits cleanly: capture stopped, the store drained and the write-ahead
// log checkpointed, so no deleted clip stays readable in it. Main thread only.
//
class AppDelegate final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::hours retentionInterval{1};
    // How long the store's opening may wait for the keyring before the user is told.
    static constexpr std::chrono::seconds keyringPatience{3};
    // Quitting ends within this bound, whatever a clipboard owner or a reader of the
    // store does: a clip not stored by then is logged as such.
    static constexpr std::chrono::milliseconds quitLimit{2000};

    // A quit signal during the launch ends it at once: the keyring may wait on its unlock
    // prompt, or not answer at all, for as long as nobody sees to it. Whatever the launch
    // is doing, the program then ends within quitLimit of the signal.
    explicit AppDelegate(const QuitSignals &quitSignals, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Runs the launch sequence. False when the store could not be opened (the failure
    // was shown) or a quit signal came while it opened: the program must quit with
    // exitCode(). Waits for a keyring that does not answer until it does.
    bool launch();
    // Stops capture, drains the store and checkpoints it, within quitLimit: reads are
    // dropped, a store or write still under way when the writes' share of the bound ends
    // is rolled back (logged as not stored), and should a step that cannot be interrupted
    // still run near the bound, the process ends there (QuitWatchdog). A damaged history
    // is not checkpointed. Runs once; later calls do nothing.
    void terminate();
    // One prune by the retention setting.
    void applyRetention();

    int exitCode() const { return m_exitCode; }
    // The path by which the history's folder is opened, given the folder's name: the one
    // copy's lock hands over one that follows the folder wherever it is moved.
    void reachHistoryThrough(std::function<QString(const QString &)> reach);

    // The global shortcut's action, and what another start of the program asks for.
    void handleToggleShortcut();
    void showPanel();
    // The first-run walkthrough, at launch when due and when the settings replay it.
    void showOnboarding();

    static std::optional<qint64> imageLimitBytes(ImageLimitChoice choice);
    static std::optional<std::chrono::seconds> retentionPeriod(RetentionChoice choice);

private:
    // The launch, step by step in this order. False when the store could not be opened.
    bool launchSteps();
    bool openStore();
    void openDisplayConnections();
    void loadSettings();
    // Hands the appearance choice to the theme.
    void applyAppearance();
    void createLock();
    void createUpdater();
    void createCapture();
    // Starts capture unless the first-run walkthrough is due; answers whether it is.
    bool startCaptureUnlessWalkthroughIsDue();
    void followSettings();
    void applyLimitsOnce();
    void createGlobalShortcut();
    void createSettingsWindow();
    void createPasteMachinery();
    void createPanelModel();
    void followCompositing();
    void followColorScheme();
    void createPanel();
    void createStatusMenu();
    void routeNoticesToStatusItem();
    void createWalkthrough();
    void connectGlobalShortcut();

    std::unique_ptr<ClipDatabase> openDatabase();
    // The history file as the user finds it now.
    QString historyFileName() const;
    // `text` with the path through the held folder given as the folder's name now.
    QString inUserWords(QString text) const;
    // A read or write found the opened history damaged: capture stops, the file is left
    // as it is, and one alert says so. Main thread; later calls do nothing.
    void historyDamaged(const QString &description);
    void presentDatabaseFailure(const QString &description);
    void startRetentionTask();
    std::optional<QString> frontmostBundleIdentifier();

    const QuitSignals &m_quitSignals;
    std::function<QString(const QString &)> m_reachHistory;
    // The history's folder, and the path that reached it, when they differ.
    QString m_historyFolder;
    QString m_reachedFolder;
    // Read by a quit watchdog's thread.
    std::atomic<int> m_exitCode = 0;
    bool m_terminated = false;
    bool m_captureRunning = false;
    bool m_historyDamaged = false;

    // Armed by a quit signal during the launch; bounds the rest of the quit from then on.
    std::unique_ptr<QuitWatchdog> m_startQuitWatchdog;
    std::unique_ptr<SystemClock> m_clock;
    // Made before the launch, so a quit signal can cut its calls short from another thread.
    std::shared_ptr<SecretServiceKeychain> m_keychain;
    std::unique_ptr<DatabaseKeyProvider> m_keyProvider;
    std::unique_ptr<ClipDatabase> m_database;
    std::unique_ptr<ClipStore> m_store;
    std::unique_ptr<SettingsStore> m_settingsStore;
    std::unique_ptr<PasswordDeviceOwnerAuthentication> m_authentication;
    std::unique_ptr<DBusSessionLockEvents> m_lockEvents;
    std::unique_ptr<AppLock> m_lock;
    std::unique_ptr<UpdateController> m_updater;
    // The program's own display connections beside Qt's: one for the X11 work of the GUI
    // thread, one for the clipboard's reading side.
    std::shared_ptr<X11EventPump> m_displayEvents;
    std::shared_ptr<X11ReadingConnection> m_readingDisplay;
    std::shared_ptr<SystemPasteboardAccess> m_pasteboardAccess;
    std::unique_ptr<X11FrontmostApplication> m_frontmost;
    std::unique_ptr<ClipCaptureService> m_capture;
    ClockTimer *m_retentionTimer = nullptr;
    // Hands the heap that large copies took back to the system once they have passed.
    ClockTimer *m_memoryReturn = nullptr;
    std::unique_ptr<LoginItem> m_loginItem;
    // The desktop entries, read once for every lookup by window class or id: the source
    // applications of copies, the paste targets, the names and icons views show.
    DesktopEntryIndex m_desktopEntries;
    // Shared with listings of the installed applications that may outlive their page.
    std::shared_ptr<DesktopApplicationCatalog> m_applications;
    std::unique_ptr<SettingsWindowController> m_settingsWindow;
    std::unique_ptr<SystemPasteboardWriter> m_pasteboardWriter;
    std::unique_ptr<X11AccessibilityTrust> m_trust;
    std::unique_ptr<X11TargetWindows> m_targetWindows;
    std::unique_ptr<X11Keystrokes> m_keystrokes;
    std::unique_ptr<DBusNotices> m_notices;
    // Whether copies are kept: each word takes the place of the one before.
    std::unique_ptr<DBusNotices> m_storageNotices;
    std::unique_ptr<PasteService> m_pasteService;
    std::unique_ptr<PasteCoordinator> m_coordinator;
    std::unique_ptr<LogindWakeEvents> m_wakeEvents;
    std::unique_ptr<PanelViewModel> m_model;
    std::unique_ptr<X11WindowCompositing> m_compositing;
    std::unique_ptr<PortalColorScheme> m_colorScheme;
    std::unique_ptr<PanelController> m_panelController;
    std::unique_ptr<StatusMenuController> m_statusMenu;
    std::unique_ptr<X11GlobalShortcut> m_globalShortcut;
    std::unique_ptr<PanelShortcut> m_panelShortcut;
    // The walkthrough's own clipboard reader, with short limits.
    std::shared_ptr<SystemPasteboardAccess> m_onboardingAccess;
    std::unique_ptr<OnboardingCoordinator> m_onboarding;
    std::unique_ptr<QMessageBox> m_damageAlert;
};
