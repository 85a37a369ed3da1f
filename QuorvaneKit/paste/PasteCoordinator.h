#pragma once

#include "paste/PasteOutcome.h"
#include "paste/PasteService.h"
#include "platform/PasteTarget.h"
#include "records/ClipRecord.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

class ClipStore;
class Clock;
class Notices;
class TargetWindows;

// The one road by which the panel, the menus and the palette paste or copy a clip.
// It remembers the window in front as the panel or a menu opens, runs the paste
// service against it, marks the clip used and tells the user what happened when the
// clip was only copied or could not be written. Pastes and copies run one at a time,
// in the order asked: a second one waits until the first has posted its keystroke, so
// it cannot replace the clipboard under it. Main thread only.
//
// It follows the active window from its construction on, so that when one of our own
// windows is in front as the panel opens, the target is the window the user worked in
// just before, as long as that window still exists.
class PasteCoordinator final : public QObject
{
    Q_OBJECT

public:
    using Hook = PasteService::Hook;

    // `clock` stamps the clips marked used; `store` takes the marks, queued behind its
    // other calls.
    PasteCoordinator(PasteService &service, ClipStore &store, TargetWindows &windows,
                     Notices &notices, const Clock &clock, QObject *parent = nullptr);
    ~PasteCoordinator() override;

    PasteService &service() const { return m_service; }
    const std::optional<PasteTarget> &target() const { return m_target; }
    // Whether a paste or copy is running or waiting.
    bool isBusy() const { return m_running || !m_queue.empty(); }

    // Shows a short notice where the user looks for the program (the status item).
    std::function<void(const QString &)> onNotice;

    // Takes the window in front as the paste target. When that is one of our own
    // windows, a dock, the desktop or nothing, takes the last window that was active
    // before it while it still exists, else none.
    void captureTarget();

    // Pastes into the target as it stands now; returns at once. `hook` runs after the
    // write, before the keystroke (the caller hides its panel).
    void paste(const ClipRecord &record, bool plainText, Hook hook = {});

    // Only writes the record to the pasteboard, marking it used; `hook` runs afterwards
    // whether or not anything was written. Returns at once.
    void copy(const ClipRecord &record, bool plainText, Hook hook = {});

    // Marks the clip used after a paste or copy, and tells the user when it was only
    // copied (naming `pasteKeys`, the keys the target pastes with) or not written at all.
    void handleOutcome(const ClipRecord &record, PasteOutcome outcome,
                       const QString &pasteKeys = QStringLiteral("Ctrl+V"));

    // The notice of a paste that was only copied, naming the keys that paste into the
    // target; the advice to turn on Accessibility only when that is what stood in the way.
    static QString copiedOnlyNotice(bool trusted, const QString &pasteKeys = QStringLiteral("Ctrl+V"));
    static QString failedNoticeSummary();
    static QString failedNoticeBody();

signals:
    // The window manager made another window the active one.
    void activeWindowChanged();

private:
    struct Job
    {
        ClipRecord record;
        bool plainText = false;
        bool copyOnly = false;
        std::optional<PasteTarget> target;
        Hook hook;
    };

    void enqueue(Job job);
    void runNext();
    void finished(const ClipRecord &record, const std::optional<PasteTarget> &target, PasteOutcome outcome);
    void markUsed(const ClipRecord &record);
    void rememberActiveWindow();

    PasteService &m_service;
    ClipStore &m_store;
    TargetWindows &m_windows;
    Notices &m_notices;
    const Clock &m_clock;
    std::optional<PasteTarget> m_target;
    // The last active window that can take a paste.
    std::optional<PasteTarget> m_lastActive;
    std::deque<Job> m_queue;
    bool m_running = false;
};
