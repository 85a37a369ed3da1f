#include "statusmenu/RecentMenuBuilder.h"

#include "display/ClipDisplayKind.h"
#include "display/LocalizedRuleName.h"
#include "display/MenuRowLayout.h"
#include "display/MenuTextFit.h"
#include "display/RelativeDateText.h"
#include "display/SourceAppLookup.h"
#include "design/SymbolPainter.h"
#include "design/Theme.h"
#include "statusmenu/ClipMenuRow.h"
#include "statusmenu/ClipMenuRowAccessible.h"
#include "statusmenu/MenuThumbnails.h"

#include "capture/ClipCaptureService.h"
#include "concurrency/FutureHandOff.h"
#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "store/ClipStore.h"
#include "store/RecentClipsObservation.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QLoggingCategory>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QThreadPool>
#include <QtConcurrentRun>

#include <cmath>

namespace {
Q_LOGGING_CATEGORY(menuLog, "app.quorvane.Quorvane.menu")

constexpr int numberedRows = 9;
constexpr int prefetchCount = 20;

bool isImageRow(const ClipItem &item) { return item.kind == ClipDisplayKind::image && !item.isMasked; }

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

// A number of the menu's log line: the shortest decimal form, with at least one decimal place.
QString logNumber(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

// The row's thumbnail size, from the pixel size the clip's title gives.
QSizeF rowThumbnailSize(const ClipItem &item, double lineHeight)
{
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
    return MenuRowLayout::thumbnailSize(width, height, lineHeight);
}

bool hasExpired(const ClipRecord &record, const QDateTime &now)
{
    return record.expiresAt && *record.expiresAt * 1000 <= double(now.toMSecsSinceEpoch());
}

bool wantsThumbnail(const ClipRecord &record)
{
    return record.kind == ClipCaptureService::imageKind() && !record.isGuarded() && record.imagePath;
}
} // namespace

RecentMenuBuilder::RecentMenuBuilder(Dependencies dependencies, RecentClipsMenu *menu, QObject *parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_menu(menu),
      m_thumbnails(new MenuThumbnails(m_deps.store, menuLineHeight(), this)),
      m_countdownTick(m_deps.clock.createTimer(this))
{
    connect(m_countdownTick, &ClockTimer::timeout, this, &RecentMenuBuilder::tickCountdowns);
    // Whichever load decoded it (the prefetch, or an open row's own), the open rows of
    // that image show it.
    connect(m_thumbnails, &MenuThumbnails::landed, this, &RecentMenuBuilder::applyThumbnail);
    observe();
}

RecentMenuBuilder::~RecentMenuBuilder() = default;

void RecentMenuBuilder::observe()
{
    m_observation = m_deps.store.observeRecent(observedClips);
    connect(m_observation.get(), &RecentClipsObservation::changed, this, &RecentMenuBuilder::listChanged);
    connect(m_observation.get(), &RecentClipsObservation::failed, this, [](const DatabaseError &error) {
        // The menu keeps the last list; the next opening observes again.
        qCWarning(menuLog) << "recent clips unreadable:" << error.description();
    });
}

QList<RecentMenuBuilder::Entry> RecentMenuBuilder::prepare(const QList<ClipRecord> &records, const QDateTime &now)
{
    // Enough rows for the menu however many of the secrets among them have expired by
    // the time it opens: every row with an expiry counts as a spare.
    QList<Entry> entries;
    int pinned = 0;
    int recent = 0;
    for (const ClipRecord &record : records) {
        if (pinned == pinnedRows && recent == recentRows)
            break;
        if (!record.id || hasExpired(record, now))
            continue;
        int &taken = record.pinned ? pinned : recent;
        if (taken == (record.pinned ? pinnedRows : recentRows))
            continue;
        std::optional<ClipItem> item = ClipItem::make(record, std::nullopt, false, now);
        if (!item)
            continue;
        if (!record.expiresAt)
            ++taken;
        Entry entry{record, std::move(*item)};
        // The row never shows the content itself; a large clip is not kept twice.
        entry.record.text.reset();
        entry.record.richBlob.reset();
        entry.record.pinyin.reset();
        entry.record.initials.reset();
        entries.append(std::move(entry));
    }
    return entries;
}

std::optional<std::pair<ClipRecord, ClipItem>> RecentMenuBuilder::listed(qint64 clipID) const
{
    for (const Entry &entry : m_entries)
        if (entry.record.id == clipID)
            return std::pair(entry.record, entry.item);
    return std::nullopt;
}

void RecentMenuBuilder::listChanged(const QList<ClipRecord> &records)
{
    const quint64 generation = ++m_listGeneration;
    m_imagePaths.clear();
    for (const ClipRecord &record : records) {
        if (wantsThumbnail(record))
            m_imagePaths.append(*record.imagePath);
        if (m_imagePaths.size() == prefetchCount)
            break;
    }
    // The display forms are made on a worker: a clip of many megabytes takes a while to
    // count, and the GUI thread must not wait for it.
    whenFinished(
        QtConcurrent::run(QThreadPool::globalInstance(), &RecentMenuBuilder::prepare, records, m_deps.clock.now()),
        this, [this, generation](const QFuture<QList<Entry>> &prepared) {
            if (generation != m_listGeneration)
                return;
            const QList<Entry> entries = prepared.result();
            m_entries = entries;
            // Rows of clips no longer listed are dropped; the others are kept for reuse.
            QSet<qint64> listed;
            for (const Entry &entry : entries)
                listed.insert(*entry.record.id);
            m_rows.removeIf([&listed](const auto &row) { return !listed.contains(row.key()); });
            m_warmNext = 0;
            QTimer::singleShot(0, this, &RecentMenuBuilder::warmRows);
            // The rows' thumbnails are decoded before the menu opens, not as it does.
            QStringList paths;
            for (const Entry &entry : entries)
                if (isImageRow(entry.item) && entry.record.imagePath)
                    paths.append(*entry.record.imagePath);
            m_thumbnails->prefetch(paths);
            countBlocks();
            emit rowsPrepared();
        });
}

void RecentMenuBuilder::countBlocks()
{
    const QDateTime startOfDay = m_deps.clock.now().toLocalTime().date().startOfDay();
    m_deps.store.guardLogCountSince(startOfDay)
        .then(this,
              [this](qint64 blocked) {
                  m_blockedToday = blocked;
                  if (m_statusAction)
                      m_statusAction->setText(statusLine(m_deps.clock.now()));
              })
        .onFailed(this, [] {}); // the store logged it; the line keeps the last count
}

QString RecentMenuBuilder::statusLine(const QDateTime &) const
{
    const ClipCaptureService &capture = m_deps.capture;
    // Not started yet (the first walkthrough runs) records nothing either.
    if (capture.isPaused() || !capture.isRunning()) {
        if (capture.pausedUntil())
            return tr("Paused until %1").arg(pauseEndText(*capture.pausedUntil()));
        return tr("Paused");
    }
    if (!m_blockedToday)
        return tr("Guarding");
    return tr("Guarding · %1 blocked today").arg(*m_blockedToday);
}

QString RecentMenuBuilder::hintText()
{
    return tr("Type to jump · Alt plain text · Shift copy only · Ctrl+P pin · Ctrl+D delete");
}

void RecentMenuBuilder::build()
{
    RecentClipsMenu *menu = m_menu;
    m_countdownTick->stop();
    menu->clear();
    // Decided once per opening: the menu, its rows' icons and the shield colour agree.
    menu->setAppearance(Theme::shared().appearance());
    menu->setMode(RecentClipsMenu::Mode::paste);
    m_imageRows.clear();
    m_timeColumnWidth = 0;
    const QDateTime now = m_deps.clock.now();
    if (!m_observation->isActive())
        observe();

    auto addDisabled = [menu](const QString &text) {
        QAction *action = menu->addAction(text);
        action->setEnabled(false);
        return action;
    };

    if (m_deps.isContentHidden()) {
        addDisabled(tr("Locked — open panel to unlock"));
        menu->addSeparator();
        m_statusAction = addDisabled(statusLine(now));
        m_deps.addShowPanel(menu, tr("Open Panel"));
        menu->setMinimumWidth(0);
        countBlocks();
        qCDebug(menuLog) << "recent menu opened: locked";
        return;
    }

    QList<const Entry *> pinned;
    QList<const Entry *> recent;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (hasExpired(entry.record, now))
            continue;
        if (entry.record.pinned) {
            if (pinned.size() < pinnedRows)
                pinned.append(&entry);
        } else if (recent.size() < recentRows) {
            recent.append(&entry);
        }
    }

    int number = 1;
    QStringList inlineSizes;
    const auto add = [&](const Entry &entry) {
        if (const std::optional<QSizeF> size =
                addRow(entry, number <= numberedRows ? std::optional<int>(number) : std::nullopt, now))
            inlineSizes.append(logNumber(size->width()) + QLatin1Char('x') + logNumber(size->height()));
        ++number;
    };
    if (!pinned.isEmpty()) {
        menu->addSection(tr("Pinned"));
        for (const Entry *entry : std::as_const(pinned))
            add(*entry);
    }
    if (!recent.isEmpty()) {
        menu->addSection(tr("Recent"));
        for (const Entry *entry : std::as_const(recent))
            add(*entry);
    }
    if (pinned.isEmpty() && recent.isEmpty())
        addDisabled(tr("Nothing here yet"));

    menu->addSeparator();
    m_statusAction = addDisabled(statusLine(now));
    m_deps.addShowPanel(menu, tr("Open Panel"));
    menu->addAction(tr("Clear History…"), this, [this] { m_deps.clearHistory(); });
    QAction *hint = menu->addAction(hintText());
    hint->setEnabled(false);
    QFont small = hint->font();
    small.setPixelSize(11);
    hint->setFont(small);
    menu->setMinimumWidth(int(std::ceil(MenuRowLayout::menuWidth(m_timeColumnWidth))));
    scheduleCountdownTick(now);
    // Today's blocks as the store counts them now; the line follows when they arrive.
    countBlocks();
    qCDebug(menuLog, "recent menu opened: rows=%lld lineHeight=%f iconSlot=%f inlineThumbs=[%s] maxThumbWidth=%f",
           static_cast<long long>(pinned.size() + recent.size()), double(m_thumbnails->lineHeight()),
           MenuRowLayout::iconSlot, qPrintable(inlineSizes.join(u',')), MenuRowLayout::maxThumbWidth);
}

void RecentMenuBuilder::closed()
{
    m_countdownTick->stop();
    m_imageRows.clear();
}

QImage RecentMenuBuilder::shieldImage(Appearance appearance)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    // A pixel inside the icon's square, so the outline's tip stays whole.
    const qreal side = MenuRowLayout::iconSize;
    SymbolPainter::paint(painter, Symbol::shieldLefthalfFilled, QRectF(1, 1, side - 2, side - 2),
                         Theme::shieldSymbolProvider.resolve(appearance));
    painter.end();
    return image;
}

