#pragma once

#include <functional>
#include <memory>

class AccessibilityTrust;
class AppLock;
class ApplicationCatalog;
class ClipCaptureService;
class ClipStore;
class Clock;
class LoginItem;
class PasteboardWriter;
class PanelShortcut;
class SettingsStore;
class UpdateController;

// The long-lived objects every settings page may use, built once at launch and copied
// into the settings window and its pages. The members are shared, not owned; the
// application delegate keeps them alive for the life of the process.
struct SettingsContext {
    SettingsStore *store = nullptr;
    ClipCaptureService *capture = nullptr;
    AppLock *lock = nullptr;
    UpdateController *updater = nullptr;
    // Shows the first-run walkthrough again; does nothing once its owner is gone.
    std::function<void()> replayOnboarding;
    // The login item ("Launch at login") and the global shortcut that opens the panel.
    LoginItem *loginItem = nullptr;
    PanelShortcut *panelShortcut = nullptr;
    // The time pages act on ("the last hour").
    const Clock *clock = nullptr;
    // The history: every read and write of it, answered asynchronously.
    ClipStore *clipStore = nullptr;
    // Whether pasting may press keys; the installed applications (shared with a listing
    // still running on a worker when its page closes); the clipboard, for copies the
    // pages make.
    AccessibilityTrust *accessibility = nullptr;
    std::shared_ptr<ApplicationCatalog> applications;
    PasteboardWriter *pasteboard = nullptr;
};
