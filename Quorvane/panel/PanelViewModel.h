#pragma once

#include "classification/ContentInspection.h"
#include "palette/ActionPalette.h"
#include "panel/CaptureStatus.h"
#include "panel/FilterToken.h"
#include "panel/GuardState.h"
#include "panel/HeldRecord.h"
#include "panel/PanelImages.h"
#include "panel/PanelRow.h"
#include "panel/PanelResults.h"
#include "panel/PanelSearch.h"
#include "panel/RailFilter.h"
#include "panel/RecentClipFeed.h"
#include "panel/RevealAndExpiry.h"
#include "display/ClipItem.h"
#include "records/ClipRecord.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppLock;
class ClipStore;
class Clock;
class DeviceOwnerAuthentication;
class PasteCoordinator;
class QSettings;
class QThreadPool;
class SettingsStore;
class SystemWakeEvents;

// The one model behind the clip panel: the live list of the 200 most recent clips, the
// query with its chips and the type rail, the search, the selection and the commands on
// the selected clip, the counts, thumbnails and preview image, the expiry of
// self-destructing clips, and the palette's open state. Every view of the panel reads
// it and calls its operations; the window maps keys to them (handleKey).
//
// Main thread only. Store calls go through the asynchronous store; item builds (with
// classification), search, image decryption and decoding run on worker threads and
// come back queued. Each kind of background job keeps only its latest request: an
// older result that arrives later is dropped. Every field notifies only on a change.
// The listed clips (PanelResults, owner of the recent feed and the search), the images
// (PanelImages) and the reveal and expiry timers (RevealAndExpiry) are parts of their
// own; this model ties them to the query, the rows, the selection and the commands.
class PanelViewModel final : public QObject
{
    Q_OBJECT

public:
    // The observed recent clips, thumbnails considered, search results, typing pause.
    static constexpr int recentLimit = 200;
    static constexpr int thumbnailLimit = PanelImages::thumbnailLimit;
    static constexpr int searchLimit = PanelSearch::limit;
    static constexpr int searchDelayMs = PanelSearch::delayMs;
    static constexpr int thumbnailPixels = PanelImages::thumbnailPixels;
    static constexpr int previewImagePixels = PanelImages::previewImagePixels;
    static constexpr int revealSeconds = RevealAndExpiry::revealSeconds;
    static constexpr int observationRetryFirstMs = RecentClipFeed::retryFirstMs;
    static constexpr int observationRetryMaxMs = RecentClipFeed::retryMaxMs;

    using StatusProvider = std::function<CaptureStatus()>;
    using Hook = std::function<void()>;
    using ObservationSource = RecentClipFeed::ObservationSource;

    // `settings` (may be null) gives the palette its time zone and default actions;
    // `defaults` keeps the preview-wrap choice (none keeps it in memory only).
    PanelViewModel(ClipStore &store, PasteCoordinator &coordinator, const Clock &clock,
                   DeviceOwnerAuthentication &authentication, SettingsStore *settings = nullptr,
                   QSettings *defaults = nullptr, QObject *parent = nullptr);
    ~PanelViewModel() override;

    // --- Observed state -------------------------------------------------------------
    const QString &query() const { return m_query; }
    const QList<FilterToken> &tokens() const { return m_tokens; }
    RailFilter railFilter() const { return m_railFilter; }
    // The visible clips after query, chips and rail, in list order.
    const QList<ClipItem> &items() const { return m_items; }
    const QList<PanelRow> &rows() const { return m_rows; }
    // Clips per rail filter; a filter not counted yet is missing.
    const QHash<RailFilter, qint64> &railCounts() const { return m_railCounts; }
    std::optional<qint64> selectedID() const { return m_selectedID; }
    bool previewEnabled() const { return m_previewEnabled; }
    CaptureStatus captureStatus() const { return m_captureStatus; }
    bool accessibilityTrusted() const { return m_accessibilityTrusted; }
    qint64 todaySecrets() const { return m_todaySecrets; }
    qint64 totalClips() const { return m_totalClips; }
    // Bumped at the end of every show; the view focuses the search field on it.
    int openToken() const { return m_openToken; }
    // True from a show until the list of recent clips that holds every copy committed
    // before the show has arrived: meanwhile that list shows no clip and a paste waits
    // for it, so the panel never shows or pastes a list older than its opening.
    bool isListPending() const { return m_listPending; }
    // "Could not read history" while the observation of recent clips is failing.
    const std::optional<QString> &loadError() const { return m_results->loadError(); }
    // Why the last command on a clip failed (a delete that did not happen).
    const std::optional<QString> &commandError() const { return m_commandError; }
    // The user's next action (a command, a click on a clip, typing, a filter) ends the
    // message of the last failed command; a list that changes by itself does not.
    void clearCommandError();
    const std::optional<QString> &revealedText() const { return m_reveal->revealedText(); }
    const std::optional<QDateTime> &revealedUntil() const { return m_reveal->revealedUntil(); }
    // The selected image clip, decoded (and scaled down when huge) off the GUI thread.
    const QImage &previewImage() const { return m_images->previewImage(); }
    // List thumbnails of image clips by clip id, at most 88 pixels a side with a device
    // pixel ratio that shows them 22 units wide.
    const QHash<qint64, QImage> &thumbnails() const { return m_images->thumbnails(); }
    // The action palette: its query, results, highlight, preview and block.
    ActionPalette &palette() const { return *m_palette; }
    bool paletteOpen() const;
    SettingsStore *settings() const { return m_settings; }
    AppLock *lock() const { return m_lock; }
    bool wrapPreview() const { return m_wrapPreview; }
    GuardState guardState() const;

