#include "statusmenu/StatusMenuController.h"

#include "shell/ClipDisplayKind.h"
#include "shell/ClipItem.h"
#include "shell/CountdownFormat.h"
#include "shell/LocalizedRuleName.h"
#include "shell/MenuRowLayout.h"
#include "shell/MenuTextFit.h"
#include "shell/RelativeDateText.h"
#include "shell/ShortcutCombination.h"
#include "shell/SourceAppLookup.h"
#include "shell/Theme.h"
#include "statusmenu/ClipMenuRow.h"
#include "statusmenu/HoverPreviewController.h"
#include "statusmenu/MenuThumbnails.h"
#include "statusmenu/StatusGlyphIconEngine.h"
#include "statusmenu/TrayGlyphInk.h"
#include "statusmenu/StatusMenu.h"

#include "capture/ClipCaptureService.h"
#include "capture/FailureDescription.h"
#include "paste/PasteCoordinator.h"
#include "paste/PasteService.h"
#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "platform/LoginItem.h"
#include "platform/Notices.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipRepository.h"
#include "storage/GuardLogRepository.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>
#include <QLocale>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <cmath>

namespace {
Q_LOGGING_CATEGORY(menuLog, "quorvane.menu")

constexpr int clipsRead = 200;
constexpr int pinnedRows = 5;
constexpr int recentRows = 15;
constexpr int numberedRows = 9;
constexpr auto noticeDuration = std::chrono::seconds(4);
constexpr int syncThumbnailsPerBuild = 6;
// The longest the opening menu waits for them.
constexpr std::chrono::milliseconds syncThumbnailPatience{30};
constexpr int prefetchRead = 60;
constexpr int prefetchCount = 20;

bool isImageRow(const ClipItem &item) { return item.kind == ClipDisplayKind::image && !item.isMasked; }

// The amber shield of a protected clip, in place of its source's icon.
QImage shieldImage(Appearance appearance)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shield;
    shield.moveTo(8, 1.5);
    shield.lineTo(14, 3.5);
    shield.cubicTo(14, 9.5, 12, 12.5, 8, 14.5);
    shield.cubicTo(4, 12.5, 2, 9.5, 2, 3.5);
    shield.closeSubpath();
    const QColor amber = Theme::shieldSymbolProvider.resolve(appearance);
    painter.setPen(QPen(amber, 1.3));
    painter.drawPath(shield);
    QPainterPath left;
    left.moveTo(8, 1.5);
    left.lineTo(8, 14.5);
    left.cubicTo(4, 12.5, 2, 9.5, 2, 3.5);
    left.closeSubpath();
    painter.fillPath(left, amber);
    painter.end();
    return image;
}

// Ampersands in a clip's text must not become mnemonics of its row.
QString escapedTitle(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

double menuLineHeight()
{
    return ClipMenuRow::Fonts::forMenu(QApplication::font("QMenu")).lineHeight();
}

QString pauseEndText(const QDateTime &until)
{
    return QLocale().toString(until.toLocalTime().time(), QLocale::ShortFormat);
}

bool hasExpired(const ClipRecord &record, const QDateTime &now)
{
    return record.expiresAt && *record.expiresAt * 1000 <= double(now.toMSecsSinceEpoch());
}
} // namespace