QImage RecentMenuBuilder::squareSlotImage(const QIcon &icon, int side)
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

QImage RecentMenuBuilder::rowIcon(const ClipItem &item, Appearance appearance)
{
    if (item.isMasked)
        return shieldImage(appearance);
    return squareSlotImage(sourceAppIcon(item.sourceBundle), int(MenuRowLayout::iconSize));
}

const ClipMenuRow &RecentMenuBuilder::cachedRow(const Entry &entry, const QDateTime &now)
{
    const ClipItem &item = entry.item;
    const Appearance appearance = m_menu->appearance();
    const qint64 id = *entry.record.id;
    if (const auto found = m_rows.constFind(id);
        found != m_rows.cend() && found->item == item && found->appearance == appearance)
        return found->row;
    // Fitting a title measures it several times in three forms; done once per clip.
    ClipMenuRow row;
    row.icon = rowIcon(item, appearance);
    row.imageRow = isImageRow(item);
    row.masked = item.isMasked;
    row.monospaced = item.isMonospaced;
    row.title = item.title.isEmpty() ? QStringLiteral(" ") : MenuTextFit::flattened(item.title);
    row.middle = item.kind == ClipDisplayKind::file || item.title.startsWith(QLatin1Char('/'))
                 || item.title.startsWith(QLatin1String("~/"));
    row.imageText = item.imageDimensions.value_or(QString());
    row.expiresAt = item.expiresAt;
    row.labels = {QString(), tr("Paste as Plain Text"), tr("Copy Only")};
    row.update(m_menu->rowFonts(), now);
    return m_rows.insert(id, CachedRow{item, appearance, std::move(row)})->row;
}