    // The observed recent clips (the empty states ask whether there are any).
    const QList<ClipItem> &recentItems() const { return m_results->recentItems(); }
    // The record of a listed clip (recent or found) as the panel holds it: without its
    // content when that is large (HeldRecord).
    std::optional<ClipRecord> record(qint64 id) const;
    // The visible clip that is selected.
    std::optional<ClipItem> selectedItem() const;
    bool hasQueryText() const;
    bool isFiltering() const;
    // Whether the list is hidden by the error, so no command may act on a clip.
    bool isListHidden() const { return loadError().has_value(); }
    // Whether the history must stay out of reach now: the lock is engaged, or the panel
    // is hidden and would open locked (never unlocked yet, or its relock time ran out).
    // No command acts on a clip and the list answers nothing while it is.
    bool isContentLocked() const;

    // --- Wiring ---------------------------------------------------------------------
    // Replaces the settings the views read; the palette keeps those given at creation.
    void setSettings(SettingsStore *settings);
    void setLock(AppLock *lock);
    // Re-arms the expiry timer after each wake.
    void setWakeEvents(SystemWakeEvents *events);
    // The capture service's pause state; none counts as active.
    StatusProvider statusProvider;
    // Whether the clipboard monitor can see changes (XFixes on a display); none counts
    // as yes. When it cannot, the guard state is restricted.
    std::function<bool()> monitorCanSeeChanges;
    Hook onHide;
    Hook onRefocus;
    Hook onResumeCapture;
    // Where the recent clips come from; the store's observation of the 200 newest
    // unless replaced before startObserving.
    ObservationSource observationSource;

    // --- Lifecycle ------------------------------------------------------------------
    void startObserving();
    void willShow();
    void willHide();
    bool keepOpenOnResignKey() const;
    void refreshCaptureStatus();

    // --- Query, chips, rail, rows, search ------------------------------------------
    // The search field's text; parses completed chip words and schedules the search.
    void setQuery(const QString &query);
    bool removeLastToken();
    void removeToken(const FilterToken &token);
    void clearFilters();
    void setRailFilter(RailFilter filter);
    void cycleRailFilter(int step);
    void select(std::optional<qint64> id);
    // Runs a search that is still waiting for the typing pause at once.
    void flushPendingSearch();
    bool isSearchPending() const;

    // --- Commands on clips ----------------------------------------------------------
    void moveSelection(int step);
    void quickPaste(int index);
    void pasteSelected(bool plain);
    void pasteClipWithID(qint64 id, bool plain);
    void togglePin();
    void deleteSelected();
    void toggleWrap();
    void setPreviewEnabled(bool enabled);
    void revealSelected();
    void showRevealed(const QString &text);
    void clearReveal();
    void extendExpiry();

    // --- Counts, images, expiry ---------------------------------------------------
    // Reads the counts while the panel is shown, one read at a time: counting reads the
    // whole history, so changes during a read are counted by one more read after it.
    void loadCounts();
    void loadThumbnails();
    void loadPreviewImage();
    void scheduleExpiry();

    // --- Palette (its state and transforms live in palette()) -----------------------
    void openPalette();
    void closePalette();
    void applySelectedTransform(bool copyOnly);
    void movePaletteSelection(int step);

    // --- Keys -----------------------------------------------------------------------
    // Runs the operation of a key press (PanelKeyTable); true when handled. `keyCode` is
    // the key's native code, for the key log.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, quint32 keyCode = 0);

