#include "panel/PanelViewModel.h"

#include "palette/ActionPalette.h"
#include "panel/PanelKeyTable.h"
#include "panel/PanelSections.h"
#include "paste/PasteCoordinator.h"
#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "platform/DeviceOwnerAuthentication.h"
#include "platform/SystemWakeEvents.h"
#include "search/ClipSearch.h"
#include "shell/AppLock.h"
#include "shell/SettingsStore.h"
#include "shell/SourceAppLookup.h"
#include "storage/ClipDatabase.h"
#include "storage/ClipStore.h"
#include "storage/EncryptedImageStore.h"
#include "storage/ImageThumbnailer.h"
#include "storage/RecentClipsObservation.h"

#include <QBuffer>
#include <QFuture>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPointer>
#include <QSettings>
#include <QThreadPool>

#include <algorithm>

Q_LOGGING_CATEGORY(panelLog, "app.quorvane.Quorvane.panel")

namespace {

const QString previewWrapKey = QStringLiteral("previewWrap");

QDateTime fromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), QTimeZone::utc());
}

using BuiltClips = QHash<qint64, std::pair<ClipRecord, ClipItem>>;

// Display items of records: an unchanged record keeps the item already built from it
// (which also keeps the comparisons of the lists on the GUI thread cheap: equal items
// share their text), a changed one keeps its inspection, found among the clips built
// before or the `others` listed beside them. Any thread.
QList<ClipItem> buildItems(const QList<ClipRecord> &records, const BuiltClips &built, const QList<ClipItem> &others,
                           const QDateTime &now)
{
    QHash<qint64, ContentInspection> inspections;
    for (const ClipItem &item : others)
        if (item.inspection)
            inspections.insert(item.id, *item.inspection);
    QList<ClipItem> items;
    items.reserve(records.size());
    for (const ClipRecord &record : records) {
        std::optional<ContentInspection> inspection;
        if (record.id) {
            const auto previous = built.constFind(*record.id);
            if (previous != built.cend()) {
                if (previous->first == record) {
                    items.append(previous->second);
                    continue;
                }
                inspection = previous->second.inspection;
            }
            if (!inspection) {
                const auto found = inspections.constFind(*record.id);
                if (found != inspections.cend())
                    inspection = *found;
            }
        }
        if (std::optional<ClipItem> item = ClipItem::make(record, std::move(inspection), true, now))
            items.append(std::move(*item));
    }
    return items;
}

// Lets the last reference to replaced data go on a worker: freeing a list of large
// clips would otherwise hold up the GUI thread.
template <typename T>
void releaseOn(QThreadPool *workers, T &&old)
{
    workers->start([old = std::forward<T>(old)] {});
}

QByteArray decrypted(const EncryptedImageStore &images, const QString &path)
{
    try {
        return images.load(path);
    } catch (const std::exception &error) {
        qCInfo(panelLog) << "image did not load:" << error.what();
    } catch (...) {
        qCInfo(panelLog) << "image did not load";
    }
    return {};
}

