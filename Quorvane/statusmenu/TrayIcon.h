#pragma once

#include "design/Appearance.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPainterPath>

#include <chrono>
#include <optional>

class Clock;
class ClockTimer;
class QSystemTrayIcon;

// The program's icon in the tray: the lighthouse glyph in an ink that suits the tray
// behind it, the notice tooltip, and the clicks. It waits for a tray to appear and keeps
// looking while there is none. Main thread only.
class TrayIcon final : public QObject
{
    Q_OBJECT

public:
    // How often the program looks for a tray while there is none.
    static constexpr std::chrono::seconds retryInterval{2};
    static constexpr std::chrono::seconds noticeDuration{4};
    // A tray that has just started may still be drawing itself when the icon first
    // paints: its colour is read again after this, until two reads agree.
    static constexpr std::chrono::milliseconds settleInterval{250};
    static constexpr int settleReads = 8;

    explicit TrayIcon(const Clock &clock, QObject *parent = nullptr);

    // Creates the icon once a tray is there to hold it; until then the program runs
    // without one, and it keeps looking.
    void install();
    QSystemTrayIcon *systemTrayIcon() const { return m_tray; }

    // The tooltip shows `text` for a while, then the product's name again.
    void showNotice(const QString &text);

    // The tray glyph: light on a dark panel, dark on a light one.
    static QIcon statusIcon(Appearance panel);
    // In `ink`, named `iconName` for a host that loads the symbolic icon by name.
    static QIcon statusIcon(const QColor &ink, const QString &iconName = {});
    // The installed symbolic icon that StatusNotifierItem hosts colour themselves.
    static inline const QString symbolicIconName = QStringLiteral("app.quorvane.Quorvane-symbolic");
    static QPainterPath statusGlyph();

signals:
    // A click: `management` for a right click or a Ctrl-click, else the recent clips.
    void clicked(bool management);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateIcon();
    void sampleBackground();

    QSystemTrayIcon *m_tray = nullptr;
    ClockTimer *m_wait;
    ClockTimer *m_noticeEnd;
    ClockTimer *m_settle;
    int m_settleReads = 0;
    // The tray's colour behind the icon, read from the screen (XEmbed trays only).
    std::optional<QColor> m_background;
    QColor m_ink;
    QString m_iconName;
    bool m_samplePending = false;
};
