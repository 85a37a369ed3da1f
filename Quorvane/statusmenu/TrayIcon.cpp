#include "statusmenu/TrayIcon.h"

#include "design/Theme.h"
#include "statusmenu/StatusGlyphIconEngine.h"
#include "statusmenu/TrayGlyphInk.h"

#include "platform/Clock.h"
#include "platform/ClockTimer.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>

namespace {
Q_LOGGING_CATEGORY(trayLog, "app.quorvane.Quorvane.menu")
}

TrayIcon::TrayIcon(const Clock &clock, QObject *parent)
    : QObject(parent), m_wait(clock.createTimer(this)), m_noticeEnd(clock.createTimer(this)),
      m_settle(clock.createTimer(this))
{
    connect(m_wait, &ClockTimer::timeout, this, &TrayIcon::install);
    connect(m_settle, &ClockTimer::timeout, this, &TrayIcon::sampleBackground);
    connect(m_noticeEnd, &ClockTimer::timeout, this, [this] {
        if (m_tray)
            m_tray->setToolTip(tr("Quorvane"));
    });
}

QPainterPath TrayIcon::statusGlyph()
{
    // The lighthouse on an 18-unit grid: dome, lantern, gallery, tower and beam, with the
    // lantern's window and two bands across the tower cut out.
    QPainterPath glyph;
    glyph.setFillRule(Qt::WindingFill);
    glyph.moveTo(5, 5);
    glyph.cubicTo(5, 2.6, 6, 1, 7.5, 1);
    glyph.cubicTo(9, 1, 10, 2.6, 10, 5);
    glyph.closeSubpath();
    glyph.addRect(5, 5, 5, 4);
    glyph.addRect(4, 9, 7, 1);
    glyph.moveTo(5, 10);
    glyph.lineTo(10, 10);
    glyph.lineTo(13, 17);
    glyph.lineTo(2, 17);
    glyph.closeSubpath();
    glyph.moveTo(11.5, 6);
    glyph.lineTo(17, 3.5);
    glyph.lineTo(17, 8);
    glyph.lineTo(11.5, 7);
    glyph.closeSubpath();
    QPainterPath cuts;
    cuts.addRect(6, 6, 3, 2);
    cuts.addRect(0, 12, 18, 1);
    cuts.addRect(0, 15, 18, 1);
    return glyph.subtracted(cuts);
}

QIcon TrayIcon::statusIcon(Appearance panel)
{
    return statusIcon(TrayGlyphInk::forAppearance(panel));
}

QIcon TrayIcon::statusIcon(const QColor &ink, const QString &iconName)
{
    return QIcon(new StatusGlyphIconEngine(statusGlyph(), ink, iconName));
}

void TrayIcon::install()
{
    if (m_tray)
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // No StatusNotifierWatcher and no XEmbed tray yet: look again later; the global
        // shortcut keeps working meanwhile.
        m_wait->start(retryInterval);
        return;
    }
    m_wait->stop();
    m_tray = new QSystemTrayIcon(this);
    updateIcon();
    connect(&Theme::shared(), &Theme::appearanceChanged, m_tray, [this] {
        // The desktop's colours changed, and the tray's may have with them.
        m_background.reset();
        updateIcon();
        sampleBackground();
    });
    m_tray->setToolTip(tr("Quorvane"));
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        emit clicked(reason == QSystemTrayIcon::Context
                     || (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier));
    });
    qApp->installEventFilter(this);
    m_tray->show();
}

void TrayIcon::showNotice(const QString &text)
{
    if (m_tray)
        m_tray->setToolTip(text);
    m_noticeEnd->start(noticeDuration);
}

void TrayIcon::updateIcon()
{
    // Without a sample of the tray (a StatusNotifierItem host, or nothing read yet), the
    // desktop's colour scheme stands for the tray's.
    const QColor ink = m_background ? TrayGlyphInk::forBackground(*m_background)
                                    : TrayGlyphInk::forAppearance(Theme::shared().appearance());
    // The symbolic icon goes by name only where it is installed, or a host would look
    // for it in vain.
    const QString name = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("icons/hicolor/symbolic/apps/%1.svg").arg(symbolicIconName))
                                 .isEmpty()
                             ? QString()
                             : symbolicIconName;
    if (ink == m_ink && name == m_iconName)
        return;
    m_ink = ink;
    m_iconName = name;
    m_tray->setIcon(statusIcon(ink, name));
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    // An XEmbed tray shows the icon in a widget of Qt's own, made anew whenever a tray
    // appears; each time it is painted, read the tray's colour around the glyph once the
    // paint has reached the screen. A StatusNotifierItem host has no such widget: it
    // draws the icon itself.
    if (event->type() == QEvent::Paint && !m_samplePending && watched->isWidgetType()
        && watched->objectName() == QLatin1String("QSystemTrayIconSys")) {
        m_samplePending = true;
        m_settleReads = 0;
        QMetaObject::invokeMethod(this, &TrayIcon::sampleBackground, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void TrayIcon::sampleBackground()
{
    m_samplePending = false;
    if (!m_tray)
        return;
    // Where the tray placed the icon; empty for a StatusNotifierItem host.
    const QRect area = m_tray->geometry();
    QScreen *screen = area.isValid() ? QGuiApplication::screenAt(area.center()) : nullptr;
    if (!screen)
        return;
    // The screen as the user sees it there, so a tray drawn by a compositor counts too.
    const QRect local = area.translated(-screen->geometry().topLeft());
    const std::optional<QColor> background =
        TrayGlyphInk::backgroundIn(screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage());
    if (background == m_background)
        return;
    // Changed: the tray may be drawing itself still (one that has just started, or fades
    // in), and the icon is not painted again when it is done.
    if (++m_settleReads < settleReads)
        m_settle->start(settleInterval);
    if (!background)
        return;
    qCDebug(trayLog) << "tray background" << background->name() << "glyph"
                     << TrayGlyphInk::forBackground(*background).name();
    m_background = background;
    updateIcon();
}
