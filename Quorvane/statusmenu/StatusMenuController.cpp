/*
 * Turns clicks on the tray icon into one of two menus and carries out what their rows ask. A click
 * captures the coordinator's target, rebuilds the wanted menu and pops it up at the cursor.
 * Hovering in the recent menu sets m_highlightedID, which drives the preview and is what pinning
 * and deleting act on; a chosen row is known by its own id instead. Pasting, copying and pinning
 * first fetch the clip afresh through withLiveRecord. Store results arrive later, in continuations
 * bound to this object.
 */
#include "statusmenu/StatusMenuController.h"

#include <QPointer>

#include "preferences/ShortcutCombination.h"
#include "design/Theme.h"
#include "statusmenu/ClipMenuRow.h"
#include "statusmenu/HoverPreviewController.h"
#include "statusmenu/ManagementMenuBuilder.h"
#include "statusmenu/RecentMenuBuilder.h"
#include "statusmenu/StatusMenu.h"
#include "statusmenu/TrayIcon.h"

#include "capture/FailureDescription.h"
#include "paste/PasteCoordinator.h"
#include "paste/PasteService.h"
#include "platform/Clock.h"
#include "platform/Notices.h"
#include "store/ClipStore.h"

#include <QCursor>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>

namespace {
Q_LOGGING_CATEGORY(menuLog, "app.quorvane.Quorvane.menu")

bool hasExpired(const ClipRecord &record, const QDateTime &now)
{
    // The expiry is in seconds and the clock is read in milliseconds: an expiry of 100 has passed
    // once the clock reads 100000, that moment included. A clip without an expiry never expires.
    return record.expiresAt && *record.expiresAt * 1000 <= double(now.toMSecsSinceEpoch());
}
} // namespace

