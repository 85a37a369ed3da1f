/*
 * Follows the clipboard and reads its types, text, data and file URLs, one change at a time. A Qt
 * signal, or a digest comparison in checkUnannouncedChange(), raises m_changeCount; types() opens
 * a snapshot for the newest count, and the other reads continue with that snapshot. Content of
 * other programs is read through an X11 connection where there is one, the rest through Qt on this
 * object's thread. The first failure is kept in the snapshot and ends further reads of that
 * change. The snapshot has no lock, so its readers must not run at the same time.
 */
#include "linux/SystemPasteboardAccess.h"

#include "capture/CaptureLogging.h"
#include "capture/PasteboardMarker.h"
#include "capture/PasteboardReadError.h"
#include "capture/PasteboardType.h"
#include "linux/PasteboardMimeMapping.h"
#include "linux/X11ReadingConnection.h"
#include "linux/X11SelectionReader.h"
#include "linux/X11TextDecoder.h"
#include "concurrency/ThreadHandOff.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

// What the owner of the text last read is asked for, on average, at each look: a
// longer text is asked for again at every so many looks, in proportion to its length.
constexpr qsizetype textCheckedPerLook = 64 * 1024;

// Rounds up, with 1 as the least: a text of up to 64 KiB is checked at every look, one of 200 KiB
// at every fourth, since (204800 + 65535) / 65536 gives 4.
int looksBetweenChecks(qsizetype textBytes)
{
    return int(std::max<qsizetype>(1, (textBytes + textCheckedPerLook - 1) / textCheckedPerLook));
}

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// A status not named here, ok among them, is no error of the whole change: nullopt lets the caller
// go on to the next target.
std::optional<PasteboardReadError> readErrorFor(X11SelectionReader::Status status)
{
    switch (status) {
    case X11SelectionReader::Status::timedOut:
        return PasteboardReadError{PasteboardReadError::Case::timedOut};
    case X11SelectionReader::Status::ownerGone:
        return PasteboardReadError{PasteboardReadError::Case::ownerGone};
    case X11SelectionReader::Status::failed:
        return PasteboardReadError{PasteboardReadError::Case::failed};
    case X11SelectionReader::Status::cancelled:
        return PasteboardReadError{PasteboardReadError::Case::cancelled};
    default:
        return std::nullopt;
    }
}

// Returns the local files in their listed order. A valid URL that is not a local file is only left
// out, while one invalid line discards the whole list.
QList<QUrl> parseUriList(const QByteArray &bytes, bool gnomeCopiedFiles)
{
    QList<QUrl> urls;
    QList<QByteArray> lines = bytes.split('\n');
    // x-special/gnome-copied-files starts with "copy" or "cut" on a line of its own.
    if (gnomeCopiedFiles && !lines.isEmpty())
        lines.removeFirst();
    for (QByteArray line : lines) {
        // NUL is not whitespace to trimmed(), so it is cut first; trimmed() then removes the CR
        // that a CRLF line end leaves behind.
        while (line.endsWith('\0'))
            line.chop(1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (!url.isValid())
            return {}; // not a URI list after all
        if (url.isLocalFile())
            urls.append(url);
    }
    return urls;
}

} // namespace

SystemPasteboardAccess::SystemPasteboardAccess(QClipboard *pasteboard, QObject *parent)
    : SystemPasteboardAccess(pasteboard, ReadLimits{}, parent)
{
}

SystemPasteboardAccess::SystemPasteboardAccess(QClipboard *pasteboard, ReadLimits limits,
                                               QObject *parent)
    : SystemPasteboardAccess(pasteboard, limits, nullptr, parent)
{
}