void RecentMenuBuilder::warmRows()
{
    const QDateTime now = m_deps.clock.now();
    // A couple of rows per turn of the event loop: each is a fraction of a millisecond.
    for (int made = 0; made < 2 && m_warmNext < m_entries.size(); ++m_warmNext) {
        const Entry &entry = m_entries.at(m_warmNext);
        if (hasExpired(entry.record, now) || m_rows.contains(*entry.record.id))
            continue;
        cachedRow(entry, now);
        ++made;
    }
    if (m_warmNext < m_entries.size())
        QTimer::singleShot(0, this, &RecentMenuBuilder::warmRows);
}

std::optional<QSizeF> RecentMenuBuilder::addRow(const Entry &entry, std::optional<int> number, const QDateTime &now)
{
    const ClipRecord &record = entry.record;
    const ClipItem *item = &entry.item;
    const ClipMenuRow::Fonts &fonts = m_menu->rowFonts();

    ClipMenuRow row = cachedRow(entry, now);
    row.time = relativeDateText(item->lastUsedAt, now);
    if (number)
        row.shortcut = QKeySequence(Qt::ControlModifier | Qt::Key(Qt::Key_0 + *number))
                           .toString(QKeySequence::NativeText);
    std::optional<QSizeF> thumbnailSize;
    if (row.imageRow && record.imagePath) {
        thumbnailSize = rowThumbnailSize(*item, m_thumbnails->lineHeight());
        row.thumbnail = rowThumbnail(*record.imagePath, *thumbnailSize);
    }
    // Only a countdown that changed width fits the title again.
    row.update(fonts, now);
    m_timeColumnWidth = std::max(m_timeColumnWidth, MenuTextFit::width(row.time, fonts.small));

    // What the menu sizes each row by (the row itself is painted), per form.
    QStringList titles;
    for (int form = 0; form < ClipMenuRow::formCount; ++form)
        titles.append(escapedTitle(row.prefix(form) + row.fitted.at(form) + row.countdown) + QLatin1Char('\t')
                      + row.time);

    QString label;
    if (item->isMasked) {
        const QString name = item->ruleID ? localizedRuleName(*item->ruleID) : tr("Sensitive item");
        const std::optional<double> remaining = row.remainingSeconds(now);
        label = remaining ? tr("Sensitive item, %1, destroys in %2 seconds").arg(name).arg(qint64(std::ceil(*remaining)))
                          : tr("Sensitive item, %1").arg(name);
    } else {
        label = title(item->kind) + QStringLiteral(", ") + item->title.left(60);
    }
    // Labelled before the menu holds it, so the menu never speaks of it otherwise.
    auto *action = new QAction(titles.first(), m_menu);
    action->setToolTip(label);
    ClipMenuRowAccessible::setLabel(action, label);
    m_menu->addAction(action);
    action->setData(QVariant::fromValue<qint64>(*record.id));
    action->setProperty(RecentClipsMenu::titlesProperty, titles);
    if (row.imageRow && record.imagePath)
        m_imageRows[*record.imagePath].append(action);
    if (number)
        action->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key(Qt::Key_0 + *number)));
    m_menu->setRow(action, std::move(row));
    return thumbnailSize;
}