StatusMenuController::StatusMenuController(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_management(new StatusMenu),
      m_recent(new RecentClipsMenu(m_deps.clock))
{
    m_management->setAccessibleName(tr("Quorvane"));
    m_alerts.confirmClear = [] {
        // The question is the alert's message and its title; the consequence follows it.
        const QString message = tr("Clear clipboard history?");
        QMessageBox box(QMessageBox::Warning, message, message);
        box.setInformativeText(tr("All items except pinned ones will be permanently deleted. This can’t be undone."));
        QPushButton *clear = box.addButton(tr("Clear"), QMessageBox::DestructiveRole);
        box.addButton(tr("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(clear);
        box.exec();
        return box.clickedButton() == static_cast<QAbstractButton *>(clear);
    };
    m_alerts.warn = [](const QString &message, const QString &detail) {
        QMessageBox box(QMessageBox::Warning, message, detail, QMessageBox::Ok);
        box.setText(message);
        box.setInformativeText(detail);
        box.exec();
    };
    m_noticeEnd = m_deps.clock.createTimer(this);
    connect(m_noticeEnd, &ClockTimer::timeout, this, [this] {
        if (m_tray)
            m_tray->setToolTip(tr("Quorvane"));
    });
    m_trayWait = m_deps.clock.createTimer(this);
    connect(m_trayWait, &ClockTimer::timeout, this, &StatusMenuController::installTrayIcon);
    m_countdownTick = m_deps.clock.createTimer(this);
    connect(m_countdownTick, &ClockTimer::timeout, this, &StatusMenuController::tickCountdowns);
    m_recent->onPinHighlighted = [this] { pinHighlighted(); };
    m_recent->onDeleteHighlighted = [this] { deleteHighlighted(); };
    connect(m_recent, &QMenu::hovered, this, [this](QAction *action) {
        const QVariant id = action ? action->data() : QVariant();
        m_highlightedID = (id.isValid() && !m_deps.isContentHidden()) ? std::optional<qint64>(id.toLongLong())
                                                                      : std::nullopt;
        std::optional<int> anchor;
        if (m_highlightedID)
            anchor = m_recent->mapToGlobal(m_recent->actionGeometry(action).center()).y();
        m_preview->setMenuContentSize(m_recent->contentsRect().size());
        m_preview->schedulePreview(m_highlightedID, anchor);
    });
    connect(m_recent, &QMenu::aboutToHide, this, [this] {
        m_countdownTick->stop();
        prefetchThumbnails();
        m_preview->hidePreview();
        m_imageRows.clear();
        m_highlightedID.reset();
    });
    m_thumbnails = new MenuThumbnails(m_deps.database.imageStore(), menuLineHeight(), this);
    m_preview = new HoverPreviewController(m_deps.database, m_deps.clock, this);
    m_preview->setMenu(m_recent);
    connect(m_recent, &QMenu::triggered, this, &StatusMenuController::rowChosen);
    // A change of appearance re-colours an open menu, its shields included.
    connect(&Theme::shared(), &Theme::appearanceChanged, this, [this](Appearance appearance) {
        m_management->setAppearance(appearance);
        m_recent->setAppearance(appearance);
        for (QAction *action : m_recent->rowActions())
            if (ClipMenuRow *row = m_recent->row(action); row->masked)
                row->icon = shieldImage(appearance);
    });
}

StatusMenuController::~StatusMenuController()
{
    delete m_management;
    delete m_recent;
}

QPainterPath StatusMenuController::statusGlyph()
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

QIcon StatusMenuController::statusIcon(Appearance panel)
{
    return statusIcon(TrayGlyphInk::forAppearance(panel));
}

QIcon StatusMenuController::statusIcon(const QColor &ink, const QString &iconName)
{
    return QIcon(new StatusGlyphIconEngine(statusGlyph(), ink, iconName));
}

void StatusMenuController::installTrayIcon()
{
    if (m_tray)
        return;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // No StatusNotifierWatcher and no XEmbed tray yet: look again later; the global
        // shortcut keeps working meanwhile.
        m_trayWait->start(trayRetryInterval);
        return;
    }
    m_trayWait->stop();
    m_tray = new QSystemTrayIcon(this);
    updateTrayIcon();
    connect(&Theme::shared(), &Theme::appearanceChanged, m_tray, [this] {
        // The desktop's colours changed, and the tray's may have with them.
        m_trayBackground.reset();
        updateTrayIcon();
        sampleTrayBackground();
    });
    m_tray->setToolTip(tr("Quorvane"));
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        m_deps.coordinator.captureTarget();
        const bool management = reason == QSystemTrayIcon::Context
                                || (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier);
        openMenu(management ? m_management : m_recent);
    });
    qApp->installEventFilter(this);
    m_tray->show();
}