SystemPasteboardAccess::SystemPasteboardAccess(QClipboard *pasteboard, ReadLimits limits,
                                               std::shared_ptr<X11ReadingConnection> connection, QObject *parent)
    : QObject(parent), m_pasteboard(pasteboard), m_limits(limits)
{
    if (m_pasteboard) {
        // Content put there before this object existed brings no signal, so the starting change,
        // count 0, is marked as our own here.
        if (m_pasteboard->ownsClipboard())
            m_ownChangeCount = 0;
        connect(m_pasteboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode != QClipboard::Clipboard)
                return;
            // For a foreign owner the mark becomes -1, which no count from 0 upwards equals.
            const bool ours = m_pasteboard->ownsClipboard();
            // The owner first, so a reader that sees the new count sees whose it is.
            m_ownChangeCount = ours ? m_changeCount + 1 : -1;
            ++m_changeCount;
            if (m_onChange)
                m_onChange();
        });
    }
    // On other platforms, or when no connection opens, m_x11 stays null and readsLocally() sends
    // every read through Qt.
    if (QGuiApplication::platformName() == u"xcb") {
        if (!connection)
            connection = std::make_shared<X11ReadingConnection>();
        m_x11 = std::make_unique<X11SelectionReader>(std::move(connection), m_limits.responseTimeout,
                                                     m_limits.totalTimeout, m_limits.maxBytes);
        if (!m_x11->isConnected()) {
            qCWarning(quorvaneCaptureLog,
                      "cannot open a display connection for clipboard reads; reading through Qt");
            m_x11.reset();
        } else if (!m_x11->hasXFixes()) {
            qCWarning(quorvaneCaptureLog,
                      "the X server lacks XFixes: copies made in other applications are not seen");
        }
    }
}

SystemPasteboardAccess::~SystemPasteboardAccess() = default;

qint64 SystemPasteboardAccess::changeCount() const
{
    return m_changeCount;
}

void SystemPasteboardAccess::setOnChange(std::function<void()> onChange)
{
    m_onChange = std::move(onChange);
}

// Gives the snapshot of the newest change. One of an older change is overwritten in place, with
// its cached types, owner and failure, so references obtained earlier then show the new change.
SystemPasteboardAccess::Snapshot &SystemPasteboardAccess::snapshot()
{
    const qint64 count = m_changeCount;
    if (m_snapshot.changeCount != count)
        m_snapshot = Snapshot{count, 0, {}, {}, {}};
    return m_snapshot;
}

// Keeps the reads after types() on the change whose types were listed. If the list is of change 7
// and the count is now 8, the snapshot of 7 comes back marked ownerGone, so the text of 8 is never
// returned under the types of 7. Without a list there is nothing to mix up, and the newest change
// is used.
SystemPasteboardAccess::Snapshot &SystemPasteboardAccess::changeInHand()
{
    if (!m_snapshot.mimeTypes || m_snapshot.changeCount == m_changeCount)
        return snapshot();
    if (!m_snapshot.failure) {
        m_snapshot.failure = PasteboardReadError{PasteboardReadError::Case::ownerGone};
        giveUp(QStringLiteral("the content"), QStringLiteral("the clipboard changed during the read"), *m_snapshot.failure);
    }
    return m_snapshot;
}

// To be called after a read and before its result is used, since the clipboard may have changed
// while the bytes were on their way. An earlier failure stands and is not logged again.
bool SystemPasteboardAccess::stillCurrent(Snapshot &snap, const QString &what)
{
    if (snap.failure)
        return false;
    if (m_changeCount == snap.changeCount)
        return true;
    snap.failure = PasteboardReadError{PasteboardReadError::Case::ownerGone};
    giveUp(what, QStringLiteral("the clipboard changed during the read"), *snap.failure);
    return false;
}

// Our own content is taken directly: an X11 request for it would have to be answered by this
// program's own event loop, and a caller blocking that loop would wait for itself.
bool SystemPasteboardAccess::readsLocally(const Snapshot &snap) const
{
    return !m_x11 || m_ownChangeCount == snap.changeCount;
}

