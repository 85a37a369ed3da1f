#pragma once

#include "settings/SettingsContext.h"
#include "records/SourceAppCount.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class LedgerSegmented;
class OutlineButton;
class QMenu;

class RetentionTrack;
class TealToggle;
class ThemedLabel;

// How much the encrypted history holds, how long clips stay, and deletions of part or
// all of it. The figures are read through the clip store each time the page is shown
// and after every change that deletes clips (a clear, a shorter retention, a smaller
// image limit); a figure that cannot be read shows "—". Every clear is confirmed first,
// acts on the choice made when its dialog opened, keeps pinned clips, and a failure is
// shown on the page. Nothing waits for the store: its answers land queued, and those
// that land after the page is gone are dropped.
class HistoryPage final : public QWidget
{
    Q_OBJECT

public:
    // One of the page's deletions, as the user confirmed it. Every kind keeps pinned
    // clips; the store deletes their image files and checkpoints the log after it.
    struct PendingClear {
        enum class Kind { lastHour, app, all };

        Kind kind = Kind::all;
        QString bundle; // the source application, for `app`

        bool operator==(const PendingClear &) const = default;
    };

    explicit HistoryPage(const SettingsContext &context, QWidget *parent = nullptr);

    // Reads the figures again; the newest read wins.
    void reload();
    // Opens the confirmation for `clear`.
    void requestClear(const PendingClear &clear);

    QString countText() const;
    QString imageBytesText() const;
    QString errorText() const;
    RetentionTrack *retentionControl() const { return m_retention; }
    LedgerSegmented *imageLimitControl() const { return m_imageLimit; }
    TealToggle *dedupeToggle() const { return m_dedupe; }
    OutlineButton *clearAllButton() const { return m_clearAll; }
    QMenu *appMenu() const { return m_appMenu; }
    // The open confirmation, if any.
    QMessageBox *confirmation() const { return m_confirmation; }
    // Figures or clears the store has not answered yet.
    int pendingWork() const { return m_pendingWork; }

    static QString countText(const std::optional<qint64> &count);
    static QString bytesText(qint64 bytes);

signals:
    // The figures of a read have been shown.
    void figuresShown();
    // A confirmed clear has finished (with or without success).
    void clearFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What the page shows of the store. A figure that could not be read is none, so the
    // page can say so instead of showing a zero that looks real.
    struct Figures {
        std::optional<qint64> count;
        qint64 imageBytes = 0;
        std::optional<QList<SourceAppCount>> apps;
    };

    void showFigures(const Figures &figures);
    void confirmClear(const PendingClear &clear);
    void rebuildAppMenu();

    SettingsContext m_context;
    Figures m_figures;
    quint64 m_readGeneration = 0;
    int m_pendingWork = 0;
    ThemedLabel *m_count;
    ThemedLabel *m_bytes;
    RetentionTrack *m_retention;
    LedgerSegmented *m_imageLimit;
    TealToggle *m_dedupe;
    OutlineButton *m_clearLastHour;
    OutlineButton *m_clearFromApp;
    OutlineButton *m_clearAll;
    QMenu *m_appMenu;
    ThemedLabel *m_error;
    QPointer<QMessageBox> m_confirmation;
};