// The argument is moved into m_deps, the first member declared, so the later initialisers must
// read the clock from m_deps and not from the parameter. The menus are widgets and cannot have
// this plain QObject as parent.
StatusMenuController::StatusMenuController(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_tray(new TrayIcon(m_deps.clock, this)),
      m_management(new StatusMenu), m_recent(new RecentClipsMenu(m_deps.clock))
{
    m_management->setAccessibleName(tr("Quorvane"));
    m_alerts.confirmClear = [] {
        // The question is the alert's message, the consequence follows it; the window's
        // title only names the alert, short enough for any title bar.
        QMessageBox box(QMessageBox::Warning, tr("Clear History"), tr("Clear clipboard history?"));
        box.setInformativeText(tr("All items except pinned ones will be permanently deleted. This can’t be undone."));
        QPushButton *clear = box.addButton(tr("Clear"), QMessageBox::DestructiveRole);
        QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
        // Return answers the safe way, as the History page's same question does.
        box.setDefaultButton(cancel);
        // Escape and closing the window count as Cancel too.
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == static_cast<QAbstractButton *>(clear);
    };
    m_alerts.warn = [](const QString &message, const QString &detail) {
        QMessageBox box(QMessageBox::Warning, message, detail, QMessageBox::Ok);
        box.setText(message);
        box.setInformativeText(detail);
        box.exec();
    };
    auto addShowPanel = [this](QMenu *menu, const QString &title) { this->addShowPanel(menu, title); };
    auto clear = [this] { clearHistory(); };
    // The warning looks up m_alerts when it is called instead of copying warn now, so alerts
    // replaced later through setAlerts reach the builder as well.
    m_managementBuilder = new ManagementMenuBuilder(
        {m_deps.capture, m_deps.coordinator.service(), m_deps.loginItem, m_deps.clock, m_deps.showSettings,
         m_deps.statusChanged, m_deps.checkForUpdates, addShowPanel, clear,
         [this](const QString &message, const QString &detail) { m_alerts.warn(message, detail); }},
        m_management, this);
    m_recentBuilder = new RecentMenuBuilder(
        {m_deps.store, m_deps.capture, m_deps.clock, m_deps.isContentHidden, addShowPanel, clear}, m_recent, this);
    m_preview = new HoverPreviewController(m_deps.store, m_deps.clock, this);
    m_preview->setMenu(m_recent);
    m_preview->setListed([this](qint64 clipID) { return m_recentBuilder->listed(clipID); });

    connect(m_tray, &TrayIcon::clicked, this, [this](bool management) {
        // Has to come before the menu opens, because an open popup takes the keyboard.
        m_deps.coordinator.captureTarget();
        openMenu(management);
    });
    m_recent->onPinHighlighted = [this] { pinHighlighted(); };
    m_recent->onDeleteHighlighted = [this] { deleteHighlighted(); };
    connect(m_recent, &QMenu::hovered, this, [this](QAction *action) {
        const QVariant id = action ? action->data() : QVariant();
        // A row without an id, or any row while content is hidden, leaves nothing highlighted, so
        // the preview, pinning and deleting have no clip to act on.
        m_highlightedID = (id.isValid() && !m_deps.isContentHidden()) ? std::optional<qint64>(id.toLongLong())
                                                                      : std::nullopt;
        std::optional<int> anchor;
        // The row's vertical middle in screen coordinates: with the menu's top at 300 and a row at
        // 40 that is 24 high, the anchor is 351.
        if (m_highlightedID)
            anchor = m_recent->mapToGlobal(m_recent->actionGeometry(action).center()).y();
        m_preview->setMenuContentSize(m_recent->contentsRect().size());
        m_preview->schedulePreview(m_highlightedID, anchor);
    });
    connect(m_recent, &RecentClipsMenu::highlightCleared, this, [this] {
        m_highlightedID.reset();
        m_preview->schedulePreview(std::nullopt, std::nullopt);
    });
    // The highlight ends with the menu. A choice survives this, because rowChosen takes the id
    // from the action and not from m_highlightedID.
    connect(m_recent, &QMenu::aboutToHide, this, [this] {
        m_recentBuilder->closed();
        m_recentBuilder->prefetchThumbnails();
        m_preview->hidePreview();
        m_highlightedID.reset();
    });
    connect(m_recentBuilder, &RecentMenuBuilder::rowExpired, this, [this](qint64 id) {
        // Only the expiry of the highlighted clip withdraws the preview; with nothing highlighted
        // the comparison is false.
        if (m_highlightedID == id) {
            m_highlightedID.reset();
            m_preview->schedulePreview(std::nullopt, std::nullopt);
        }
    });
    connect(m_recent, &QMenu::triggered, this, &StatusMenuController::rowChosen);
    // A change of appearance re-colours an open menu, its shields included.
    connect(&Theme::shared(), &Theme::appearanceChanged, this, [this](Appearance appearance) {
        m_management->setAppearance(appearance);
        m_recent->setAppearance(appearance);
        // A shield is an image made for one appearance, so the new palette does not recolour it;
        // masked rows get a fresh one.
        for (QAction *action : m_recent->rowActions())
            if (ClipMenuRow *row = m_recent->row(action); row->masked)
                row->icon = RecentMenuBuilder::shieldImage(appearance);
    });
}

StatusMenuController::~StatusMenuController()
{
    // The menus were created without a parent, so they have to be deleted by hand.
    delete m_management;
    delete m_recent;
}

void StatusMenuController::installTrayIcon()
{
    m_tray->install();
}

QSystemTrayIcon *StatusMenuController::trayIcon() const
{
    return m_tray->systemTrayIcon();
}

MenuThumbnails &StatusMenuController::thumbnails() const
{
    return m_recentBuilder->thumbnails();
}

void StatusMenuController::buildManagementMenu()
{
    m_managementBuilder->build();
}

void StatusMenuController::buildRecentMenu()
{
    // The highlight belongs to the rows about to be replaced.
    m_highlightedID.reset();
    m_recentBuilder->build();
}

QString StatusMenuController::statusLine(const QDateTime &now) const
{
    return m_recentBuilder->statusLine(now);
}

void StatusMenuController::toggleLaunchAtLogin()
{
    m_managementBuilder->toggleLaunchAtLogin();
}

void StatusMenuController::openMenu(bool management)
{
    QMenu *menu = management ? static_cast<QMenu *>(m_management) : m_recent;
    // The menu is rebuilt at each opening, and before popup, which needs the rows to work out the
    // size and position.
    if (management)
        buildManagementMenu();
    else
        buildRecentMenu();
    menu->popup(QCursor::pos());
}

void StatusMenuController::showNotice(const QString &text)
{
    // The part before the first separator becomes the title: "Saved · 3 clips" shows "Saved" with
    // the whole text as body. Without a separator the title is the whole text and the body stays
    // empty, so nothing appears twice.
    const QString summary = text.section(QStringLiteral(" · "), 0, 0);
    m_tray->showNotice(text);
    m_deps.notices.show(summary.isEmpty() ? tr("Quorvane") : summary, summary == text ? QString() : text);
}

void StatusMenuController::addShowPanel(QMenu *menu, const QString &title)
{
    // The shortcut is the global key grab's; the menu only names it, and says so when
    // the grab was refused.
    const std::optional<QKeyCombination> shortcut =
        m_deps.panelShortcut ? m_deps.panelShortcut() : std::optional<QKeyCombination>();
    const QString problem = m_deps.panelShortcutProblem ? m_deps.panelShortcutProblem() : QString();
    QString text = title;
    if (shortcut) {
        // QMenu sets the text after a tab in its shortcut column.
        const QString keys = shortcutText(*shortcut);
        text += QLatin1Char('\t') + (problem.isEmpty() ? keys : tr("%1 (unavailable)").arg(keys));
    }
    QAction *action = menu->addAction(text, this, [this] { m_deps.showPanel(); });
    if (shortcut && !problem.isEmpty()) {
        action->setToolTip(problem);
        // QMenu does not show its actions' tool tips unless told to, so the reason for the refusal
        // would stay hidden.
        menu->setToolTipsVisible(true);
    }
    // While a menu is open it holds the keyboard and the grab never sees the key: the
    // menu runs the row itself.
    if (shortcut)
        action->setShortcut(QKeySequence(*shortcut));
}

void StatusMenuController::withLiveRecord(qint64 id, std::function<void(const ClipRecord &)> then)
{
    // The context object brings the continuation back to this object's thread and drops it if the
    // controller is destroyed first. The callback is moved in because it must outlive this call.
    m_deps.store.record(id)
        .then(this,
              [this, then = std::move(then)](const std::optional<ClipRecord> &record) {
                  // An expired secret that maintenance has not purged yet is gone all the same.
                  if (record && !hasExpired(*record, m_deps.clock.now()))
                      then(*record);
              })
        .onFailed(this, [] {}); // unreadable: the store logged it, and the row does nothing
}

void StatusMenuController::rowChosen(QAction *action)
{
    // The menu reports every triggered row here, including those with a handler of their own, such
    // as the one addShowPanel adds without data. Only a row whose data reads as a number goes on.
    if (!action || !action->data().isValid())
        return;
    bool ok = false;
    const qint64 id = action->data().toLongLong(&ok);
    if (!ok)
        return;
    // The mode of the moment of the choice, not of the record's arrival.
    const RecentClipsMenu::Mode mode = m_recent->mode();
    withLiveRecord(id, [this, mode](const ClipRecord &record) {
        switch (mode) {
        case RecentClipsMenu::Mode::paste:
        case RecentClipsMenu::Mode::plainText:
            // Both modes share this call; the flag is true only for plain text.
            m_deps.coordinator.paste(record, mode == RecentClipsMenu::Mode::plainText);
            break;
        case RecentClipsMenu::Mode::copyOnly: {
            // An image is read and decoded off this thread; the answer comes back here.
            QPointer<StatusMenuController> self = this;
            // The id is copied out because the record is only a reference and may be gone by the
            // time the write answers.
            const qint64 id = *record.id;
            m_deps.coordinator.service().write(record, false, [self, id](bool written) {
                if (!self)
                    return;
                if (!written) {
                    self->showNotice(tr("Couldn’t copy the clip"));
                    return;
                }
                // The clip counts as used only once the write has succeeded.
                self->m_deps.store.markUsed(id, self->m_deps.clock.now());
            });
            break;
        }
        }
    });
}

void StatusMenuController::pinHighlighted()
{
    if (!m_highlightedID)
        return;
    // The id is passed by value, so moving the highlight while the store answers does not change
    // which clip is pinned. The new state is the opposite of the stored one, not of what the row
    // showed when the menu was built.
    withLiveRecord(*m_highlightedID, [this](const ClipRecord &record) {
        m_deps.store.setPinned(*record.id, !record.pinned).onFailed(this, [this] {
            showNotice(tr("Couldn’t change the pin"));
        });
    });
}

void StatusMenuController::deleteHighlighted()
{
    if (!m_highlightedID)
        return;
    // The store checkpoints the log after a deletion, so a deleted secret leaves it too.
    m_deps.store.deleteClip(*m_highlightedID).onFailed(this, [this] {
        showNotice(tr("Couldn’t delete the clip"));
        // onFailed has to hand back a value of the type the future carries; nothing reads it here.
        return false;
    });
}

void StatusMenuController::clearHistory()
{
    // A refusal ends here, with neither statusChanged nor historyCleared.
    if (!m_alerts.confirmClear())
        return;
    // The argument spares the pinned clips, as the question promised.
    m_deps.store.clearAll(true)
        .then(this,
              [this](qint64 deleted) {
                  qCInfo(menuLog, "history cleared: clips=%lld", static_cast<long long>(deleted));
                  m_deps.statusChanged();
                  emit historyCleared();
              })
        .onFailed(this, [this] {
            // The user must not believe a leaked secret is gone when it is not.
            m_alerts.warn(tr("Couldn’t clear the history"), describeFailure(std::current_exception()));
            // The same two steps as after a success, so a listener waiting for the end of the
            // clear is not left hanging. The default warn blocks until it is dismissed, so they
            // follow the user's answer.
            m_deps.statusChanged();
            emit historyCleared();
        });
}