// Runs `read` on the thread this object lives in, where the clipboard may be used, and waits at
// most responseTimeout for it. An empty result means that no answer came in time or that reads
// were cancelled. The value is shared with the posted call, which may still finish after the
// waiter has given up.
template <typename Read>
auto SystemPasteboardAccess::onOwnThread(Read read) -> std::optional<std::invoke_result_t<Read &>>
{
    using Value = std::invoke_result_t<Read &>;
    if (QThread::currentThread() == thread())
        return read();
    auto value = std::make_shared<std::optional<Value>>();
    postToThreadOf(this, [this, value, read]() mutable {
        Value result = read();
        const std::lock_guard lock(m_localReadMutex);
        *value = std::move(result);
        m_localReadDone.notify_all();
    });
    std::unique_lock lock(m_localReadMutex);
    // The condition is tested before sleeping, so a result or a cancel that came before the wait
    // is noticed too.
    m_localReadDone.wait_for(lock, m_limits.responseTimeout, [&] { return value->has_value() || m_readsCancelled; });
    // Moved out while the lock is still held, because a late read may be about to write the same
    // value.
    return std::move(*value);
}

void SystemPasteboardAccess::cancelReads()
{
    {
        const std::lock_guard lock(m_localReadMutex);
        // Set under the mutex, so a waiter cannot test the flag just before and then sleep through
        // the notification. It stays set, and later reads fail as cancelled without asking the
        // owner.
        m_readsCancelled = true;
    }
    m_localReadDone.notify_all();
    if (m_x11)
        m_x11->cancel();
}

// An empty list means no content; nullopt means the thread gave no answer, which
// offeredMimeTypes() reports as timed out unless reads were cancelled.
std::optional<QStringList> SystemPasteboardAccess::localFormats()
{
    return onOwnThread([this] {
        const QMimeData *mimeData = m_pasteboard ? m_pasteboard->mimeData(QClipboard::Clipboard) : nullptr;
        return mimeData ? mimeData->formats() : QStringList();
    });
}

std::optional<QByteArray> SystemPasteboardAccess::localData(const QString &mimeType, qint64 changeCount)
{
    // The outer optional is empty when the thread gave no answer, the inner one when the change
    // has moved on or lacks the format. Both come back as nullopt.
    const std::optional<std::optional<QByteArray>> data = onOwnThread([this, mimeType, changeCount]() -> std::optional<QByteArray> {
        // Counted on this thread: equal here means the bytes are of that very change.
        if (m_changeCount != changeCount)
            return std::nullopt;
        const QMimeData *mimeData = m_pasteboard ? m_pasteboard->mimeData(QClipboard::Clipboard) : nullptr;
        if (!mimeData || !mimeData->hasFormat(mimeType))
            return std::nullopt;
        return mimeData->data(mimeType);
    });
    return data.value_or(std::nullopt);
}

// Only logs, at a level chosen by the kind of error; recording the failure in the snapshot is left
// to the caller.
void SystemPasteboardAccess::giveUp(const QString &what, const QString &why, const PasteboardReadError &error)
{
    // An owner that changed again (or quit) meanwhile is a copy replaced by the next,
    // which is read in turn; one that never answers costs the user a copy.
    switch (error.kind) {
    case PasteboardReadError::Case::timedOut:
    case PasteboardReadError::Case::failed:
        qCWarning(quorvaneCaptureLog, "clipboard read of %s given up: %s", qPrintable(what), qPrintable(why));
        return;
    case PasteboardReadError::Case::ownerGone:
    case PasteboardReadError::Case::cancelled:
        qCDebug(quorvaneCaptureLog, "clipboard read of %s given up: %s", qPrintable(what), qPrintable(why));
        return;
    }
}

