/*
 * Ties the recent list, search, images, reveal timers, palette and lock to the state a clip panel
 * shows and the commands it runs. A new recent list, a finished search and a change of chips or
 * rail end in rebuildRows, which filters one source list into items and rows and then settles the
 * selection. Commands on a clip first pass commandsBlocked, and those that need its full content
 * get it through withWholeRecord, whose answer may come later, so their callbacks test the state
 * again. A paste asked for too early is parked until its search or list arrives. willShow resets
 * the filters and decides whether the list at hand is recent enough; willHide drops what is still
 * parked.
 */
#include "panel/PanelViewModel.h"

#include "palette/ActionPalette.h"
#include "panel/PanelKeyTable.h"
#include "panel/PanelSections.h"
#include "paste/PasteCoordinator.h"
#include "platform/Clock.h"
#include "platform/SystemWakeEvents.h"
#include "lock/AppLock.h"
#include "preferences/SettingsStore.h"
#include "display/SourceAppLookup.h"
#include "store/ClipStore.h"
#include "store/RecentClipsObservation.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QSettings>
#include <QThreadPool>

#include <algorithm>

Q_LOGGING_CATEGORY(panelLog, "app.quorvane.Quorvane.panel")

namespace {

const QString previewWrapKey = QStringLiteral("previewWrap");

// The cast drops what is left below a millisecond: 1.2345 seconds becomes 1234 ms after the epoch.
QDateTime fromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), QTimeZone::utc());
}

// The expiry moment itself already counts as expired, and a record without an expiry time never
// expires.
bool hasExpired(const ClipRecord &record, const QDateTime &now)
{
    return record.expiresAt && fromSeconds(*record.expiresAt) <= now;
}

