#pragma once

#include <QObject>

#include <functional>

class ClipCaptureService;
class Clock;
class LoginItem;
class PasteService;
class QMenu;
class StatusMenu;

// The tray's management menu, rebuilt at each opening so that it shows the state of
// that moment: show the panel, pause or resume recording, clear the history, launch at
// login, the paste permission, settings, updates and quit. Main thread only.
class ManagementMenuBuilder final : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        ClipCaptureService &capture;
        const PasteService &paste;
        LoginItem &loginItem;
        const Clock &clock;
        std::function<void()> showSettings;
        std::function<void()> statusChanged;
        std::function<void()> checkForUpdates; // empty when updates are not configured
        // Adds "Show Panel" with the panel's shortcut.
        std::function<void(QMenu *, const QString &)> addShowPanel;
        std::function<void()> clearHistory;
        std::function<void(const QString &message, const QString &detail)> warn;
    };

    ManagementMenuBuilder(Dependencies dependencies, StatusMenu *menu, QObject *parent = nullptr);

    void build();
    void toggleLaunchAtLogin();

private:
    Dependencies m_deps;
    StatusMenu *m_menu;
};
