#pragma once

#include "capture/PasteboardAccess.h"
#include "capture/PasteboardReadError.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include <QClipboard>
class QMimeData;
class X11ReadingConnection;
class X11SelectionReader;

// The pasteboard over the system clipboard (QClipboard's Clipboard mode). The change
// count counts the clipboard's change notifications (XFixes on X11). Types are the
// core's identifiers, mapped from the offered MIME types; the password-manager hint
// "secret" reads as the concealed marker.
//
// Content owned by another X11 client is read over the reading side's connection (not
// the toolkit's) with bounded waits; a change whose owner does not answer in time, or goes away, is given up as a
// whole: later reads of the same change answer none at once instead of waiting again.
// Content we own ourselves, and every clipboard off X11, is read through QClipboard on
// the thread of this object (the GUI thread).
//
// Threads: the change count may be read anywhere; the reads of content may come from
// one other thread at a time (the capture thread), which waits for the GUI thread only
// for content of our own, and at most for the response timeout.
class SystemPasteboardAccess final : public QObject, public PasteboardAccess
{
    Q_OBJECT

public:
    struct ReadLimits
    {
        std::chrono::milliseconds responseTimeout{2000}; // per answer of the owner
        std::chrono::milliseconds totalTimeout{10000};   // per read, incremental ones too
        qint64 maxBytes = 256 * 1024 * 1024;             // per read
    };

    explicit SystemPasteboardAccess(QClipboard *pasteboard, QObject *parent = nullptr);
    SystemPasteboardAccess(QClipboard *pasteboard, ReadLimits limits, QObject *parent = nullptr);
    // Reads other clients' content over `connection`; without one, over one of its own.
    SystemPasteboardAccess(QClipboard *pasteboard, ReadLimits limits, std::shared_ptr<X11ReadingConnection> connection,
                           QObject *parent = nullptr);
    ~SystemPasteboardAccess() override;

    QClipboard *pasteboard() const { return m_pasteboard; }

    qint64 changeCount() const override;
    // Called on this object's thread, where the clipboard's changes are counted.
    void setOnChange(std::function<void()> onChange) override;
    QStringList types() override;
    std::optional<QString> string() override;
    std::optional<QByteArray> data(const QString &type) override;
    QList<QUrl> fileURLs() override;
    // Asks the owner of the change last read as text for that text again, when it was
    // another application's: a text of up to 64 KiB at every call, a longer one at every
    // so many calls (one more per 64 KiB), so that a long text costs no more than a short
    // one over time. An owner that does not answer in time is not asked again until its
    // next announced change.
    void checkUnannouncedChange() override;
    void cancelReads() override;

private:
    struct Snapshot
    {
        qint64 changeCount = -1;
        // The X11 window whose offer was read; every later read of the change asks it.
        std::uint32_t owner = 0;
        std::optional<QStringList> mimeTypes; // as offered, for the change being read
        std::optional<QStringList> types;
        // The owner let us down on this change; nothing more is asked of it.
        std::optional<PasteboardReadError> failure;
    };

    // The change now on the clipboard, begun afresh when the count has moved: for
    // types(), which starts the look at a change.
    // The text of the last change read from another application, as a digest, for
    // seeing a new copy that its owner did not announce.
    struct TextSeen
    {
        qint64 changeCount = -1;
        std::uint32_t owner = 0;
        QString target;
        QByteArray digest;
        int looksToCheck = 1; // calls until the owner is asked again, this one included
    };

    Snapshot &snapshot();
    // The change whose offered types were read, for the reads of its content: when the
    // count has moved since, the content read is given up rather than taken from the
    // next change, whose types nobody has judged yet.
    Snapshot &changeInHand();
    // Whether the content just read still belongs to `snap`'s change.
    bool stillCurrent(Snapshot &snap, const QString &what);
    bool readsLocally(const Snapshot &snap) const;
    // Runs `read` on this object's thread and answers its result; none when that thread
    // did not get to it within the response timeout.
    template <typename Read>
    auto onOwnThread(Read read) -> std::optional<std::invoke_result_t<Read &>>;
    std::optional<QStringList> localFormats();
    // Our own content's bytes, as long as the clipboard is still at `changeCount`.
    std::optional<QByteArray> localData(const QString &mimeType, qint64 changeCount);
    // The offered MIME types; throws PasteboardReadError when they cannot be had.
    QStringList offeredMimeTypes(Snapshot &snap);
    // The bytes of the first offered MIME type among `candidates`, with the one used.
    std::optional<QByteArray> readFirst(const QStringList &candidates, QString *used = nullptr);
    // The bytes of one offered MIME type, with the type of the owner's answer.
    std::optional<QByteArray> readMimeType(Snapshot &snap, const QString &mimeType, QString *replyType = nullptr);
    static void giveUp(const QString &what, const QString &why, const PasteboardReadError &error);

    QPointer<QClipboard> m_pasteboard;
    ReadLimits m_limits;
    std::unique_ptr<X11SelectionReader> m_x11;
    // Counted on this object's thread, read on any.
    std::atomic<qint64> m_changeCount{0};
    // The change count at which the clipboard became ours; -1 while another owns it.
    std::atomic<qint64> m_ownChangeCount{-1};
    std::function<void()> m_onChange; // this object's thread only
    // The reading thread's.
    Snapshot m_snapshot;
    TextSeen m_textSeen;
    // A read of our own content waits for this object's thread under this lock, and
    // wakes early when reads are cancelled.
    std::mutex m_localReadMutex;
    std::condition_variable m_localReadDone;
    std::atomic<bool> m_readsCancelled{false};
};