// The outcome of a store call: its result, or none when it failed.
template <typename T>
std::optional<T> outcome(QFuture<T> &future)
{
    // result() rethrows an exception held by the future. Catching it here keeps it out of the
    // continuations and lets them treat a failure as a missing value.
    try {
        return future.result();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// Members are initialised in the order the header declares them, so m_workers must stay declared
// above m_results and m_images, which receive the pool by reference here.
PanelViewModel::PanelViewModel(ClipStore &store, PasteCoordinator &coordinator, const Clock &clock,
                               DeviceOwnerAuthentication &authentication, SettingsStore *settings,
                               QSettings *defaults, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_coordinator(coordinator)
    , m_clock(clock)
    , m_defaults(defaults)
    , m_workers(new QThreadPool(this))
    , m_settings(settings)
    , m_palette(new ActionPalette(coordinator, clock, settings, this))
    , m_results(new PanelResults(store, clock, *m_workers, this))
    , m_images(new PanelImages(store, *m_workers, this))
    , m_reveal(new RevealAndExpiry(store, clock, authentication, this))
{
    // The hook is looked up when the palette asks to hide, not now, so onHide may be set or
    // replaced after construction.
    m_palette->onHide = [this] {
        if (onHide)
            onHide();
    };
    connect(m_palette, &ActionPalette::paletteOpenChanged, this, &PanelViewModel::paletteOpenChanged);
    // The list and the images share this pool, so at most two of their jobs run at the same time
    // and the others queue.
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

    // Only the default source. It runs when the observation asks for one, so recentLimit is
    // applied at that moment and a caller can put another function here first.
    observationSource = [this] { return m_store.observeRecent(recentLimit); };

    connect(m_results, &PanelResults::recentItemsChanged, this, &PanelViewModel::recentItemsChanged);
    connect(m_results, &PanelResults::loadErrorChanged, this, &PanelViewModel::loadErrorChanged);
    connect(m_results, &PanelResults::recentApplied, this, &PanelViewModel::listApplied);
    connect(m_results, &PanelResults::observationFailed, this, [this] {
        // A load error blocks pasting, and a search that finishes after the list has recovered
        // would otherwise still fire this old request.
        m_pasteAfterSearch.reset();
        // The error is shown instead; nothing waits for a list that is not coming.
        m_pasteAfterList = nullptr;
        setListPending(false);
    });
    connect(m_results, &PanelResults::searchApplied, this, &PanelViewModel::searchApplied);
    connect(m_images, &PanelImages::thumbnailsChanged, this, &PanelViewModel::thumbnailsChanged);
    connect(m_images, &PanelImages::previewImageChanged, this, &PanelViewModel::previewImageChanged);
    connect(m_reveal, &RevealAndExpiry::revealedTextChanged, this, &PanelViewModel::revealedTextChanged);
    connect(m_reveal, &RevealAndExpiry::revealedUntilChanged, this, &PanelViewModel::revealedUntilChanged);
    connect(m_reveal, &RevealAndExpiry::authenticationAnswered, this, &PanelViewModel::revealAnswered);
}

PanelViewModel::~PanelViewModel()
{
    // The event source is not owned here and may live longer than the model, so its hook is taken
    // back.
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
    // The pause is tested first and hides the restriction: when both hold, the state reads as
    // paused, with the time the pause ends.
    if (m_captureStatus.paused)
        return GuardState::paused(m_captureStatus.until);
    if (m_restricted)
        return GuardState::restricted();
    return GuardState::guarded();
}

std::optional<ClipRecord> PanelViewModel::record(qint64 id) const
{
    if (std::optional<HeldRecord> held = heldRecord(id))
        return held->record;
    return std::nullopt;
}

std::optional<HeldRecord> PanelViewModel::heldRecord(qint64 id) const
{
    return m_results->record(id);
}

// `use` may run before this call returns or later, so callers must not rely on either order and
// have to test again whatever may have changed. On the later path `this` is the context of the
// continuation: it runs in the model's thread, and not at all once the model is destroyed.
void PanelViewModel::withWholeRecord(const HeldRecord &held, std::function<void(std::optional<ClipRecord>)> use)
{
    if (held.whole) {
        use(held.record);
        return;
    }
    // The content was left out of the list: read the clip again, and make sure it is
    // still the clip that was listed under this id.
    m_store.record(*held.record.id).then(this, [held, use = std::move(use)](QFuture<std::optional<ClipRecord>> future) {
        // outcome() wraps the store's own optional in a second one. value_or flattens the two, so
        // a failed read and a clip that is not there both arrive as none.
        std::optional<ClipRecord> stored = outcome(future).value_or(std::nullopt);
        if (stored && !held.isSameClip(*stored))
            stored.reset();
        use(std::move(stored));
    });
}

// Looks only through the visible items, so an id that the filters have just removed gives none.
// The item is returned by value and stays valid when the rows are rebuilt.
std::optional<ClipItem> PanelViewModel::selectedItem() const
{
    if (!m_selectedID)
        return std::nullopt;
    for (const ClipItem &item : m_items)
        if (item.id == *m_selectedID)
            return item;
    return std::nullopt;
}

// Spaces alone do not count as a query: with "   " typed, the recent list stays on show.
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

// The common gate for commands on a clip. Callbacks that paste or reveal after a store read ask it
// again, because the lock or a load error may have come in between.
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
    // Without this, a replaced lock would go on closing the palette and clearing the reveal. The
    // null slot removes every connection from that lock to the model.
    if (m_lock)
        disconnect(m_lock, nullptr, this, nullptr);
    m_lock = lock;
    // The signal below reports changes only, so the state the lock is in right now has to be
    // handed over once by hand.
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
    // The previous source must let go first, or its wakes would still reach this model after the
    // switch.
    if (m_wakeEvents)
        m_wakeEvents->onWake = nullptr;
    m_wakeEvents = events;
    if (m_wakeEvents)
        m_wakeEvents->onWake = [self = QPointer<PanelViewModel>(this)] {
            // The QPointer is null once the model is gone, which makes a late wake do nothing.
            if (self)
                self->scheduleExpiry();
        };
}

// --- Observation ----------------------------------------------------------------------

void PanelViewModel::startObserving()
{
    // observationSource is read on each call of this function, not captured as it is now. When it
    // has been emptied, the caller gets null.
    m_results->startObserving([this] { return observationSource ? observationSource() : nullptr; });
}

// Runs after each new recent list. Images of clips that left it are dropped before thumbnails are
// loaded, the rows follow, and a parked paste comes last because it acts on the finished rows.
void PanelViewModel::listApplied()
{
    forgetImagesOfUnlistedClips();
    scheduleExpiry();
    loadCounts();
    loadThumbnails();
    // m_shownChanges is the number of commits noted at the show. If that was 12, a list that has
    // seen only 11 leaves the panel pending, and the next one is tested again.
    const bool arrived = m_listPending && m_results->recentListSaw(m_shownChanges);
    // This has to come before the rows and the paste: rebuildRows shows nothing while the list is
    // pending, and a parked paste would park itself again.
    if (arrived)
        setListPending(false);
    // With a query the rows come from the search, not from this list, so the search is repeated at
    // once and searchApplied rebuilds the rows.
    if (hasQueryText())
        runSearch(true);
    else
        rebuildRows(arrived); // the list the show waited for opens on its first clip
    if (arrived) {
        // The exchange empties the field before the call, so a request parked while the paste runs
        // is not wiped out afterwards.
        if (std::function<void()> paste = std::exchange(m_pasteAfterList, nullptr))
            paste();
    }
}

void PanelViewModel::forgetImagesOfUnlistedClips()
{
    m_images->forgetUnless([this](qint64 id) { return m_results->isListed(id); });
}

// --- Show and hide --------------------------------------------------------------------

void PanelViewModel::willShow()
{
    m_coordinator.captureTarget();
    if (m_lock)
        m_lock->refreshOnShow();
    // The plain value setters are used on purpose. setQuery and setRailFilter would start a search
    // or rebuild the rows for each step, while one rebuildRows below covers them all.
    setQueryValue(QString());
    setTokens({});
    setRailFilterValue(RailFilter::all);
    m_results->clearSearch();
    m_pasteAfterSearch.reset();
    closePalette();
    clearReveal();
    setCommandError(std::nullopt);
    refreshCaptureStatus();
    // Must be set before loadCounts, which returns at once while the panel is hidden.
    m_shown = true;
    loadCounts();
    // Copies committed before the show must be in what it shows and pastes.
    m_pasteAfterList = nullptr;
    // The count is noted first, the pending state is derived from it, and only then are the rows
    // built, since rebuildRows chooses its source by that state.
    m_shownChanges = m_results->recentCommittedChanges();
    // Waiting makes sense only when a newer list can still come: the observation runs, it has not
    // failed, and the list at hand has not seen the commits just counted.
    setListPending(m_results->isObservingRecent() && !loadError() && !m_results->recentListSaw(m_shownChanges));
    rebuildRows(true);
    ++m_openToken;
    emit openTokenChanged(m_openToken);
}

void PanelViewModel::willHide()
{
    // From here loadCounts starts nothing until the next show, not even an owed second read. A
    // read already under way still delivers its result.
    m_shown = false;
    // The time is taken from the lock's own clock, not from m_clock.
    if (m_lock)
        m_lock->logic().panelDidHide(m_lock->clock().now());
    clearReveal();
    closePalette();
    // A paste waiting for its search or list must not land after the panel is gone.
    m_pasteAfterSearch.reset();
    m_pasteAfterList = nullptr;
}

// An authentication prompt may take the keyboard focus, and closing the panel then would break off
// the reveal or unlock it was opened for. revealSelected also asks this to avoid a second prompt.
bool PanelViewModel::keepOpenOnResignKey() const
{
    if (m_reveal->isAuthenticating())
        return true;
    return m_lock && m_lock->isAuthenticating();
}

void PanelViewModel::refreshCaptureStatus()
{
    // The guard state is derived from two fields that both may change below. Comparing before and
    // after gives one signal at most, and none when the result is the same.
    const GuardState before = guardState();
    setCaptureStatus(statusProvider ? statusProvider() : CaptureStatus::active());
    // Restricted only when the hook exists and answers no; a missing hook counts as able to see
    // changes.
    m_restricted = monitorCanSeeChanges && !monitorCanSeeChanges();
    if (guardState() != before)
        emit guardStateChanged();
    setAccessibilityTrusted(m_coordinator.service().isTrusted());
}

// --- Query, chips, rail, rows ---------------------------------------------------------

void PanelViewModel::setQuery(const QString &query)
{
    // Also ends the repeated call further down when the remaining text is already the query.
    if (query == m_query)
        return;
    clearCommandError();
    // The text is stored as typed before chips are taken out, so listeners may hear of two queries
    // for one edit: the typed text and then what remains of it.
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
    // The chips go in before the remaining text is set, because an empty rest leads through
    // runSearch straight to rebuildRows, which must already filter by them.
    setTokens(tokens);
    // The rest holds no completed chip word, so this pass schedules the search.
    setQuery(extraction->rest);
}

// Needs a completely empty field: a query of spaces still keeps the chips. False means that
// nothing was removed, and handleKey passes this on so the key counts as unhandled.
bool PanelViewModel::removeLastToken()
{
    if (!m_query.isEmpty() || m_tokens.isEmpty())
        return false;
    clearCommandError();
    QList<FilterToken> tokens = m_tokens;
    tokens.removeLast();
    setTokens(tokens);
    rebuildRows(true);
    return true;
}

void PanelViewModel::removeToken(const FilterToken &token)
{
    clearCommandError();
    QList<FilterToken> tokens = m_tokens;
    tokens.removeAll(token);
    setTokens(tokens);
    // Chips filter whichever list is already loaded, so no new search is needed, with or without a
    // query.
    rebuildRows(true);
}

void PanelViewModel::clearFilters()
{
    clearCommandError();
    setQueryValue(QString());
    setTokens({});
    setRailFilterValue(RailFilter::all);
    // The query is empty here, so this clears the search results and rebuilds the rows without
    // asking the store.
    runSearch(true);
}

void PanelViewModel::setRailFilter(RailFilter filter)
{
    clearCommandError();
    setRailFilterValue(filter);
    // Resets the selection to the first clip even when the filter chosen is the one already set.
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

// Picks the source list, filters it into m_items, builds the rows from that and settles the
// selection. The selected clip stays if it is still listed and no reset is asked for; otherwise
// the neighbour of a clip being deleted is taken, and failing that the first clip, or none when
// the list is empty.
void PanelViewModel::rebuildRows(bool resetSelection)
{
    // `source` below is a reference, so the pending case needs a lasting empty list to refer to.
    static const QList<ClipItem> none;
    // A search reads the store as it is now; the recent list may be older than the show.
    const QList<ClipItem> &source =
        hasQueryText() ? m_results->foundItems() : (m_listPending ? none : m_results->recentItems());
    const auto name = [this](const std::optional<QString> &identifier) { return appName(identifier); };
    QList<ClipItem> visible;
    if (m_tokens.isEmpty() && m_railFilter == RailFilter::all) {
        // Nothing filters: the list is shared, not copied item by item.
        visible = source;
    } else {
        visible.reserve(source.size());
        for (const ClipItem &item : source) {
            // A clip must match every chip. With no chips all_of is true, so a rail filter alone
            // decides.
            const bool matchesChips = std::all_of(m_tokens.cbegin(), m_tokens.cend(),
                                                  [&](const FilterToken &token) { return token.matches(item, name); });
            if (matchesChips && RailFilters::keeps(m_railFilter, item))
                visible.append(item);
        }
    }
    setItems(visible);
    // Built again with the present time on each rebuild, so the rows can change even when the
    // items do not.
    setRows(PanelSections::buildRows(m_items, m_clock.now(), m_clock.timeZone()));

    const auto listed = [this](std::optional<qint64> id) {
        return id && std::any_of(m_items.cbegin(), m_items.cend(), [&](const ClipItem &item) { return item.id == *id; });
    };
    // The id stayed but the item behind it may have changed, so the palette is refreshed. The
    // preview image is not loaded again and a revealed text stays on show.
    if (!resetSelection && listed(m_selectedID)) {
        updatePaletteClip();
        return;
    }
    // The store's list may show a deletion before the delete itself reports back.
    if (!resetSelection && m_pendingDelete && m_selectedID == m_pendingDelete->id && listed(m_pendingDelete->next)) {
        // With clips 5, 7 and 9 listed and 7 being deleted, next is 9. A list that arrives without
        // 7 then selects 9 instead of jumping back to 5.
        select(m_pendingDelete->next);
        return;
    }
    select(m_items.isEmpty() ? std::nullopt : std::optional<qint64>(m_items.first().id));
}

void PanelViewModel::select(std::optional<qint64> id)
{
    // Cleared before the new id is announced, so no listener sees the old clip's text beside the
    // new selection. Selecting the same clip again keeps its reveal and still refreshes preview
    // and palette.
    if (id != m_selectedID)
        clearReveal();
    setSelectedID(id);
    loadPreviewImage();
    updatePaletteClip();
}

// --- Search ---------------------------------------------------------------------------

void PanelViewModel::runSearch(bool immediate)
{
    const QString trimmed = m_query.trimmed();
    // Without a query the rows come from the recent list, so they are rebuilt here directly; there
    // is no search result to wait for.
    if (trimmed.isEmpty()) {
        m_results->clearSearch();
        rebuildRows(true);
        return;
    }
    // The rows stay as they are until the result comes back through searchApplied.
    m_results->search(trimmed, immediate);
}

bool PanelViewModel::isSearchPending() const
{
    return m_results->isSearchPending();
}

void PanelViewModel::flushPendingSearch()
{
    m_results->flushSearch();
}

void PanelViewModel::searchApplied(bool immediate)
{
    forgetImagesOfUnlistedClips();
    // A search that ran after the typing pause starts at its first hit. An immediate one, as
    // listApplied requests, keeps the selection if the clip is still found.
    rebuildRows(!immediate);
    // Comes after the rebuild so that the paste takes a clip from the new hits. The request is
    // cleared first, since pasteSelected may park a new one.
    if (const std::optional<bool> plain = std::exchange(m_pasteAfterSearch, std::nullopt))
        pasteSelected(*plain);
}

// --- Commands -------------------------------------------------------------------------

void PanelViewModel::moveSelection(int step)
{
    clearCommandError();
    if (commandsBlocked() || m_items.isEmpty())
        return;
    qsizetype position = -1;
    if (m_selectedID)
        for (qsizetype i = 0; i < m_items.size(); ++i)
            if (m_items.at(i).id == *m_selectedID)
                position = i;
    // Places an absent selection just outside the list. A step of 1 gives -1 + 1 = 0, the first
    // clip; a step of -1 in a list of 5 gives 5 - 1 = 4, the last.
    if (position < 0)
        position = step > 0 ? -1 : m_items.size();
    // The selection stops at the ends and does not wrap: from index 4 of 5 a step of 1 gives 5,
    // cut back to 4. The test for an empty list above is needed, because std::clamp is undefined
    // when the upper bound is below the lower.
    const qsizetype target = std::clamp<qsizetype>(position + step, 0, m_items.size() - 1);
    select(m_items.at(target).id);
}

void PanelViewModel::quickPaste(int index)
{
    clearCommandError();
    if (commandsBlocked())
        return;
    if (m_listPending && !hasQueryText()) {
        // The index is kept, not a clip id, so it picks from the list that arrives. A later
        // request replaces one that still waits.
        m_pasteAfterList = [this, index] { quickPaste(index); };
        return;
    }
    // The index counts from zero through the visible items, and one beyond them is ignored.
    if (index < 0 || index >= m_items.size())
        return;
    const qint64 id = m_items.at(index).id;
    select(id);
    pasteClipWithID(id, false);
}

void PanelViewModel::pasteSelected(bool plain)
{
    clearCommandError();
    if (commandsBlocked())
        return;
    // The user typed and pasted before the typing pause ran out: paste what the typed
    // query finds, not the clip selected before it.
    if (isSearchPending() && hasQueryText()) {
        // searchApplied calls this method again with the same flag once the hits are in the rows.
        // Parking comes before the flush so that the request is already there when the result
        // arrives.
        m_pasteAfterSearch = plain;
        flushPendingSearch();
        return;
    }
    if (m_listPending && !hasQueryText()) {
        m_pasteAfterList = [this, plain] { pasteSelected(plain); };
        return;
    }
    if (!m_selectedID) {
        qCDebug(panelLog, "paste requested selection=nil items=%lld", static_cast<long long>(m_items.size()));
        return;
    }
    pasteClipWithID(*m_selectedID, plain);
}

void PanelViewModel::pasteClipWithID(qint64 id, bool plain)
{
    clearCommandError();
    if (commandsBlocked())
        return;
    const std::optional<HeldRecord> found = heldRecord(id);
    if (!found) {
        qCDebug(panelLog, "paste requested selection=%lld record=missing records=%lld", static_cast<long long>(id), static_cast<long long>(m_results->recordCount()));
        return;
    }
    // The held record carries its expiry even when its content was left out, so an expired clip is
    // turned away without a store read.
    if (hasExpired(found->record, m_clock.now())) {
        qCDebug(panelLog) << "paste refused: the clip has expired";
        purgeExpired();
        return;
    }
    qCDebug(panelLog, "paste requested selection=%lld record=found kind=%s plain=%s hideHook=%s -> coordinator",
           static_cast<long long>(id), qPrintable(found->record.kind), plain ? "true" : "false", onHide ? "true" : "false");
    withWholeRecord(*found, [this, id, plain](std::optional<ClipRecord> stored) {
        // Read again: the panel may have been locked, or the clip deleted, meanwhile.
        if (commandsBlocked())
            return;
        if (!stored) {
            qCWarning(panelLog) << "paste failed: clip" << id << "is no longer stored";
            setCommandError(tr("Could not paste the clip"));
            return;
        }
        // The expiry may have passed while the store was reading, so the fresh copy is tested as
        // well.
        if (hasExpired(*stored, m_clock.now())) {
            qCDebug(panelLog) << "paste refused: the clip has expired";
            purgeExpired();
            return;
        }
        // The callback holds a QPointer instead of `this`, so it does nothing if the model is gone
        // by the time the coordinator calls it.
        QPointer<PanelViewModel> self(this);
        m_coordinator.paste(*stored, plain, [self] {
            if (self && self->onHide)
                self->onHide();
        });
    });
}

void PanelViewModel::togglePin()
{
    clearCommandError();
    if (commandsBlocked())
        return;
    // Nothing is changed in the list here; only the store is told, with the opposite of the pin
    // state the visible item has now.
    if (const std::optional<ClipItem> item = selectedItem())
        m_store.setPinned(item->id, !item->pinned);
}

void PanelViewModel::deleteSelected()
{
    clearCommandError();
    if (commandsBlocked() || !m_selectedID)
        return;
    const qint64 id = *m_selectedID;
    // A second press before the first delete has reported back.
    if (m_pendingDelete && m_pendingDelete->id == id)
        return;
    // Finds what to select afterwards. With clips 5, 7 and 9, deleting 7 gives 9 and deleting 9
    // gives 7; deleting the only clip gives none. If the selected clip is not visible, the first
    // one is taken.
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
    // Noted before the store is called, so that a list arriving ahead of the answer already finds
    // the neighbour in rebuildRows.
    m_pendingDelete = PendingDelete{id, next};
    m_store.deleteClip(id).then(this, [this, id, next](QFuture<bool> future) {
        if (m_pendingDelete && m_pendingDelete->id == id)
            m_pendingDelete.reset();
        // Only a delete that happened leaves the list: a secret must not look gone
        // while it stays stored.
        const std::optional<bool> deleted = outcome(future);
        // Three outcomes are told apart: none means the delete failed, false that there was no
        // such clip any more, and true that it was deleted now.
        if (!deleted) {
            setCommandError(tr("Could not delete the clip"));
            return;
        }
        setCommandError(std::nullopt);
        m_results->remove(id);
        if (m_selectedID == id)
            clearReveal();
        // A clip that was already gone (purged, deleted elsewhere) was counted out then.
        if (*deleted)
            setTotalClips(std::max<qint64>(m_totalClips - 1, 0));

        // Applies only if the user has not moved on in the meantime. The plain setter is enough
        // because the two calls below bring rows, preview and palette up to date.
        if (m_selectedID == id)
            setSelectedID(next);
        rebuildRows(false);
        // rebuildRows keeps a listed selection without loading its preview image, so the clip that
        // has just become selected goes through select once more.
        select(m_selectedID);
    });
}

void PanelViewModel::toggleWrap()
{
    clearCommandError();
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
    clearCommandError();
    if (commandsBlocked())
        return;
    const std::optional<ClipItem> item = selectedItem();
    // Only masked clips can be revealed, and while a prompt for a reveal or an unlock is open a
    // further request is ignored.
    if (!item || !item->isMasked || keepOpenOnResignKey())
        return;
    // A text already on show makes this command hide it, so the same command switches the reveal
    // on and off without a new prompt.
    if (m_reveal->revealedText()) {
        clearReveal();
        return;
    }
    const std::optional<ClipRecord> stored = record(item->id);
    if (stored && hasExpired(*stored, m_clock.now())) {
        purgeExpired();
        return;
    }
    // Only asks. The answer arrives in revealAnswered with this id, by which time another clip may
    // be selected.
    m_reveal->requestReveal(item->id, tr("Reveal this protected clip"));
}

void PanelViewModel::revealAnswered(qint64 id, bool succeeded)
{
    // Done for a refused prompt as well, since the prompt may have taken the focus from the panel
    // in either case.
    if (onRefocus)
        onRefocus();
    // The text must belong to the clip selected now: if the user moved to another one during the
    // prompt, the answer is dropped.
    if (!succeeded || m_selectedID != id || commandsBlocked())
        return;
    const std::optional<HeldRecord> held = heldRecord(id);
    if (!held || hasExpired(held->record, m_clock.now()))
        return;
    withWholeRecord(*held, [this, id](std::optional<ClipRecord> stored) {
        // The same conditions are tested again because the store read may have taken time. A clip
        // without text, such as one that holds only an image, reveals nothing.
        if (m_selectedID != id || commandsBlocked() || !stored || !stored->text || hasExpired(*stored, m_clock.now()))
            return;
        showRevealed(*stored->text);
    });
}

void PanelViewModel::showRevealed(const QString &text)
{
    m_reveal->showRevealed(text);
}

void PanelViewModel::clearReveal()
{
    m_reveal->clearReveal();
}

void PanelViewModel::extendExpiry()
{
    clearCommandError();
    const std::optional<ClipItem> item = selectedItem();
    if (commandsBlocked() || !item || !item->isMasked || !item->expiresAt)
        return;
    // An expired clip is gone, not kept for another hour.
    if (*item->expiresAt <= m_clock.now()) {
        purgeExpired();
        return;
    }
    // The hour counts from now and is not added to the old expiry: at 10:00, a clip due at 10:20
    // is given 11:00, not 11:20.
    m_store.extendExpiry(item->id, m_clock.now().addSecs(3600));
}

// --- Counts, images, expiry -----------------------------------------------------------

void PanelViewModel::loadCounts()
{
    if (!m_shown)
        return;
    // However many changes arrive during a read, they set one flag and cost one further read:
    // three changes lead to two reads in all, not four.
    if (m_countsLoading) {
        m_countsOwed = true;
        return;
    }
    m_countsLoading = true;
    m_countsOwed = false;
    const QTimeZone zone = m_clock.timeZone();
    // The day begins in the clock's time zone. startOfDay gives the first moment that exists on
    // that date, which is not 00:00 where a clock change skips midnight.
    const QDateTime startOfDay = m_clock.now().toTimeZone(zone).date().startOfDay(zone);
    m_store.guardLogCountSince(startOfDay).then(this, [this](QFuture<qint64> future) {
        // A failed count is shown as 0.
        setTodaySecrets(outcome(future).value_or(0));
    });
    m_store.categoryCounts().then(this, [this](QFuture<ClipCategoryCounts> future) {
        m_countsLoading = false;
        const std::optional<ClipCategoryCounts> counts = outcome(future);
        // When counting fails, the length of the recent list serves as the total, which can be
        // lower than the number stored. The counts on the rail keep their last values.
        if (!counts) {
            setTotalClips(m_results->recentItems().size());
        } else {
            setTotalClips(counts->all);
            const QHash<RailFilter, qint64> rail{
                {RailFilter::all, counts->all},   {RailFilter::guarded, counts->guarded},
                {RailFilter::text, counts->text}, {RailFilter::code, counts->code},
                {RailFilter::link, counts->link}, {RailFilter::image, counts->image},
                {RailFilter::file, counts->file},
            };
            if (rail != m_railCounts) {
                m_railCounts = rail;
                emit railCountsChanged();
            }
        }
        // m_countsLoading was cleared at the top of this callback, so the owed read can start; if
        // the panel has been hidden since, loadCounts returns without one.
        if (m_countsOwed)
            loadCounts();
    });
}

void PanelViewModel::loadThumbnails()
{
    m_images->loadThumbnails(m_results->recentItems(), [this](qint64 id) -> std::optional<ClipRecord> {
        if (std::optional<HeldRecord> held = m_results->recentRecord(id))
            return held->record;
        return std::nullopt;
    });
}

void PanelViewModel::loadPreviewImage()
{
    // Passes the visible selected item, or none when nothing is selected, together with a way to
    // look up its record.
    m_images->loadPreview(selectedItem(), [this](qint64 id) { return record(id); });
}

void PanelViewModel::scheduleExpiry()
{
    m_reveal->scheduleExpiry(m_results->recentItems());
}

void PanelViewModel::purgeExpired()
{
    m_reveal->purgeExpired();
}

// --- Palette --------------------------------------------------------------------------

bool PanelViewModel::paletteOpen() const
{
    return m_palette->paletteOpen();
}

void PanelViewModel::openPalette()
{
    clearCommandError();
    if (commandsBlocked())
        return;
    // The palette still reports itself closed at this point, so the flag is what makes the text of
    // a large clip be read.
    updatePaletteClip(true);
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

void PanelViewModel::updatePaletteClip(bool opening)
{
    const std::optional<ClipItem> item = selectedItem();
    if (!item) {
        m_palette->setClip(std::nullopt);
        return;
    }
    const std::optional<HeldRecord> held = heldRecord(item->id);
    if (!held || held->whole) {
        // A clip whose record is not held is still handed over, but without text.
        m_palette->setClip(PaletteClip::of(*item, held ? held->record.text : std::nullopt));
        return;
    }
    // A large text is read again only for an open palette, and handed over while the
    // same clip is still selected with the same item.
    const quint64 generation = ++m_paletteTextGeneration;
    // A reference into the palette's own state: its text has to be taken before setClip replaces
    // the clip, as the argument on the next line does.
    const std::optional<PaletteClip> &shown = m_palette->clip();
    // A large text already read for this clip is carried over, so a refresh of the same clip does
    // not read it again.
    m_palette->setClip(PaletteClip::of(*item, shown && shown->id == item->id ? shown->text : std::nullopt));
    if (m_palette->clip()->text || !(opening || paletteOpen()))
        return;
    withWholeRecord(*held, [this, generation, clip = *item](std::optional<ClipRecord> stored) {
        // Drops the answer when a newer request has been made, or when the selected item differs
        // in any way from the one asked about.
        if (generation != m_paletteTextGeneration || selectedItem() != clip)
            return;
        m_palette->setClip(PaletteClip::of(clip, stored ? stored->text : std::nullopt));
    });
}

// --- Keys -----------------------------------------------------------------------------

bool PanelViewModel::handleKey(int key, Qt::KeyboardModifiers modifiers, quint32 keyCode)
{
    using PanelKeyTable::Operation;
    // The table sees only these three facts, taken before the operation runs: whether the lock is
    // engaged, whether the palette is open and whether the query is empty.
    const PanelKeyTable::State state{m_lock && m_lock->isLocked(), paletteOpen(), m_query.isEmpty()};
    const PanelKeyTable::Action action = PanelKeyTable::actionFor(key, modifiers, state);
    // Only the paste and apply keys are logged: a key that reaches a field may be part
    // of a secret, and so may one typed on the locked screen.
    if (action.logged)
        qCDebug(panelLog, "key handled keyCode=%u mods=%s action=%s", keyCode,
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
    // For this operation and pasteSelected the argument is a flag: any value but 0 means copy only
    // here, and plain text there.
    case Operation::applyTransform: applySelectedTransform(action.argument != 0); break;
    case Operation::movePaletteSelection: movePaletteSelection(action.argument); break;
    case Operation::pasteSelected: pasteSelected(action.argument != 0); break;
    case Operation::toggleWrap: toggleWrap(); break;
    case Operation::togglePreview: setPreviewEnabled(!m_previewEnabled); break;
    // Returns its own result in place of action.handled, so a press that removes no chip is
    // reported as unhandled.
    case Operation::removeLastToken: return removeLastToken();
    case Operation::deleteSelected: deleteSelected(); break;
    case Operation::moveSelection: moveSelection(action.argument); break;
    case Operation::setRailFilter:
        // A number that matches no filter leaves the rail as it is, while the key is still
        // reported as the table says.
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
    // Skipping equal values also ends the loop when a view writes back the text it was just told.
    // The field is set before the signal, so listeners that read it get the new value; the setters
    // below work alike.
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

// Changes and announces the id only. Clearing the reveal and refreshing preview and palette is the
// work of select, so other callers must see to that themselves.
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

void PanelViewModel::setListPending(bool pending)
{
    if (m_listPending == pending)
        return;
    m_listPending = pending;
    emit listPendingChanged(pending);
}

void PanelViewModel::clearCommandError()
{
    setCommandError(std::nullopt);
}

void PanelViewModel::setCommandError(const std::optional<QString> &error)
{
    if (m_commandError == error)
        return;
    m_commandError = error;
    emit commandErrorChanged();
}

void PanelViewModel::setWrapPreview(bool wrap)
{
    // Written before the comparison, so the choice is stored even when it equals the current
    // value.
    if (m_defaults)
        m_defaults->setValue(previewWrapKey, wrap);
    if (m_wrapPreview == wrap)
        return;
    m_wrapPreview = wrap;
    emit wrapPreviewChanged(wrap);
}
