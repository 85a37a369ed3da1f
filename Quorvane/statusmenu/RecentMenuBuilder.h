#pragma once

#include "display/ClipItem.h"
#include "statusmenu/RecentClipsMenu.h"
#include "records/ClipRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class ClipCaptureService;
class ClipStore;
class Clock;
class ClockTimer;
class MenuThumbnails;
class QMenu;
class RecentClipsObservation;

// Builds the recent-clips menu at each opening from what the store's observation of
// the newest clips last delivered, so opening it reads nothing: the rows' display forms
// are made on a worker as the list arrives, and their thumbnails are decoded ahead of
// the click. Keeps the open menu's countdowns ticking and patches late thumbnails in.
// Main thread only.
class RecentMenuBuilder final : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        ClipStore &store;
        const ClipCaptureService &capture;
        const Clock &clock;
        std::function<bool()> isContentHidden;
        // Adds "Open Panel" with the panel's shortcut.
        std::function<void(QMenu *, const QString &)> addShowPanel;
        std::function<void()> clearHistory;
    };

    static constexpr int observedClips = 200;
    static constexpr int pinnedRows = 5;
    static constexpr int recentRows = 15;

    RecentMenuBuilder(Dependencies dependencies, RecentClipsMenu *menu, QObject *parent = nullptr);
    ~RecentMenuBuilder() override;

    void build();
    // The line under the rows: paused, or guarding with today's blocks as last counted.
    QString statusLine(const QDateTime &now) const;
    MenuThumbnails &thumbnails() const { return *m_thumbnails; }
    // The menu closed: its countdowns stop and its late thumbnails have nowhere to go.
    void closed();
    // Warms the thumbnail cache with the newest image clips the store last listed.
    void prefetchThumbnails();
    // Rows ready for the next opening, from the last list observed.
    qsizetype preparedRows() const { return m_entries.size(); }
    // The clip's record without its content, and its display form, as the last observed
    // list has them; none for a clip not in it.
    std::optional<std::pair<ClipRecord, ClipItem>> listed(qint64 clipID) const;

    // The row's icon: the source application's or, for a protected clip, the amber
    // shield of `appearance`; 16 × 16 at twice the resolution.
    static QImage rowIcon(const ClipItem &item, Appearance appearance);
    static QImage squareSlotImage(const QIcon &icon, int side);
    static QImage shieldImage(Appearance appearance);
    // The hint under the rows.
    static QString hintText();

signals:
    // Rows for the next opening are ready: the observed list changed.
    void rowsPrepared();
    // An open row's secret has expired: it can no longer be chosen.
    void rowExpired(qint64 clipID);

private:
    // One row as the last observed list had it: the record without its content, and
    // its display form.
    struct Entry
    {
        ClipRecord record;
        ClipItem item;
    };

    void observe();
    void listChanged(const QList<ClipRecord> &records);
    void countBlocks();
    static QList<Entry> prepare(const QList<ClipRecord> &records, const QDateTime &now);
    // The row of `entry` fitted to the menu, from the cache when nothing it shows changed.
    const ClipMenuRow &cachedRow(const Entry &entry, const QDateTime &now);
    // Fits the rows of the last list one at a time from the event loop, so that the
    // next opening finds them ready.
    void warmRows();
    // Adds the row; answers its thumbnail's size when it shows one.
    std::optional<QSizeF> addRow(const Entry &entry, std::optional<int> number, const QDateTime &now);
    std::optional<QImage> rowThumbnail(const QString &path, const QSizeF &size);
    void applyThumbnail(const QString &path, const QImage &image);
    void tickCountdowns();
    void scheduleCountdownTick(const QDateTime &now);

    Dependencies m_deps;
    RecentClipsMenu *m_menu;
    MenuThumbnails *m_thumbnails;
    ClockTimer *m_countdownTick;
    std::unique_ptr<RecentClipsObservation> m_observation;
    QList<Entry> m_entries;
    // Fitted rows by clip id, with the item and appearance they were made for.
    struct CachedRow
    {
        ClipItem item;
        Appearance appearance;
        ClipMenuRow row;
    };
    QHash<qint64, CachedRow> m_rows;
    qsizetype m_warmNext = 0;
    // The newest image files of the last list, for the prefetch.
    QStringList m_imagePaths;
    quint64 m_listGeneration = 0;
    std::optional<qint64> m_blockedToday;
    QPointer<QAction> m_statusAction;
    // The image rows of the open menu by image path, updated when their thumbnail lands.
    QHash<QString, QList<QPointer<QAction>>> m_imageRows;
    double m_timeColumnWidth = 0;
};