// Throws when the list cannot be had. A list already kept is returned even after a later read of
// the same change failed, so callers have to look at snap.failure as well.
QStringList SystemPasteboardAccess::offeredMimeTypes(Snapshot &snap)
{
    if (snap.mimeTypes)
        return *snap.mimeTypes;
    if (snap.failure)
        throw *snap.failure;

    QStringList mimeTypes;
    if (m_readsCancelled) {
        snap.failure = PasteboardReadError{PasteboardReadError::Case::cancelled};
        throw *snap.failure;
    }
    if (readsLocally(snap)) {
        const std::optional<QStringList> formats = localFormats();
        // A cancel also ends the wait without a result, so it is ruled out before a missing result
        // is taken for a timeout.
        if (m_readsCancelled) {
            snap.failure = PasteboardReadError{PasteboardReadError::Case::cancelled};
            throw *snap.failure;
        }
        if (!formats) {
            snap.failure = PasteboardReadError{PasteboardReadError::Case::timedOut};
            giveUp(QStringLiteral("the offered types"), QStringLiteral("the program did not answer itself in time"),
                   *snap.failure);
            throw *snap.failure;
        }
        mimeTypes = *formats;
    } else {
        // Also fills in snap.owner, which readMimeType() passes along with each X11 read of this
        // change.
        const X11SelectionReader::Result result = m_x11->targets(mimeTypes, &snap.owner);
        if (const std::optional<PasteboardReadError> error = readErrorFor(result.status)) {
            giveUp(QStringLiteral("the offered types"), X11SelectionReader::statusText(result.status), *error);
            snap.failure = error;
            throw *error;
        }
    }
    // An empty answer is not kept: the same change is asked again on the next poll.
    if (!stillCurrent(snap, QStringLiteral("the offered types")))
        throw *snap.failure;
    if (!mimeTypes.isEmpty())
        snap.mimeTypes = mimeTypes;
    return mimeTypes;
}

// An empty result has two meanings, told apart by snap.failure: when it is set the whole change is
// given up, otherwise only this target gave nothing and another may be tried. `replyType` is
// filled by X11 reads alone; a read through Qt leaves it as it was.
std::optional<QByteArray> SystemPasteboardAccess::readMimeType(Snapshot &snap, const QString &mimeType,
                                                               QString *replyType)
{
    if (snap.failure)
        return std::nullopt;
    if (m_readsCancelled) {
        snap.failure = PasteboardReadError{PasteboardReadError::Case::cancelled};
        return std::nullopt;
    }
    if (readsLocally(snap)) {
        std::optional<QByteArray> bytes = localData(mimeType, snap.changeCount);
        return stillCurrent(snap, mimeType) ? bytes : std::nullopt;
    }
    const X11SelectionReader::Result result = m_x11->read(mimeType, snap.owner);
    if (result.status == X11SelectionReader::Status::ok) {
        if (!stillCurrent(snap, mimeType))
            return std::nullopt;
        if (replyType)
            *replyType = result.type;
        return result.data;
    }
    if (const std::optional<PasteboardReadError> error = readErrorFor(result.status)) {
        giveUp(mimeType, X11SelectionReader::statusText(result.status), *error);
        snap.failure = error;
    }
    return std::nullopt;
}