std::optional<QImage> RecentMenuBuilder::rowThumbnail(const QString &path, const QSizeF &size)
{
    if (std::optional<QImage> image = m_thumbnails->cachedImage(path))
        return image;
    m_thumbnails->loadThumbnail(path, {});
    // A placeholder of the final size, so the row keeps its width when the image lands.
    return MenuThumbnails::placeholderThumbnail(size);
}

void RecentMenuBuilder::applyThumbnail(const QString &path, const QImage &image)
{
    for (const QPointer<QAction> &action : m_imageRows.value(path)) {
        if (ClipMenuRow *row = action ? m_menu->row(action) : nullptr) {
            row->thumbnail = image;
            m_menu->updateRow(action);
        }
    }
}

void RecentMenuBuilder::scheduleCountdownTick(const QDateTime &now)
{
    std::optional<qint64> next;
    for (QAction *action : m_menu->rowActions()) {
        const ClipMenuRow *row = m_menu->row(action);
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

void RecentMenuBuilder::tickCountdowns()
{
    const QDateTime now = m_deps.clock.now();
    const ClipMenuRow::Fonts &fonts = m_menu->rowFonts();
    for (QAction *action : m_menu->rowActions()) {
        ClipMenuRow *row = m_menu->row(action);
        if (!row->expiresAt || !action->isEnabled())
            continue;
        if (row->update(fonts, now)) {
            QStringList titles = action->property(RecentClipsMenu::titlesProperty).toStringList();
            for (int form = 0; form < titles.size(); ++form)
                titles[form] = escapedTitle(row->prefix(form) + row->fitted.at(form) + row->countdown)
                               + QLatin1Char('\t') + row->time;
            action->setProperty(RecentClipsMenu::titlesProperty, titles);
            action->setText(titles.value(int(m_menu->mode())));
            m_menu->updateRow(action);
        }
        if (row->hasExpired(now)) {
            // The secret is destroyed: its row can no longer be chosen, pinned or previewed.
            action->setEnabled(false);
            emit rowExpired(action->data().toLongLong());
        }
    }
    scheduleCountdownTick(now);
}

void RecentMenuBuilder::prefetchThumbnails()
{
    m_thumbnails->prefetch(m_imagePaths);
}
