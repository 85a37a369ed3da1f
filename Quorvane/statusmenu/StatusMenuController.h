#pragma once

#include "statusmenu/RecentClipsMenu.h"

#include <QDateTime>
#include <QKeyCombination>
#include <QObject>

#include <functional>
#include <optional>

class ClipCaptureService;
class ClipRecord;
class ClipStore;
class Clock;
class HoverPreviewController;
class LoginItem;
class ManagementMenuBuilder;
class MenuThumbnails;
class Notices;
class PasteCoordinator;
class QMenu;
class QSystemTrayIcon;
class RecentMenuBuilder;
class StatusMenu;
class TrayIcon;

// The tray icon and its two menus: a click pops the recent clips, a right click the
// management menu. It composes the icon, the two menu builders and the hover preview,
// and runs what the rows ask for. Everything it reads or writes goes through the
// store's futures and lands queued, so no click waits for the disk. Main thread only.
class StatusMenuController final : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        ClipStore &store;
        ClipCaptureService &capture;
        PasteCoordinator &coordinator;
        LoginItem &loginItem;
        Notices &notices;
        const Clock &clock;
        std::function<void()> showPanel;
        std::function<void()> showSettings;
        std::function<void()> statusChanged;
        std::function<bool()> isContentHidden;
        std::function<void()> checkForUpdates; // empty when updates are not configured
        // The global shortcut that shows the panel, shown beside "Show Panel" and "Open Panel".
        std::function<std::optional<QKeyCombination>()> panelShortcut = {};
        // Why that shortcut does not work right now; empty while it does.
        std::function<QString()> panelShortcutProblem = {};
    };

    // Modal questions, replaceable so that tests answer them.
    struct Alerts
    {
        // True when the user confirmed clearing the history.
        std::function<bool()> confirmClear;
        std::function<void(const QString &message, const QString &detail)> warn;
    };

    explicit StatusMenuController(Dependencies dependencies, QObject *parent = nullptr);
    ~StatusMenuController() override;

    void setAlerts(Alerts alerts) { m_alerts = std::move(alerts); }

    void installTrayIcon();
    QSystemTrayIcon *trayIcon() const;
    TrayIcon &tray() const { return *m_tray; }

    StatusMenu *managementMenu() const { return m_management; }
    RecentClipsMenu *recentMenu() const { return m_recent; }
    RecentMenuBuilder &recentBuilder() const { return *m_recentBuilder; }

    void buildManagementMenu();
    void buildRecentMenu();
    QString statusLine(const QDateTime &now) const;

    // A notice: the tray tooltip for 4 s and a desktop notification.
    void showNotice(const QString &text);

    // Confirms, then clears every unpinned clip; the result lands later.
    void clearHistory();
    void toggleLaunchAtLogin();
    void pinHighlighted();
    void deleteHighlighted();
    std::optional<qint64> highlightedID() const { return m_highlightedID; }

    MenuThumbnails &thumbnails() const;
    HoverPreviewController &preview() const { return *m_preview; }

signals:
    // A clear asked from a menu has finished, whether or not it succeeded.
    void historyCleared();

private:
    void rowChosen(QAction *action);
    void openMenu(bool management);
    void addShowPanel(QMenu *menu, const QString &title);
    // Runs `then` with the clip `id` as the store has it now, unless it is gone,
    // unreadable or has expired.
    void withLiveRecord(qint64 id, std::function<void(const ClipRecord &)> then);

    Dependencies m_deps;
    Alerts m_alerts;
    TrayIcon *m_tray;
    StatusMenu *m_management;
    RecentClipsMenu *m_recent;
    ManagementMenuBuilder *m_managementBuilder;
    RecentMenuBuilder *m_recentBuilder;
    HoverPreviewController *m_preview;
    std::optional<qint64> m_highlightedID;
};