void StatusMenuController::updateTrayIcon()
{
    // Without a sample of the tray (a StatusNotifierItem host, or nothing read yet), the
    // desktop's colour scheme stands for the tray's.
    const QColor ink = m_trayBackground ? TrayGlyphInk::forBackground(*m_trayBackground)
                                        : TrayGlyphInk::forAppearance(Theme::shared().appearance());
    // The symbolic icon goes by name only where it is installed, or a host would look
    // for it in vain.
    const QString name = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("icons/hicolor/symbolic/apps/%1.svg").arg(symbolicIconName))
                                 .isEmpty()
                             ? QString()
                             : symbolicIconName;
    if (ink == m_trayInk && name == m_trayIconName)
        return;
    m_trayInk = ink;
    m_trayIconName = name;
    m_tray->setIcon(statusIcon(ink, name));
}

bool StatusMenuController::eventFilter(QObject *watched, QEvent *event)
{
    // An XEmbed tray shows the icon in a widget of Qt's own, made anew whenever a tray
    // appears; each time it is painted, read the tray's colour around the glyph once the
    // paint has reached the screen. A StatusNotifierItem host has no such widget: it
    // draws the icon itself.
    if (event->type() == QEvent::Paint && !m_samplePending && watched->isWidgetType()
        && watched->objectName() == QLatin1String("QSystemTrayIconSys")) {
        m_samplePending = true;
        QMetaObject::invokeMethod(this, &StatusMenuController::sampleTrayBackground, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void StatusMenuController::sampleTrayBackground()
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
    if (!background || background == m_trayBackground)
        return;
    qCDebug(menuLog) << "tray background" << background->name() << "glyph"
                     << TrayGlyphInk::forBackground(*background).name();
    m_trayBackground = background;
    updateTrayIcon();
}

void StatusMenuController::openMenu(QMenu *menu)
{
    if (menu == m_recent)
        buildRecentMenu();
    else
        buildManagementMenu();
    menu->popup(QCursor::pos());
}

void StatusMenuController::showNotice(const QString &text)
{
    const QString summary = text.section(QStringLiteral(" · "), 0, 0);
    if (m_tray)
        m_tray->setToolTip(text);
    m_deps.notices.show(summary.isEmpty() ? tr("Quorvane") : summary, summary == text ? QString() : text);
    m_noticeEnd->start(noticeDuration);
}

void StatusMenuController::buildManagementMenu()
{
    StatusMenu *menu = m_management;
    menu->clear();
    menu->setAppearance(Theme::shared().appearance());
    addShowPanel(menu, tr("Show Panel"));
    menu->addSeparator();

    const ClipCaptureService &capture = m_deps.capture;
    if (!capture.isPaused()) {
        QMenu *pause = menu->addMenu(tr("Pause Recording"));
        const std::pair<QString, int> choices[] = {
            {tr("5 Minutes"), 5}, {tr("1 Hour"), 60}, {tr("Until Resumed"), 0}};
        for (const auto &[title, minutes] : choices) {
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
    menu->addAction(tr("Clear History…"), this, &StatusMenuController::clearHistory);
    menu->addSeparator();

    QAction *login = menu->addAction(tr("Launch at Login"), this, &StatusMenuController::toggleLaunchAtLogin);
    login->setCheckable(true);
    login->setChecked(m_deps.loginItem.status() == LoginItem::Status::enabled);

    // XTest is granted by the X server itself: there is no settings page to send the
    // user to, so the row only reports it.
    if (m_deps.coordinator.service().isTrusted()) {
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

QAction *StatusMenuController::addShowPanel(QMenu *menu, const QString &title)
{
    // The shortcut is the global key grab's; the menu only names it, and says so when
    // the grab was refused.
    const std::optional<QKeyCombination> shortcut =
        m_deps.panelShortcut ? m_deps.panelShortcut() : std::optional<QKeyCombination>();
    const QString problem = m_deps.panelShortcutProblem ? m_deps.panelShortcutProblem() : QString();
    QString text = title;
    if (shortcut) {
        const QString keys = shortcutText(*shortcut);
        text += QLatin1Char('\t') + (problem.isEmpty() ? keys : tr("%1 (unavailable)").arg(keys));
    }
    QAction *action = menu->addAction(text, this, [this] { m_deps.showPanel(); });
    if (shortcut && !problem.isEmpty()) {
        action->setToolTip(problem);
        menu->setToolTipsVisible(true);
    }
    // While a menu is open it holds the keyboard and the grab never sees the key: the
    // menu runs the row itself.
    if (shortcut)
        action->setShortcut(QKeySequence(*shortcut));
    return action;
}

QString StatusMenuController::hintText()
{
    return tr("Type to jump · Alt plain text · Shift copy only · Ctrl+P pin · Ctrl+D delete");
}

QString StatusMenuController::statusLine(const QDateTime &now) const
{
    const ClipCaptureService &capture = m_deps.capture;
    if (capture.isPaused()) {
        if (capture.pausedUntil())
            return tr("Paused until %1").arg(pauseEndText(*capture.pausedUntil()));
        return tr("Paused");
    }
    qint64 blocked = 0;
    try {
        const QDateTime startOfDay = now.toLocalTime().date().startOfDay();
        blocked = GuardLogRepository(m_deps.database).countSince(startOfDay);
    } catch (...) {
        qCWarning(menuLog) << "guard log unreadable:" << describeFailure(std::current_exception());
    }
    return tr("Guarding · %1 blocked today").arg(blocked);
}

void StatusMenuController::buildRecentMenu()
{
    RecentClipsMenu *menu = m_recent;
    m_countdownTick->stop();
    menu->clear();
    // Decided once per opening: the menu, its rows' icons and the shield colour agree.
    menu->setAppearance(Theme::shared().appearance());
    menu->setMode(RecentClipsMenu::Mode::paste);
    m_highlightedID.reset();
    m_imageRows.clear();
    m_syncThumbnailsLeft = syncThumbnailsPerBuild;
    m_timeColumnWidth = 0;
    const QDateTime now = m_deps.clock.now();

    auto addDisabled = [menu](const QString &text) { menu->addAction(text)->setEnabled(false); };

    if (m_deps.isContentHidden()) {
        addDisabled(tr("Locked — open panel to unlock"));
        menu->addSeparator();
        addDisabled(statusLine(now));
        addShowPanel(menu, tr("Open Panel"));
        menu->setMinimumWidth(0);
        qCInfo(menuLog) << "recent menu opened: locked";
        return;
    }

    QList<ClipRecord> clips;
    try {
        clips = ClipRepository(m_deps.database).recentClips(clipsRead, 0);
    } catch (...) {
        qCWarning(menuLog) << "recent clips unreadable:" << describeFailure(std::current_exception());
    }
    QList<ClipRecord> pinned;
    QList<ClipRecord> recent;
    for (const ClipRecord &record : std::as_const(clips)) {
        if (hasExpired(record, now))
            continue;
        if (record.pinned) {
            if (pinned.size() < pinnedRows)
                pinned.append(record);
        } else if (recent.size() < recentRows) {
            recent.append(record);
        }
    }

    // The first thumbnails missing from the cache are decoded now, side by side, so the
    // menu opens with them; the others, and any that take too long, arrive while it is
    // open.
    QStringList decodeNow;
    for (const ClipRecord &record : pinned + recent) {
        if (decodeNow.size() == m_syncThumbnailsLeft)
            break;
        if (record.kind == ClipCaptureService::imageKind() && !record.isGuarded() && record.imagePath
            && !m_thumbnails->contains(*record.imagePath) && !m_thumbnails->isLoading(*record.imagePath)
            && !decodeNow.contains(*record.imagePath))
            decodeNow.append(*record.imagePath);
    }
    QPointer<StatusMenuController> self(this);
    m_thumbnails->decodeNow(decodeNow, syncThumbnailPatience, [self](const QString &path, const QImage &image) {
        if (self)
            self->applyThumbnail(path, image);
    });
    m_syncThumbnailsLeft -= int(decodeNow.size());

    int number = 1;
    if (!pinned.isEmpty()) {
        menu->addSection(tr("Pinned"));
        for (const ClipRecord &record : std::as_const(pinned))
            addRow(record, number <= numberedRows ? std::optional<int>(number) : std::nullopt, now), ++number;
    }
    if (!recent.isEmpty()) {
        menu->addSection(tr("Recent"));
        for (const ClipRecord &record : std::as_const(recent))
            addRow(record, number <= numberedRows ? std::optional<int>(number) : std::nullopt, now), ++number;
    }
    if (pinned.isEmpty() && recent.isEmpty())
        addDisabled(tr("Nothing here yet"));

    menu->addSeparator();
    addDisabled(statusLine(now));
    addShowPanel(menu, tr("Open Panel"));
    menu->addAction(tr("Clear History…"), this, &StatusMenuController::clearHistory);
    QAction *hint = menu->addAction(hintText());
    hint->setEnabled(false);
    QFont small = hint->font();
    small.setPixelSize(11);
    hint->setFont(small);
    menu->setMinimumWidth(int(std::ceil(MenuRowLayout::menuWidth(m_timeColumnWidth))));
    scheduleCountdownTick(now);
    qCInfo(menuLog) << "recent menu opened: rows=" << pinned.size() + recent.size()
                    << "lineHeight=" << m_thumbnails->lineHeight();
}

QImage StatusMenuController::squareSlotImage(const QIcon &icon, int side)
{
    QImage image(2 * side, 2 * side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    // The icon keeps its aspect, centred in the square.
    icon.paint(&painter, QRect(0, 0, side, side), Qt::AlignCenter);
    painter.end();
    return image;
}

QImage StatusMenuController::rowIcon(const ClipItem &item, Appearance appearance)
{
    if (item.isMasked)
        return shieldImage(appearance);
    return squareSlotImage(sourceAppIcon(item.sourceBundle), int(MenuRowLayout::iconSize));
}

void StatusMenuController::addRow(const ClipRecord &record, std::optional<int> number, const QDateTime &now)
{
    if (!record.id)
        return;
    const std::optional<ClipItem> item = ClipItem::make(record, std::nullopt, false, now);
    if (!item)
        return;
    const ClipMenuRow::Fonts &fonts = m_recent->rowFonts();

    ClipMenuRow row;
    row.icon = rowIcon(*item, m_recent->appearance());
    row.imageRow = isImageRow(*item);
    row.masked = item->isMasked;
    row.monospaced = item->isMonospaced;
    row.title = item->title.isEmpty() ? QStringLiteral(" ") : MenuTextFit::flattened(item->title);
    row.middle = item->kind == ClipDisplayKind::file || item->title.startsWith(QLatin1Char('/'))
                 || item->title.startsWith(QLatin1String("~/"));
    row.imageText = item->imageDimensions.value_or(QString());
    row.expiresAt = item->expiresAt;
    row.time = relativeDateText(item->lastUsedAt, now);
    row.labels = {QString(), tr("Paste as Plain Text"), tr("Copy Only")};
    if (number)
        row.shortcut = QKeySequence(Qt::ControlModifier | Qt::Key(Qt::Key_0 + *number))
                           .toString(QKeySequence::NativeText);
    if (row.imageRow && record.imagePath)
        row.thumbnail = rowThumbnail(*item, record);
    row.update(fonts, now);
    m_timeColumnWidth = std::max(m_timeColumnWidth, MenuTextFit::width(row.time, fonts.small));

    // What screen readers and type-to-jump read; the row itself is painted.
    QStringList titles;
    for (int form = 0; form < ClipMenuRow::formCount; ++form)
        titles.append(escapedTitle(row.prefix(form) + row.fitted.at(form) + row.countdown) + QLatin1Char('\t')
                      + row.time);

    QAction *action = m_recent->addAction(titles.first());
    action->setData(QVariant::fromValue<qint64>(*record.id));
    action->setProperty(RecentClipsMenu::titlesProperty, titles);
    if (row.imageRow && record.imagePath)
        m_imageRows[*record.imagePath].append(action);
    if (number)
        action->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key(Qt::Key_0 + *number)));
    if (item->isMasked) {
        const QString name = item->ruleID ? localizedRuleName(*item->ruleID) : tr("Sensitive item");
        const std::optional<double> remaining = row.remainingSeconds(now);
        action->setToolTip(remaining ? tr("Sensitive item, %1, destroys in %2 seconds")
                                           .arg(name)
                                           .arg(qint64(std::ceil(*remaining)))
                                     : tr("Sensitive item, %1").arg(name));
    } else {
        action->setToolTip(title(item->kind) + QStringLiteral(", ") + item->title.left(60));
    }
    m_recent->setRow(action, std::move(row));
}

std::optional<QImage> StatusMenuController::rowThumbnail(const ClipItem &item, const ClipRecord &record)
{
    const QString &path = *record.imagePath;
    int width = 3;
    int height = 2;
    if (item.imageDimensions) {
        const QStringList parts = item.imageDimensions->split(QChar(0x00D7), Qt::SkipEmptyParts);
        bool okWidth = false;
        bool okHeight = false;
        if (parts.size() == 2) {
            const int w = parts.at(0).trimmed().toInt(&okWidth);
            const int h = parts.at(1).trimmed().toInt(&okHeight);
            if (okWidth && okHeight)
                width = w, height = h;
        }
    }
    const QSizeF size = MenuRowLayout::thumbnailSize(width, height, m_thumbnails->lineHeight());
    if (std::optional<QImage> image = m_thumbnails->cachedImage(path))
        return image;
    QPointer<StatusMenuController> self(this);
    m_thumbnails->loadThumbnail(path, [self, path](const QImage &loaded) {
        if (self)
            self->applyThumbnail(path, loaded);
    });
    // A placeholder of the final size, so the row keeps its width when the image lands.
    return MenuThumbnails::placeholderThumbnail(size);
}

void StatusMenuController::applyThumbnail(const QString &path, const QImage &image)
{
    for (const QPointer<QAction> &action : m_imageRows.value(path)) {
        if (ClipMenuRow *row = action ? m_recent->row(action) : nullptr) {
            row->thumbnail = image;
            m_recent->updateRow(action);
        }
    }
}

void StatusMenuController::scheduleCountdownTick(const QDateTime &now)
{
    std::optional<qint64> next;
    for (QAction *action : m_recent->rowActions()) {
        const ClipMenuRow *row = m_recent->row(action);
        if (!row->expiresAt || !action->isEnabled())
            continue;
        const qint64 left = now.msecsTo(*row->expiresAt);
        // The shown whole second (rounded up) changes when `left` crosses the next
        // multiple of a second; at zero the row expires.
        const qint64 due = left <= 0 ? 0 : (left % 1000 == 0 ? 1000 : left % 1000);
        next = std::min(next.value_or(due), due);
    }
    if (next)
        m_countdownTick->start(std::chrono::milliseconds(*next));
    else
        m_countdownTick->stop();
}

void StatusMenuController::tickCountdowns()
{
    const QDateTime now = m_deps.clock.now();
    const ClipMenuRow::Fonts &fonts = m_recent->rowFonts();
    for (QAction *action : m_recent->rowActions()) {
        ClipMenuRow *row = m_recent->row(action);
        if (!row->expiresAt || !action->isEnabled())
            continue;
        if (row->update(fonts, now)) {
            QStringList titles = action->property(RecentClipsMenu::titlesProperty).toStringList();
            for (int form = 0; form < titles.size(); ++form)
                titles[form] = escapedTitle(row->prefix(form) + row->fitted.at(form) + row->countdown)
                               + QLatin1Char('\t') + row->time;
            action->setProperty(RecentClipsMenu::titlesProperty, titles);
            action->setText(titles.value(int(m_recent->mode())));
            m_recent->updateRow(action);
        }
        if (row->hasExpired(now)) {
            // The secret is destroyed: its row can no longer be chosen, pinned or previewed.
            action->setEnabled(false);
            if (m_highlightedID == action->data().toLongLong()) {
                m_highlightedID.reset();
                m_preview->schedulePreview(std::nullopt, std::nullopt);
            }
        }
    }
    scheduleCountdownTick(now);
}

void StatusMenuController::prefetchThumbnails()
{
    QList<ClipRecord> clips;
    try {
        clips = ClipRepository(m_deps.database).recentClips(prefetchRead, 0);
    } catch (...) {
        return;
    }
    QStringList paths;
    for (const ClipRecord &record : std::as_const(clips)) {
        if (record.kind == ClipCaptureService::imageKind() && !record.isGuarded() && record.imagePath)
            paths.append(*record.imagePath);
        if (paths.size() == prefetchCount)
            break;
    }
    m_thumbnails->prefetch(paths);
}

std::optional<ClipRecord> StatusMenuController::liveRecord(qint64 id) const
{
    try {
        std::optional<ClipRecord> record = ClipRepository(m_deps.database).record(id);
        // An expired secret that maintenance has not purged yet is gone all the same.
        if (record && hasExpired(*record, m_deps.clock.now()))
            return std::nullopt;
        return record;
    } catch (...) {
        qCWarning(menuLog) << "clip unreadable:" << describeFailure(std::current_exception());
        return std::nullopt;
    }
}

std::optional<ClipRecord> StatusMenuController::recordForAction(const QAction *action) const
{
    if (!action || !action->data().isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 id = action->data().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return liveRecord(id);
}

void StatusMenuController::rowChosen(QAction *action)
{
    const std::optional<ClipRecord> record = recordForAction(action);
    if (!record)
        return;
    switch (m_recent->mode()) {
    case RecentClipsMenu::Mode::paste:
    case RecentClipsMenu::Mode::plainText:
        m_deps.coordinator.paste(*record, m_recent->mode() == RecentClipsMenu::Mode::plainText);
        break;
    case RecentClipsMenu::Mode::copyOnly:
        if (!m_deps.coordinator.service().write(*record, false)) {
            showNotice(tr("Couldn’t copy the clip"));
            return;
        }
        try {
            ClipRepository(m_deps.database).markUsed(*record->id, m_deps.clock.now());
        } catch (...) {
            qCWarning(menuLog) << "mark used failed:" << describeFailure(std::current_exception());
        }
        break;
    }
}

void StatusMenuController::pinHighlighted()
{
    if (!m_highlightedID)
        return;
    const std::optional<ClipRecord> record = liveRecord(*m_highlightedID);
    if (!record)
        return;
    try {
        ClipRepository(m_deps.database).setPinned(*m_highlightedID, !record->pinned);
    } catch (...) {
        qCWarning(menuLog) << "pin failed:" << describeFailure(std::current_exception());
        showNotice(tr("Couldn’t change the pin"));
    }
}

void StatusMenuController::deleteHighlighted()
{
    if (!m_highlightedID)
        return;
    try {
        const ClipRepository repository(m_deps.database);
        const std::optional<ClipRecord> record = repository.record(*m_highlightedID);
        if (!record)
            return;
        repository.deleteClip(*m_highlightedID);
        if (record->isGuarded())
            m_deps.database.checkpoint();
    } catch (...) {
        qCWarning(menuLog) << "delete failed:" << describeFailure(std::current_exception());
        showNotice(tr("Couldn’t delete the clip"));
    }
}

void StatusMenuController::clearHistory()
{
    if (!m_alerts.confirmClear())
        return;
    try {
        ClipRepository(m_deps.database).clearAll(true);
        m_deps.database.checkpoint();
    } catch (...) {
        // The user must not believe a leaked secret is gone when it is not.
        m_alerts.warn(tr("Couldn’t clear the history"), describeFailure(std::current_exception()));
    }
    m_deps.statusChanged();
}

void StatusMenuController::toggleLaunchAtLogin()
{
    LoginItem &item = m_deps.loginItem;
    try {
        if (item.status() == LoginItem::Status::enabled)
            item.unregisterItem();
        else
            item.registerItem();
    } catch (...) {
        m_alerts.warn(tr("Couldn’t change Launch at Login"), describeFailure(std::current_exception()));
    }
}
