#pragma once

#include "statusmenu/RecentClipsMenu.h"

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class ClipCaptureService;
class ClipDatabase;
class ClipRecord;
class Clock;
class LoginItem;
class Notices;
class PasteCoordinator;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class MenuThumbnails;
class HoverPreviewController;

// The tray icon and its two menus: a click pops the recent clips, a right click the
// management menu. Both are rebuilt from the store at every opening. Main thread only.
class StatusMenuController final : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        ClipDatabase &database;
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

    // Creates the tray icon once a tray is there to hold it; until then the program runs
    // without one, and it keeps looking.
    void installTrayIcon();
    QSystemTrayIcon *trayIcon() const { return m_tray; }

    QMenu *managementMenu() const { return m_management; }
    RecentClipsMenu *recentMenu() const { return m_recent; }

    void buildManagementMenu();
    void buildRecentMenu();
    QString statusLine(const QDateTime &now) const;

    // A notice: the tray tooltip for 4 s and a desktop notification.
    void showNotice(const QString &text);

    // The record a row stands for; none when it is gone, unreadable or has expired.
    std::optional<ClipRecord> recordForAction(const QAction *action) const;

    void clearHistory();
    void toggleLaunchAtLogin();
    void pinHighlighted();
    void deleteHighlighted();
    std::optional<qint64> highlightedID() const { return m_highlightedID; }

    MenuThumbnails &thumbnails() const { return *m_thumbnails; }
    HoverPreviewController &preview() const { return *m_preview; }
    // Warms the thumbnail cache with the newest image clips.
    void prefetchThumbnails();

    static QIcon statusIcon();

    // The hint under the rows.
    static QString hintText();

private:
    void rowChosen(QAction *action);
    void addRow(const ClipRecord &record, std::optional<int> number, const QDateTime &now);
    void openMenu(QMenu *menu);
    QIcon rowIcon(const class ClipItem &item, const ClipRecord &record, const QDateTime &now);
    void applyThumbnail(const QString &path, const QImage &image);

    Dependencies m_deps;
    Alerts m_alerts;
    QSystemTrayIcon *m_tray = nullptr;
    QTimer *m_trayWait = nullptr;
    QTimer *m_noticeEnd = nullptr;
    QMenu *m_management = nullptr;
    RecentClipsMenu *m_recent = nullptr;
    std::optional<qint64> m_highlightedID;
    MenuThumbnails *m_thumbnails = nullptr;
    HoverPreviewController *m_preview = nullptr;
    // The image rows of the open menu by image path, updated when their thumbnail lands.
    QHash<QString, QList<QPointer<QAction>>> m_imageRows;
    int m_syncThumbnailsLeft = 0;
};