// The order of the candidates decides, not that of the offer: for candidates A, B and an offer of
// B, A, A is read first. Case is ignored in matching, but the owner is asked with its own
// spelling, which is also what `used` receives.
std::optional<QByteArray> SystemPasteboardAccess::readFirst(const QStringList &candidates,
                                                            QString *used)
{
    Snapshot &snap = changeInHand();
    QStringList offered;
    try {
        offered = offeredMimeTypes(snap);
    } catch (const PasteboardReadError &) {
        return std::nullopt;
    }
    for (const QString &candidate : candidates) {
        for (const QString &mimeType : std::as_const(offered)) {
            if (mimeType.compare(candidate, Qt::CaseInsensitive) != 0)
                continue;
            if (std::optional<QByteArray> bytes = readMimeType(snap, mimeType)) {
                if (used)
                    *used = mimeType;
                return bytes;
            }
            if (snap.failure)
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// The read to begin with for each change, as it moves on to the newest one. It throws when the
// offered types cannot be had, and keeps only a list that is not empty.
QStringList SystemPasteboardAccess::types()
{
    Snapshot &snap = snapshot();
    if (snap.types)
        return *snap.types;

    QStringList mimeTypes = offeredMimeTypes(snap);
    const qsizetype hint = mimeTypes.indexOf(PasteboardMimeMapping::passwordManagerHint);
    if (hint >= 0) {
        // A hint that is listed but cannot be read (refused, empty, or the owner went
        // away or never answered) counts as concealed: a password manager's copy must
        // not slip into the history because its hint was lost.
        const std::optional<QByteArray> value = readMimeType(snap, mimeTypes.at(hint));
        // Trimmed, so "secret" followed by a line end counts too. Another value leaves the hint in
        // the list as it was offered.
        const QByteArray said = value.value_or(QByteArray()).trimmed();
        if (said.isEmpty() || said == "secret")
            mimeTypes[hint] = PasteboardMarker::concealed;
    }
    const QStringList identifiers = PasteboardMimeMapping::identifiersForMimeTypes(mimeTypes);
    if (!identifiers.isEmpty())
        snap.types = identifiers;
    return identifiers;
}

std::optional<QString> SystemPasteboardAccess::string()
{
    Snapshot &snap = changeInHand();
    QStringList offered;
    try {
        offered = offeredMimeTypes(snap);
    } catch (const PasteboardReadError &) {
        return std::nullopt;
    }
    // Owners that offer text only as TEXT, COMPOUND_TEXT or in another charset are read
    // too; a target that is refused or in an unknown charset gives way to the next.
    for (const QString &target : PasteboardMimeMapping::plainTextTargets(offered)) {
        QString replyType;
        const std::optional<QByteArray> bytes = readMimeType(snap, target, &replyType);
        if (snap.failure)
            return std::nullopt;
        if (!bytes)
            continue;
        if (std::optional<QString> text = X11TextDecoder::decode(*bytes, target, replyType)) {
            // Only the X11 path sets an owner, so text read through Qt clears what
            // checkUnannouncedChange() would compare with.
            if (snap.owner)
                m_textSeen = TextSeen{snap.changeCount, snap.owner, target, digestOf(*bytes),
                                      looksBetweenChecks(bytes->size())};
            else
                m_textSeen = TextSeen{};
            return text;
        }
        qCDebug(quorvaneCaptureLog, "clipboard text in %s cannot be decoded", qPrintable(target));
    }
    return std::nullopt;
}

// Finds a text that its owner replaced without announcing it, by reading the same target again and
// comparing digests. It does nothing unless the text last read belongs to the current change. With
// a text of 200 KiB three calls only count down and the fourth one reads.
void SystemPasteboardAccess::checkUnannouncedChange()
{
    TextSeen &seen = m_textSeen;
    if (!m_x11 || !seen.owner || seen.changeCount != m_changeCount || m_readsCancelled)
        return;
    if (--seen.looksToCheck > 0)
        return;
    const X11SelectionReader::Result result = m_x11->read(seen.target, seen.owner);
    // Another owner, or none, is a change the display announces itself.
    if (result.status != X11SelectionReader::Status::ok || seen.changeCount != m_changeCount) {
        // Ends the checks until string() has read a text from another program again.
        seen = TextSeen{};
        return;
    }
    seen.looksToCheck = looksBetweenChecks(result.data.size());
    QByteArray digest = digestOf(result.data);
    if (digest == seen.digest)
        return;
    seen.digest = std::move(digest);
    // The higher count makes the next types() open a new snapshot; the remembered text moves along
    // with it, so the checks go on.
    seen.changeCount = ++m_changeCount;
    qCDebug(quorvaneCaptureLog, "the clipboard's owner replaced its text without announcing it");
    // Posted so that the handler runs on this object's thread, as it does after a change Qt
    // reports, whichever thread is looking.
    postToThreadOf(this, [this] {
        if (m_onChange)
            m_onChange();
    });
}

std::optional<QByteArray> SystemPasteboardAccess::data(const QString &type)
{
    return readFirst(PasteboardMimeMapping::mimeTypesForIdentifier(type));
}

QList<QUrl> SystemPasteboardAccess::fileURLs()
{
    QString used;
    const std::optional<QByteArray> bytes =
        readFirst(PasteboardMimeMapping::mimeTypesForIdentifier(PasteboardType::fileURL), &used);
    if (!bytes)
        return {};
    // The format that answered decides the parsing: dropping the first line of a plain URI list
    // would lose a file.
    return parseUriList(*bytes, used.compare(u"x-special/gnome-copied-files", Qt::CaseInsensitive) == 0);
}
