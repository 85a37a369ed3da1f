#pragma once

#include "shell/Appearance.h"
#include "statusmenu/RecentClipsMenu.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPainterPath>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ClipCaptureService;
class ClipDatabase;
class ClipItem;
class ClipRecord;
class Clock;
class ClockTimer;
class LoginItem;
class Notices;
class PasteCoordinator;
class QMenu;
class QSystemTrayIcon;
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

    // How often the program looks for a tray while there is none.
    static constexpr std::chrono::seconds trayRetryInterval{2};

    // Creates the tray icon once a tray is there to hold it; until then the program runs
    // without one, and it keeps looking.
    void installTrayIcon();
    QSystemTrayIcon *trayIcon() const { return m_tray; }

    StatusMenu *managementMenu() const { return m_management; }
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

    // The tray glyph: light on a dark panel, dark on a light one.
    static QIcon statusIcon(Appearance panel);
    // In `ink`, named `iconName` for a host that loads the symbolic icon by name.
    static QIcon statusIcon(const QColor &ink, const QString &iconName = {});
    // The installed symbolic icon that StatusNotifierItem hosts colour themselves.
    static inline const QString symbolicIconName = QStringLiteral("app.quorvane.Quorvane-symbolic");
    static QPainterPath statusGlyph();
    // The row icons: the source application's or, for a protected clip, the amber shield
    // of `appearance`; 16 × 16 at twice the resolution.
    static QImage rowIcon(const ClipItem &item, Appearance appearance);
    static QImage squareSlotImage(const QIcon &icon, int side);

    // The hint under the rows.
    static QString hintText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateTrayIcon();
    void sampleTrayBackground();
    void rowChosen(QAction *action);
    void addRow(const ClipRecord &record, std::optional<int> number, const QDateTime &now);
    std::optional<QImage> rowThumbnail(const ClipItem &item, const ClipRecord &record);
    void openMenu(QMenu *menu);
    QAction *addShowPanel(QMenu *menu, const QString &title);
    void applyThumbnail(const QString &path, const QImage &image);
    // Reads a clip by id; none when it is gone, unreadable or has expired.
    std::optional<ClipRecord> liveRecord(qint64 id) const;
    // The countdowns of the open menu: one timer for every row, due when the next shown
    // second changes; an expired row is switched off at once.
    void tickCountdowns();
    void scheduleCountdownTick(const QDateTime &now);

    Dependencies m_deps;
    Alerts m_alerts;
    QSystemTrayIcon *m_tray = nullptr;
    ClockTimer *m_trayWait = nullptr;
    // The tray's colour behind the icon, read from the screen (XEmbed trays only).
    std::optional<QColor> m_trayBackground;
    QColor m_trayInk;
    QString m_trayIconName;
    bool m_samplePending = false;
    ClockTimer *m_noticeEnd = nullptr;
    ClockTimer *m_countdownTick = nullptr;
    StatusMenu *m_management = nullptr;
    RecentClipsMenu *m_recent = nullptr;
    std::optional<qint64> m_highlightedID;
    MenuThumbnails *m_thumbnails = nullptr;
    HoverPreviewController *m_preview = nullptr;
    // The image rows of the open menu by image path, updated when their thumbnail lands.
    QHash<QString, QList<QPointer<QAction>>> m_imageRows;
    int m_syncThumbnailsLeft = 0;
    double m_timeColumnWidth = 0;
};