// The image decoded, scaled down to fit `box` when larger, ready to paint.
QImage decodedImage(const QByteArray &bytes, int box)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > box || size.height() > box))
        reader.setScaledSize(size.scaled(box, box, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool hasExpired(const ClipRecord &record, const QDateTime &now)
{
    return record.expiresAt && fromSeconds(*record.expiresAt) <= now;
}

// The outcome of a store call: its result, or none when it failed.
template <typename T>
std::optional<T> outcome(QFuture<T> &future)
{
    try {
        return future.result();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

PanelViewModel::PanelViewModel(ClipStore &store, PasteCoordinator &coordinator, const Clock &clock,
                               DeviceOwnerAuthentication &authentication, SettingsStore *settings,
                               QSettings *defaults, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_coordinator(coordinator)
    , m_clock(clock)
    , m_authentication(authentication)
    , m_defaults(defaults)
    , m_workers(new QThreadPool(this))
    , m_settings(settings)
    , m_palette(new ActionPalette(coordinator, clock, settings, this))
{
    m_palette->onHide = [this] {
        if (onHide)
            onHide();
    };
    connect(m_palette, &ActionPalette::paletteOpenChanged, this, &PanelViewModel::paletteOpenChanged);
    m_workers->setMaxThreadCount(2);
    if (m_defaults) {
        const QVariant stored = m_defaults->value(previewWrapKey);
        // QSettings files keep Booleans as text; anything else reads as the default.
        if (stored.typeId() == QMetaType::Bool)
            m_wrapPreview = stored.toBool();
        else if (stored.typeId() == QMetaType::QString
                 && (stored.toString() == u"true" || stored.toString() == u"false"))
            m_wrapPreview = stored.toString() == u"true";
    }

    observationSource = [this] { return m_store.observeRecent(recentLimit); };

    m_observationRetry = m_clock.createTimer(this);
    connect(m_observationRetry, &ClockTimer::timeout, this, &PanelViewModel::observe);
    m_searchDelay = m_clock.createTimer(this);
    connect(m_searchDelay, &ClockTimer::timeout, this, [this] { startSearch(m_pendingSearch, false); });
    m_expiryTimer = m_clock.createTimer(this);
    connect(m_expiryTimer, &ClockTimer::timeout, this, &PanelViewModel::purgeExpired);
    m_revealTimer = m_clock.createTimer(this);
    connect(m_revealTimer, &ClockTimer::timeout, this, &PanelViewModel::clearReveal);
}

PanelViewModel::~PanelViewModel()
{
    if (m_wakeEvents)
        m_wakeEvents->onWake = nullptr;
    // Workers hold no reference to the model, but their results are queued to it.
    m_workers->waitForDone();
}

void PanelViewModel::waitForBackgroundWork()
{
    m_workers->waitForDone();
}

// --- State ----------------------------------------------------------------------------

GuardState PanelViewModel::guardState() const
{
    if (m_captureStatus.paused)
        return GuardState::paused(m_captureStatus.until);
    if (forcedRestricted || m_restricted)
        return GuardState::restricted();
    return GuardState::guarded();
}

std::optional<ClipRecord> PanelViewModel::record(qint64 id) const
{
    if (const auto built = m_built.constFind(id); built != m_built.cend())
        return built->first;
    if (const auto found = m_searchRecords.constFind(id); found != m_searchRecords.cend())
        return *found;
    return std::nullopt;
}

std::optional<ClipItem> PanelViewModel::selectedItem() const
{
    if (!m_selectedID)
        return std::nullopt;
    for (const ClipItem &item : m_items)
        if (item.id == *m_selectedID)
            return item;
    return std::nullopt;
}

bool PanelViewModel::hasQueryText() const
{
    return !m_query.trimmed().isEmpty();
}

bool PanelViewModel::isFiltering() const
{
    return hasQueryText() || !m_tokens.isEmpty() || m_railFilter != RailFilter::all;
}

bool PanelViewModel::isContentLocked() const
{
    return m_lock && (m_lock->isLocked() || m_lock->wouldRequireUnlock());
}

bool PanelViewModel::commandsBlocked() const
{
    return isListHidden() || isContentLocked();
}

void PanelViewModel::setSettings(SettingsStore *settings)
{
    m_settings = settings;
    emit settingsChanged();
}

void PanelViewModel::setLock(AppLock *lock)
{
    if (m_lock)
        disconnect(m_lock, nullptr, this, nullptr);
    m_lock = lock;
    m_palette->setLocked(m_lock && m_lock->isLocked());
    if (m_lock) {
        // Whatever was revealed or waiting to be pasted must not outlast a lock.
        connect(m_lock, &AppLock::isLockedChanged, this, [this](bool locked) {
            m_palette->setLocked(locked);
            if (locked) {
                clearReveal();
                closePalette();
                m_pasteAfterSearch.reset();
            }
            emit contentLockChanged();
        });
    }
    emit lockChanged();
    emit contentLockChanged();
}

void PanelViewModel::setWakeEvents(SystemWakeEvents *events)
{
    if (m_wakeEvents)
        m_wakeEvents->onWake = nullptr;
    m_wakeEvents = events;
    if (m_wakeEvents)
        m_wakeEvents->onWake = [self = QPointer<PanelViewModel>(this)] {
            if (self)
                self->scheduleExpiry();
        };
}

// --- Observation ----------------------------------------------------------------------

void PanelViewModel::startObserving()
{
    if (m_observing)
        return;
    m_observing = true;
    observe();
}

void PanelViewModel::observe()
{
    m_observation = observationSource();
    if (!m_observation)
        return;
    connect(m_observation.get(), &RecentClipsObservation::changed, this, [this](const QList<ClipRecord> &records) {
        m_observationRetryMs = observationRetryFirstMs;
        setLoadError(std::nullopt);
        receiveRecords(records);
    });
    connect(m_observation.get(), &RecentClipsObservation::failed, this, &PanelViewModel::observationFailed);
}

void PanelViewModel::observationFailed()
{
    qCWarning(panelLog) << "the observation of recent clips failed; retrying in" << m_observationRetryMs << "ms";
    // Emitted from inside the handle: let it go once its signal has returned.
    if (RecentClipsObservation *failed = m_observation.release()) {
        failed->cancel();
        failed->deleteLater();
    }
    setLoadError(tr("Could not read history"));
    m_pasteAfterSearch.reset();
    m_observationRetry->start(std::chrono::milliseconds(m_observationRetryMs));
    m_observationRetryMs = std::min(m_observationRetryMs * 2, observationRetryMaxMs);
}

void PanelViewModel::receiveRecords(const QList<ClipRecord> &records)
{
    // Everything that grows with the list (the items, the table of records, the
    // inspections to reuse) is made on a worker; the GUI thread only swaps it in.
    const quint64 generation = ++m_buildGeneration;
    QPointer<PanelViewModel> self(this);
    m_workers->start([self, generation, records, built = m_built, others = m_searchItems, now = m_clock.now()] {
        QList<ClipItem> items = buildItems(records, built, others, now);
        BuiltClips nowBuilt;
        nowBuilt.reserve(items.size());
        // Every record with an id made one item, in order.
        qsizetype index = 0;
        for (const ClipRecord &record : records)
            if (record.id && index < items.size())
                nowBuilt.insert(*record.id, {record, items.at(index++)});
        QMetaObject::invokeMethod(
            self,
            [self, generation, items = std::move(items), nowBuilt = std::move(nowBuilt)]() mutable {
                if (self)
                    self->applyBuiltItems(generation, std::move(items), std::move(nowBuilt));
            },
            Qt::QueuedConnection);
    });
}

void PanelViewModel::applyBuiltItems(quint64 generation, QList<ClipItem> items, BuiltClips built)
{
    // A newer list arrived while this one was built.
    if (generation != m_buildGeneration) {
        releaseOn(m_workers, std::move(items));
        releaseOn(m_workers, std::move(built));
        return;
    }
    std::swap(m_built, built);
    releaseOn(m_workers, std::move(built));
    if (m_recentItems != items) {
        std::swap(m_recentItems, items);
        emit recentItemsChanged();
    }
    releaseOn(m_workers, std::move(items));
    pruneCaches();
    scheduleExpiry();
    loadCounts();
    loadThumbnails();
    if (hasQueryText())
        runSearch(true);
    else
        rebuildRows(false);
}

void PanelViewModel::pruneCaches()
{
    // A new clip may reuse the id of one that left; it must not show the old picture.
    const auto gone = [this](qint64 id) { return !m_built.contains(id) && !m_searchRecords.contains(id); };
    m_thumbRequested.removeIf(gone);
    if (m_thumbnails.removeIf([&](const auto &entry) { return gone(entry.key()); }) > 0)
        emit thumbnailsChanged();
}

// --- Show and hide --------------------------------------------------------------------

void PanelViewModel::willShow()
{
    m_coordinator.captureTarget();
    if (m_lock)
        m_lock->refreshOnShow();
    setQueryValue(QString());
    setTokens({});
    setRailFilterValue(RailFilter::all);
    m_searchItems.clear();
    m_searchRecords.clear();
    ++m_searchGeneration;
    m_searchDelay->stop();
    m_pendingSearch.clear();
    m_pasteAfterSearch.reset();
    closePalette();
    clearReveal();
    setCommandError(std::nullopt);
    refreshCaptureStatus();
    loadCounts();
    rebuildRows(true);
    ++m_openToken;
    emit openTokenChanged(m_openToken);
}

void PanelViewModel::willHide()
{
    if (m_lock)
        m_lock->logic().panelDidHide(m_lock->clock().now());
    clearReveal();
    closePalette();
    // A paste waiting for its search must not land after the panel is gone.
    m_pasteAfterSearch.reset();
}

bool PanelViewModel::keepOpenOnResignKey() const
{
    if (m_revealAuthenticating)
        return true;
    return m_lock && m_lock->isAuthenticating();
}

void PanelViewModel::refreshCaptureStatus()
{
    const GuardState before = guardState();
    setCaptureStatus(statusProvider ? statusProvider() : CaptureStatus::active());
    m_restricted = monitorCanSeeChanges && !monitorCanSeeChanges();
    if (guardState() != before)
        emit guardStateChanged();
    setAccessibilityTrusted(m_coordinator.service().isTrusted());
}

// --- Query, chips, rail, rows ---------------------------------------------------------

void PanelViewModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    setQueryValue(query);
    const std::optional<FilterToken::Extraction> extraction = FilterToken::extract(m_query);
    if (!extraction) {
        runSearch(false);
        return;
    }
    QList<FilterToken> tokens = m_tokens;
    for (const FilterToken &token : extraction->tokens)
        if (!tokens.contains(token))
            tokens.append(token);
    setTokens(tokens);
    // The rest holds no completed chip word, so this pass schedules the search.
    setQuery(extraction->rest);
}

bool PanelViewModel::removeLastToken()
{
    if (!m_query.isEmpty() || m_tokens.isEmpty())
        return false;
    QList<FilterToken> tokens = m_tokens;
    tokens.removeLast();
    setTokens(tokens);
    rebuildRows(true);
    return true;
}

void PanelViewModel::removeToken(const FilterToken &token)
{
    QList<FilterToken> tokens = m_tokens;
    tokens.removeAll(token);
    setTokens(tokens);
    rebuildRows(true);
}

void PanelViewModel::clearFilters()
{
    setQueryValue(QString());
    setTokens({});
    setRailFilterValue(RailFilter::all);
    runSearch(true);
}

void PanelViewModel::setRailFilter(RailFilter filter)
{
    setRailFilterValue(filter);
    rebuildRows(true);
}

void PanelViewModel::cycleRailFilter(int step)
{
    setRailFilter(RailFilters::cycled(m_railFilter, step));
}

QString PanelViewModel::appName(const std::optional<QString> &identifier) const
{
    if (!identifier)
        return QString();
    return sourceAppName(identifier).value_or(QString());
}

void PanelViewModel::rebuildRows(bool resetSelection)
{
    const QList<ClipItem> &source = hasQueryText() ? m_searchItems : m_recentItems;
    const auto name = [this](const std::optional<QString> &identifier) { return appName(identifier); };
    QList<ClipItem> visible;
    visible.reserve(source.size());
    for (const ClipItem &item : source) {
        const bool matchesChips = std::all_of(m_tokens.cbegin(), m_tokens.cend(),
                                              [&](const FilterToken &token) { return token.matches(item, name); });
        if (matchesChips && RailFilters::keeps(m_railFilter, item))
            visible.append(item);
    }
    setItems(visible);
    setRows(PanelSections::buildRows(m_items, m_clock.now(), m_clock.timeZone()));

    const auto listed = [this](std::optional<qint64> id) {
        return id && std::any_of(m_items.cbegin(), m_items.cend(), [&](const ClipItem &item) { return item.id == *id; });
    };
    if (!resetSelection && listed(m_selectedID)) {
        updatePaletteClip();
        return;
    }
    // The store's list may show a deletion before the delete itself reports back.
    if (!resetSelection && m_pendingDelete && m_selectedID == m_pendingDelete->id && listed(m_pendingDelete->next)) {
        select(m_pendingDelete->next);
        return;
    }
    select(m_items.isEmpty() ? std::nullopt : std::optional<qint64>(m_items.first().id));
}

void PanelViewModel::select(std::optional<qint64> id)
{
    if (id != m_selectedID)
        clearReveal();
    setSelectedID(id);
    loadPreviewImage();
    updatePaletteClip();
}

// --- Search ---------------------------------------------------------------------------

void PanelViewModel::runSearch(bool immediate)
{
    ++m_searchGeneration;
    m_searchDelay->stop();
    m_pendingSearch.clear();
    const QString trimmed = m_query.trimmed();
    if (trimmed.isEmpty()) {
        m_searchItems.clear();
        m_searchRecords.clear();
        rebuildRows(true);
        return;
    }
    if (immediate) {
        startSearch(trimmed, true);
        return;
    }
    m_pendingSearch = trimmed;
    m_searchDelay->start(std::chrono::milliseconds(searchDelayMs));
}

bool PanelViewModel::isSearchPending() const
{
    return m_searchDelay->isActive() || m_searchInFlight;
}

void PanelViewModel::flushPendingSearch()
{
    if (m_searchDelay->isActive()) {
        m_searchDelay->stop();
        startSearch(m_pendingSearch, false);
    }
}

void PanelViewModel::startSearch(QString query, bool immediate)
{
    const quint64 generation = ++m_searchGeneration;
    m_pendingSearch.clear();
    m_searchInFlight = true;
    QPointer<PanelViewModel> self(this);
    ClipSearch::searchAsync(m_store, query, searchLimit, 0)
        .then(this, [this, self, generation, immediate](QFuture<QList<ClipRecord>> future) {
            if (generation != m_searchGeneration)
                return;
            // A failed search shows as one without results.
            QList<ClipRecord> records = outcome(future).value_or(QList<ClipRecord>());
            m_workers->start([self, generation, immediate, records = std::move(records), built = m_built,
                              others = m_searchItems, now = m_clock.now()] {
                QList<ClipItem> items = buildItems(records, built, others, now);
                QMetaObject::invokeMethod(
                    self, [self, generation, immediate, records, items = std::move(items)] {
                        if (self)
                            self->applySearchResults(generation, records, items, immediate);
                    },
                    Qt::QueuedConnection);
            });
        });
}

void PanelViewModel::applySearchResults(quint64 generation, const QList<ClipRecord> &records,
                                        const QList<ClipItem> &items, bool immediate)
{
    if (generation != m_searchGeneration)
        return;
    m_searchInFlight = false;
    QHash<qint64, ClipRecord> found;
    for (const ClipRecord &record : records)
        if (record.id)
            found.insert(*record.id, record);
    m_searchRecords = std::move(found);
    m_searchItems = items;
    pruneCaches();
    rebuildRows(!immediate);
    if (const std::optional<bool> plain = std::exchange(m_pasteAfterSearch, std::nullopt))
        pasteSelected(*plain);
}

// --- Commands -------------------------------------------------------------------------

void PanelViewModel::moveSelection(int step)
{
    if (commandsBlocked() || m_items.isEmpty())
        return;
    qsizetype position = -1;
    if (m_selectedID)
        for (qsizetype i = 0; i < m_items.size(); ++i)
            if (m_items.at(i).id == *m_selectedID)
                position = i;
    if (position < 0)
        position = step > 0 ? -1 : m_items.size();
    const qsizetype target = std::clamp<qsizetype>(position + step, 0, m_items.size() - 1);
    select(m_items.at(target).id);
}

void PanelViewModel::quickPaste(int index)
{
    if (commandsBlocked() || index < 0 || index >= m_items.size())
        return;
    const qint64 id = m_items.at(index).id;
    select(id);
    pasteClipWithID(id, false);
}

void PanelViewModel::pasteSelected(bool plain)
{
    if (commandsBlocked())
        return;
    // The user typed and pasted before the typing pause ran out: paste what the typed
    // query finds, not the clip selected before it.
    if (isSearchPending() && hasQueryText()) {
        m_pasteAfterSearch = plain;
        flushPendingSearch();
        return;
    }
    if (!m_selectedID) {
        qCInfo(panelLog) << "paste requested selection=nil items=" << m_items.size();
        return;
    }
    pasteClipWithID(*m_selectedID, plain);
}

void PanelViewModel::pasteClipWithID(qint64 id, bool plain)
{
    if (commandsBlocked())
        return;
    const std::optional<ClipRecord> found = record(id);
    if (!found) {
        qCInfo(panelLog) << "paste requested selection=" << id << "record=missing records=" << m_built.size() + m_searchRecords.size();
        return;
    }
    if (hasExpired(*found, m_clock.now())) {
        qCInfo(panelLog) << "paste refused: the clip has expired";
        purgeExpired();
        return;
    }
    qCInfo(panelLog) << "paste requested selection=" << id << "record=found kind=" << found->kind
                     << "plain=" << plain << "hideHook=" << bool(onHide) << "-> coordinator";
    QPointer<PanelViewModel> self(this);
    m_coordinator.paste(*found, plain, [self] {
        if (self && self->onHide)
            self->onHide();
    });
}

void PanelViewModel::togglePin()
{
    if (commandsBlocked())
        return;
    if (const std::optional<ClipItem> item = selectedItem())
        m_store.setPinned(item->id, !item->pinned);
}

void PanelViewModel::deleteSelected()
{
    if (commandsBlocked() || !m_selectedID)
        return;
    const qint64 id = *m_selectedID;
    // A second press before the first delete has reported back.
    if (m_pendingDelete && m_pendingDelete->id == id)
        return;
    qsizetype position = -1;
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).id == id)
            position = i;
    // The clip that follows the deleted one, or the one before it when it was last.
    std::optional<qint64> next;
    if (position < 0 && !m_items.isEmpty())
        next = m_items.first().id;
    else if (position >= 0 && position + 1 < m_items.size())
        next = m_items.at(position + 1).id;
    else if (position > 0)
        next = m_items.at(position - 1).id;
    m_pendingDelete = PendingDelete{id, next};
    m_store.deleteClip(id).then(this, [this, id, next](QFuture<bool> future) {
        if (m_pendingDelete && m_pendingDelete->id == id)
            m_pendingDelete.reset();
        // Only a delete that happened leaves the list: a secret must not look gone
        // while it stays stored.
        const std::optional<bool> deleted = outcome(future);
        if (!deleted) {
            setCommandError(tr("Could not delete the clip"));
            return;
        }
        setCommandError(std::nullopt);
        const auto isDeleted = [id](const ClipItem &item) { return item.id == id; };
        if (m_recentItems.removeIf(isDeleted) > 0)
            emit recentItemsChanged();
        m_searchItems.removeIf(isDeleted);
        m_built.remove(id);
        m_searchRecords.remove(id);
        if (m_selectedID == id)
            clearReveal();
        // A clip that was already gone (purged, deleted elsewhere) was counted out then.
        if (*deleted)
            setTotalClips(std::max<qint64>(m_totalClips - 1, 0));

        if (m_selectedID == id)
            setSelectedID(next);
        rebuildRows(false);
        select(m_selectedID);
    });
}

void PanelViewModel::toggleWrap()
{
    setWrapPreview(!m_wrapPreview);
}

void PanelViewModel::setPreviewEnabled(bool enabled)
{
    if (m_previewEnabled == enabled)
        return;
    m_previewEnabled = enabled;
    emit previewEnabledChanged(enabled);
}

void PanelViewModel::revealSelected()
{
    if (commandsBlocked())
        return;
    const std::optional<ClipItem> item = selectedItem();
    if (!item || !item->isMasked || keepOpenOnResignKey())
        return;
    if (m_revealedText) {
        clearReveal();
        return;
    }
    const std::optional<ClipRecord> stored = record(item->id);
    if (stored && hasExpired(*stored, m_clock.now())) {
        purgeExpired();
        return;
    }
    if (!m_authentication.canEvaluate())
        return;
    m_revealAuthenticating = true;
    const qint64 id = item->id;
    QPointer<PanelViewModel> self(this);
    m_authentication.evaluate(tr("Reveal this protected clip"), [self, id](DeviceOwnerAuthentication::Result result) {
        if (!self)
            return;
        self->m_revealAuthenticating = false;
        if (self->onRefocus)
            self->onRefocus();
        if (result != DeviceOwnerAuthentication::Result::succeeded || self->m_selectedID != id
            || self->commandsBlocked())
            return;
        const std::optional<ClipRecord> stored = self->record(id);
        if (!stored || !stored->text || hasExpired(*stored, self->m_clock.now()))
            return;
        self->showRevealed(*stored->text);
    });
}

void PanelViewModel::showRevealed(const QString &text)
{
    setRevealedText(text);
    setRevealedUntil(m_clock.now().addSecs(revealSeconds));
    m_revealTimer->start(std::chrono::seconds(revealSeconds));
}

void PanelViewModel::clearReveal()
{
    m_revealTimer->stop();
    setRevealedText(std::nullopt);
    setRevealedUntil(std::nullopt);
}

void PanelViewModel::extendExpiry()
{
    const std::optional<ClipItem> item = selectedItem();
    if (commandsBlocked() || !item || !item->isMasked || !item->expiresAt)
        return;
    // An expired clip is gone, not kept for another hour.
    if (*item->expiresAt <= m_clock.now()) {
        purgeExpired();
        return;
    }
    m_store.extendExpiry(item->id, m_clock.now().addSecs(3600));
}

// --- Counts, images, expiry -----------------------------------------------------------

void PanelViewModel::loadCounts()
{
    const quint64 generation = ++m_countsGeneration;
    const QTimeZone zone = m_clock.timeZone();
    const QDateTime startOfDay = m_clock.now().toTimeZone(zone).date().startOfDay(zone);
    m_store.guardLogCountSince(startOfDay).then(this, [this, generation](QFuture<qint64> future) {
        if (generation == m_countsGeneration)
            setTodaySecrets(outcome(future).value_or(0));
    });
    m_store.categoryCounts().then(this, [this, generation](QFuture<ClipCategoryCounts> future) {
        if (generation != m_countsGeneration)
            return;
        const std::optional<ClipCategoryCounts> counts = outcome(future);
        if (!counts) {
            setTotalClips(m_recentItems.size());
            return;
        }
        setTotalClips(counts->all);
        const QHash<RailFilter, qint64> rail{
            {RailFilter::all, counts->all},   {RailFilter::guarded, counts->guarded}, {RailFilter::text, counts->text},
            {RailFilter::code, counts->code}, {RailFilter::link, counts->link},       {RailFilter::image, counts->image},
            {RailFilter::file, counts->file},
        };
        if (rail != m_railCounts) {
            m_railCounts = rail;
            emit railCountsChanged();
        }
    });
}

void PanelViewModel::loadThumbnails()
{
    const EncryptedImageStore images = m_store.database().imageStore();
    const qsizetype count = std::min<qsizetype>(m_recentItems.size(), thumbnailLimit);
    QPointer<PanelViewModel> self(this);
    for (qsizetype i = 0; i < count; ++i) {
        const ClipItem &item = m_recentItems.at(i);
        if (item.kind != ClipDisplayKind::image || item.isMasked || m_thumbRequested.contains(item.id))
            continue;
        const auto found = m_built.constFind(item.id);
        if (found == m_built.cend() || !found->first.imagePath)
            continue;
        m_thumbRequested.insert(item.id);
        m_workers->start([self, images, id = item.id, path = *found->first.imagePath] {
            QImage thumbnail;
            if (const QByteArray bytes = decrypted(images, path); !bytes.isEmpty())
                if (const std::optional<ImageThumbnail> made =
                        ImageThumbnailer::thumbnail(bytes, thumbnailPixels, thumbnailPixels))
                    thumbnail = made->image;
            if (thumbnail.isNull())
                return;
            // Shown 22 units on its longer side whatever its pixels.
            thumbnail.setDevicePixelRatio(std::max(thumbnail.width(), thumbnail.height()) / 22.0);
            QMetaObject::invokeMethod(
                self, [self, id, thumbnail] {
                    // A clip that left the list meanwhile gets no picture under its id.
                    if (!self || !self->m_thumbRequested.contains(id))
                        return;
                    self->m_thumbnails.insert(id, thumbnail);
                    emit self->thumbnailsChanged();
                },
                Qt::QueuedConnection);
        });
    }
}

void PanelViewModel::loadPreviewImage()
{
    const quint64 generation = ++m_imageGeneration;
    setPreviewImage(QImage());
    const std::optional<ClipItem> item = selectedItem();
    if (!item || item->kind != ClipDisplayKind::image || item->isMasked)
        return;
    const std::optional<ClipRecord> found = record(item->id);
    if (!found || !found->imagePath)
        return;
    QPointer<PanelViewModel> self(this);
    m_workers->start([self, generation, id = item->id, images = m_store.database().imageStore(),
                      path = *found->imagePath] {
        const QByteArray bytes = decrypted(images, path);
        QImage image = bytes.isEmpty() ? QImage() : decodedImage(bytes, previewImagePixels);
        if (image.isNull())
            return;
        QMetaObject::invokeMethod(
            self, [self, generation, id, image = std::move(image)] {
                if (self && generation == self->m_imageGeneration && self->m_selectedID == id)
                    self->setPreviewImage(image);
            },
            Qt::QueuedConnection);
    });
}

void PanelViewModel::scheduleExpiry()
{
    m_expiryTimer->stop();
    const QDateTime now = m_clock.now();
    std::optional<QDateTime> earliest;
    bool anyExpired = false;
    for (const ClipItem &item : std::as_const(m_recentItems)) {
        if (!item.expiresAt)
            continue;
        if (*item.expiresAt > now)
            earliest = earliest ? std::min(*earliest, *item.expiresAt) : *item.expiresAt;
        else
            anyExpired = true;
    }
    // Every clip already past its expiry goes now, not with the next one.
    if (anyExpired)
        purgeExpired();
    if (earliest)
        m_expiryTimer->start(std::chrono::milliseconds(now.msecsTo(*earliest) + 250));
}

void PanelViewModel::purgeExpired()
{
    // The store checkpoints its log after any deletion; the observation then brings
    // the list without the expired clips, and that list sets the next timer.
    m_store.purgeExpired(m_clock.now());
}

// --- Palette --------------------------------------------------------------------------

bool PanelViewModel::paletteOpen() const
{
    return m_palette->paletteOpen();
}

void PanelViewModel::openPalette()
{
    if (commandsBlocked())
        return;
    updatePaletteClip();
    m_palette->openPalette();
}

void PanelViewModel::closePalette()
{
    m_palette->closePalette();
}

void PanelViewModel::applySelectedTransform(bool copyOnly)
{
    if (commandsBlocked())
        return;
    m_palette->applySelectedTransform(copyOnly);
}

void PanelViewModel::movePaletteSelection(int step)
{
    m_palette->movePaletteSelection(step);
}

void PanelViewModel::updatePaletteClip()
{
    const std::optional<ClipItem> item = selectedItem();
    if (!item) {
        m_palette->setClip(std::nullopt);
        return;
    }
    const std::optional<ClipRecord> stored = record(item->id);
    m_palette->setClip(PaletteClip::of(*item, stored ? stored->text : std::nullopt));
}

// --- Keys -----------------------------------------------------------------------------

bool PanelViewModel::handleKey(int key, Qt::KeyboardModifiers modifiers, quint32 keyCode)
{
    using PanelKeyTable::Operation;
    const PanelKeyTable::State state{m_lock && m_lock->isLocked(), paletteOpen(), m_query.isEmpty()};
    const PanelKeyTable::Action action = PanelKeyTable::actionFor(key, modifiers, state);
    // Only the paste and apply keys are logged: a key that reaches a field may be part
    // of a secret, and so may one typed on the locked screen.
    if (action.logged)
        qCInfo(panelLog, "key handled keyCode=%u mods=%s action=%s", keyCode,
               qPrintable(PanelKeyTable::modifierText(modifiers)), action.logged);
    switch (action.operation) {
    case Operation::none: break;
    case Operation::requestUnlock:
        if (m_lock)
            m_lock->requestUnlock();
        break;
    case Operation::togglePalette:
        if (paletteOpen())
            closePalette();
        else
            openPalette();
        break;
    case Operation::applyTransform: applySelectedTransform(action.argument != 0); break;
    case Operation::movePaletteSelection: movePaletteSelection(action.argument); break;
    case Operation::pasteSelected: pasteSelected(action.argument != 0); break;
    case Operation::toggleWrap: toggleWrap(); break;
    case Operation::togglePreview: setPreviewEnabled(!m_previewEnabled); break;
    case Operation::removeLastToken: return removeLastToken();
    case Operation::deleteSelected: deleteSelected(); break;
    case Operation::moveSelection: moveSelection(action.argument); break;
    case Operation::setRailFilter:
        if (const std::optional<RailFilter> filter = RailFilters::fromRawValue(action.argument))
            setRailFilter(*filter);
        break;
    case Operation::togglePin: togglePin(); break;
    case Operation::cycleRailFilter: cycleRailFilter(action.argument); break;
    case Operation::quickPaste: quickPaste(action.argument); break;
    }
    return action.handled;
}

// --- Setters that notify only on a change ----------------------------------------------

void PanelViewModel::setQueryValue(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    emit queryChanged(query);
}

void PanelViewModel::setTokens(const QList<FilterToken> &tokens)
{
    if (m_tokens == tokens)
        return;
    m_tokens = tokens;
    emit tokensChanged();
}

void PanelViewModel::setRailFilterValue(RailFilter filter)
{
    if (m_railFilter == filter)
        return;
    m_railFilter = filter;
    emit railFilterChanged(filter);
}

void PanelViewModel::setItems(const QList<ClipItem> &items)
{
    if (m_items == items)
        return;
    m_items = items;
    emit itemsChanged();
}

void PanelViewModel::setRows(const QList<PanelRow> &rows)
{
    if (m_rows == rows)
        return;
    m_rows = rows;
    emit rowsChanged();
}

void PanelViewModel::setSelectedID(std::optional<qint64> id)
{
    if (m_selectedID == id)
        return;
    m_selectedID = id;
    emit selectedIDChanged(id);
}

void PanelViewModel::setCaptureStatus(const CaptureStatus &status)
{
    if (m_captureStatus == status)
        return;
    m_captureStatus = status;
    emit captureStatusChanged();
}

void PanelViewModel::setAccessibilityTrusted(bool trusted)
{
    if (m_accessibilityTrusted == trusted)
        return;
    m_accessibilityTrusted = trusted;
    emit accessibilityTrustedChanged(trusted);
}

void PanelViewModel::setTodaySecrets(qint64 count)
{
    if (m_todaySecrets == count)
        return;
    m_todaySecrets = count;
    emit todaySecretsChanged(count);
}

void PanelViewModel::setTotalClips(qint64 count)
{
    if (m_totalClips == count)
        return;
    m_totalClips = count;
    emit totalClipsChanged(count);
}

void PanelViewModel::setLoadError(const std::optional<QString> &error)
{
    if (m_loadError == error)
        return;
    m_loadError = error;
    emit loadErrorChanged();
}

void PanelViewModel::setCommandError(const std::optional<QString> &error)
{
    if (m_commandError == error)
        return;
    m_commandError = error;
    emit commandErrorChanged();
}

void PanelViewModel::setRevealedText(const std::optional<QString> &text)
{
    if (m_revealedText == text)
        return;
    m_revealedText = text;
    emit revealedTextChanged();
}

void PanelViewModel::setRevealedUntil(const std::optional<QDateTime> &until)
{
    if (m_revealedUntil == until)
        return;
    m_revealedUntil = until;
    emit revealedUntilChanged();
}

void PanelViewModel::setPreviewImage(const QImage &image)
{
    if (m_previewImage.isNull() && image.isNull())
        return;
    m_previewImage = image;
    emit previewImageChanged();
}

void PanelViewModel::setWrapPreview(bool wrap)
{
    if (m_defaults)
        m_defaults->setValue(previewWrapKey, wrap);
    if (m_wrapPreview == wrap)
        return;
    m_wrapPreview = wrap;
    emit wrapPreviewChanged(wrap);
}