    // Waits until the background jobs started so far have finished and their results
    // are queued (for tests and quitting).
    void waitForBackgroundWork();

signals:
    void queryChanged(const QString &query);
    void tokensChanged();
    void railFilterChanged(RailFilter filter);
    void itemsChanged();
    void rowsChanged();
    void railCountsChanged();
    void selectedIDChanged(std::optional<qint64> id);
    void previewEnabledChanged(bool enabled);
    void captureStatusChanged();
    void accessibilityTrustedChanged(bool trusted);
    void todaySecretsChanged(qint64 count);
    void totalClipsChanged(qint64 count);
    void openTokenChanged(int token);
    void loadErrorChanged();
    void commandErrorChanged();
    void revealedTextChanged();
    void revealedUntilChanged();
    void previewImageChanged();
    void thumbnailsChanged();
    void paletteOpenChanged(bool open);
    void settingsChanged();
    void lockChanged();
    // The lock engaged or released (isContentLocked() may also turn true silently while
    // the panel is hidden, as the relock time runs out).
    void contentLockChanged();
    void wrapPreviewChanged(bool wrap);
    void guardStateChanged();
    void recentItemsChanged();
    void listPendingChanged(bool pending);

private:
    void listApplied();
    void searchApplied(bool immediate);
    void revealAnswered(qint64 id, bool succeeded);
    void forgetImagesOfUnlistedClips();
    void runSearch(bool immediate);
    void rebuildRows(bool resetSelection);
    void purgeExpired();
    // Hands the palette the selected clip as it is now; a large text is read again
    // only when the palette is open or `opening`.
    void updatePaletteClip(bool opening = false);
    std::optional<HeldRecord> heldRecord(qint64 id) const;
    // Calls `use` with the whole stored record of a listed clip: at once when it is held
    // whole, else once the store has read it again, with none when the clip is no longer
    // stored (or its id now belongs to another clip) or the read failed.
    void withWholeRecord(const HeldRecord &held, std::function<void(std::optional<ClipRecord>)> use);
    QString appName(const std::optional<QString> &identifier) const;

    void setQueryValue(const QString &query);
    void setTokens(const QList<FilterToken> &tokens);
    void setRailFilterValue(RailFilter filter);
    void setItems(const QList<ClipItem> &items);
    void setRows(const QList<PanelRow> &rows);
    void setSelectedID(std::optional<qint64> id);
    void setCaptureStatus(const CaptureStatus &status);
    void setAccessibilityTrusted(bool trusted);
    void setTodaySecrets(qint64 count);
    void setTotalClips(qint64 count);
    void setCommandError(const std::optional<QString> &error);
    void setWrapPreview(bool wrap);
    void setListPending(bool pending);
    bool commandsBlocked() const;

    ClipStore &m_store;
    PasteCoordinator &m_coordinator;
    const Clock &m_clock;
    QSettings *m_defaults = nullptr;
    QThreadPool *m_workers = nullptr;

    QString m_query;
    QList<FilterToken> m_tokens;
    RailFilter m_railFilter = RailFilter::all;
    QList<ClipItem> m_items;
    QList<PanelRow> m_rows;
    QHash<RailFilter, qint64> m_railCounts;
    std::optional<qint64> m_selectedID;
    bool m_previewEnabled = true;
    CaptureStatus m_captureStatus;
    bool m_restricted = false;
    bool m_accessibilityTrusted = false;
    qint64 m_todaySecrets = 0;
    qint64 m_totalClips = 0;
    int m_openToken = 0;
    std::optional<QString> m_commandError;
    SettingsStore *m_settings = nullptr;
    ActionPalette *m_palette = nullptr;
    AppLock *m_lock = nullptr;
    SystemWakeEvents *m_wakeEvents = nullptr;
    bool m_wrapPreview = true;

    PanelResults *m_results = nullptr;
    PanelImages *m_images = nullptr;
    RevealAndExpiry *m_reveal = nullptr;

    bool m_shown = false;
    bool m_countsLoading = false;
    bool m_countsOwed = false;
    struct PendingDelete
    {
        qint64 id = 0;
        std::optional<qint64> next;
    };
    std::optional<PendingDelete> m_pendingDelete;
    // The latest request for the palette's text of a large clip.
    quint64 m_paletteTextGeneration = 0;
    // Whether a paste waits for a search to finish, and with which plain flag.
    std::optional<bool> m_pasteAfterSearch;
    bool m_listPending = false;
    // The commits the list shown must have seen: those counted before the show.
    quint64 m_shownChanges = 0;
    // A paste asked for while the list was pending, run once it has arrived.
    std::function<void()> m_pasteAfterList;
};
