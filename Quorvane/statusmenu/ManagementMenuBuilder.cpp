/*
 * Fills the tray's management menu from the state its services report at that moment. build()
 * empties the menu and adds the rows in order; their handlers run later, on a click, and call back
 * into the same services or the supplied callbacks. Pausing and resuming both end in
 * statusChanged(), so the owner learns of them. The rows do not follow later changes, so build()
 * has to run again before the next opening.
 */
#include "statusmenu/ManagementMenuBuilder.h"

#include "design/Theme.h"
#include "statusmenu/StatusMenu.h"

#include "capture/ClipCaptureService.h"
#include "capture/FailureDescription.h"
#include "paste/PasteService.h"
#include "platform/Clock.h"
#include "platform/LoginItem.h"

#include <QCoreApplication>
#include <QLocale>

namespace {
// Gives only the time of day, without a date; `until` is turned to local time first, as it may be
// held in another zone.
QString pauseEndText(const QDateTime &until)
{
    return QLocale().toString(until.toLocalTime().time(), QLocale::ShortFormat);
}
} // namespace

ManagementMenuBuilder::ManagementMenuBuilder(Dependencies dependencies, StatusMenu *menu, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_menu(menu)
{
}

void ManagementMenuBuilder::build()
{
    StatusMenu *menu = m_menu;
    menu->clear();
    menu->setAppearance(Theme::shared().appearance());
    m_deps.addShowPanel(menu, tr("Show Panel"));
    menu->addSeparator();

    const ClipCaptureService &capture = m_deps.capture;
    if (!capture.isRunning()) {
        // Not started yet (the first walkthrough holds it back) or stopped: shown as
        // paused, with nothing here that could start it.
        menu->addAction(tr("Resume Recording"))->setEnabled(false);
    } else if (!capture.isPaused()) {
        QMenu *pause = menu->addMenu(tr("Pause Recording"));
        // The number is in minutes, and 0 stands for a pause with no end: 5 gives now + 300 s, 0
        // leaves `until` empty.
        const std::pair<QString, int> choices[] = {
            {tr("5 Minutes"), 5}, {tr("1 Hour"), 60}, {tr("Until Resumed"), 0}};
        for (const auto &[title, minutes] : choices) {
            // `minutes` is copied because the loop variable is gone by the time of the click. The
            // end counts from the clock at the click, not from when the menu was built.
            pause->addAction(title, this, [this, minutes = minutes] {
                std::optional<QDateTime> until;
                if (minutes >= 1)
                    until = m_deps.clock.now().addSecs(qint64(minutes) * 60);
                m_deps.capture.pause(until);
                m_deps.statusChanged();
            });
        }
    } else {
        const QString title = capture.pausedUntil()
                                  ? tr("Resume Recording (paused until %1)").arg(pauseEndText(*capture.pausedUntil()))
                                  : tr("Resume Recording");
        menu->addAction(title, this, [this] {
            m_deps.capture.resume();
            m_deps.statusChanged();
        });
    }
    menu->addAction(tr("Clear History…"), this, [this] { m_deps.clearHistory(); });
    menu->addSeparator();

    QAction *login = menu->addAction(tr("Launch at Login"), this, &ManagementMenuBuilder::toggleLaunchAtLogin);
    login->setCheckable(true);
    // setChecked() emits toggled, not triggered, so setting the tick here does not run
    // toggleLaunchAtLogin().
    login->setChecked(m_deps.loginItem.status() == LoginItem::Status::enabled);

    // XTest is granted by the X server itself: there is no settings page to send the
    // user to, so the row only reports it.
    if (m_deps.paste.isTrusted()) {
        QAction *granted = menu->addAction(tr("Accessibility: Granted"));
        granted->setCheckable(true);
        granted->setChecked(true);
        granted->setEnabled(false);
    } else {
        menu->addAction(tr("Accessibility: Not Available — Clips Are Copied Only"))->setEnabled(false);
    }
    menu->addSeparator();

    QAction *settings = menu->addAction(tr("Settings…"), this, [this] { m_deps.showSettings(); });
    settings->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Comma));
    QAction *updates = menu->addAction(tr("Check for Updates…"), this, [this] {
        if (m_deps.checkForUpdates)
            m_deps.checkForUpdates();
    });
    updates->setEnabled(bool(m_deps.checkForUpdates));
    QAction *quit = menu->addAction(tr("Quit Quorvane"), qApp, [] { QCoreApplication::exit(0); });
    quit->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q));
}

// Decides by the item's status at the click, not by the row's tick, which Qt has already flipped
// by then.
void ManagementMenuBuilder::toggleLaunchAtLogin()
{
    LoginItem &item = m_deps.loginItem;
    try {
        if (item.status() == LoginItem::Status::enabled)
            item.unregisterItem();
        else
            item.registerItem();
    } catch (...) {
        // An exception must not escape into Qt's event loop, so a failure ends here as a warning.
        m_deps.warn(tr("Couldn’t change Launch at Login"), describeFailure(std::current_exception()));
    }
}
