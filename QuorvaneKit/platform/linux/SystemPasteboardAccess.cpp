/*
 * Reads the clipboard for capture, through Qt when this process owns it or no X11 reader is
 * available, and through X11SelectionReader otherwise. A request for types, text, data or files is
 * turned into MIME types, matched against what the owner offers, and then read. The offered types
 * and a failure are kept in a snapshot that belongs to one change count, and Qt's clipboard signal
 * moves that count on. After a timeout or a lost owner, later data reads of the same change give
 * up at once, so an owner that does not answer is not waited for again and again.
 */
#include "platform/linux/SystemPasteboardAccess.h"

#include "capture/CaptureLogging.h"
#include "capture/PasteboardMarker.h"
#include "capture/PasteboardReadError.h"
#include "capture/PasteboardType.h"
#include "platform/linux/PasteboardMimeMapping.h"
#include "platform/linux/X11SelectionReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Only these three statuses condemn the whole clipboard change. Any other one, ok included, gives
// nullopt, and callers then treat the type as merely unavailable and may try the next.
std::optional<PasteboardReadError> readErrorFor(X11SelectionReader::Status status)
{
    switch (status) {
    case X11SelectionReader::Status::timedOut:
        return PasteboardReadError{PasteboardReadError::Case::timedOut};
    case X11SelectionReader::Status::ownerGone:
        return PasteboardReadError{PasteboardReadError::Case::ownerGone};
    case X11SelectionReader::Status::failed:
        return PasteboardReadError{PasteboardReadError::Case::failed};
    default:
        return std::nullopt;
    }
}

QList<QUrl> parseUriList(const QByteArray &bytes, bool gnomeCopiedFiles)
{
    QList<QUrl> urls;
    QList<QByteArray> lines = bytes.split('\n');
    // x-special/gnome-copied-files starts with "copy" or "cut" on a line of its own.
    if (gnomeCopiedFiles && !lines.isEmpty())
        lines.removeFirst();
    for (QByteArray line : lines) {
        // trimmed() removes white space but not zero bytes, so these go first; a last line that is
        // just a terminator then counts as empty. trimmed() also takes off the carriage return
        // that splitting at '\n' leaves behind.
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
    : QObject(parent), m_pasteboard(pasteboard), m_limits(limits)
{
    if (m_pasteboard) {
        // Changes of the other modes, such as the mouse selection, must not count: each step of
        // the counter throws the snapshot away.
        connect(m_pasteboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                ++m_changeCount;
        });
    }
    // On other platforms m_x11 stays null, which makes readsLocally() true for every read.
    if (QGuiApplication::platformName() == u"xcb") {
        m_x11 = std::make_unique<X11SelectionReader>(m_limits.responseTimeout,
                                                     m_limits.totalTimeout, m_limits.maxBytes);
        if (!m_x11->isConnected()) {
            qCCritical(quorvaneCaptureLog,
                       "cannot open a display connection for clipboard reads; reading through Qt");
            // Dropping the reader is what switches all later reads to Qt. Without XFixes, below,
            // the reader is kept, since only the change notices are missing.
            m_x11.reset();
        } else if (!m_x11->hasXFixes()) {
            qCCritical(quorvaneCaptureLog,
                       "the X server lacks XFixes: copies made in other applications are not seen");
        }
    }
}

SystemPasteboardAccess::~SystemPasteboardAccess() = default;

qint64 SystemPasteboardAccess::changeCount() const
{
    return m_changeCount;
}

// Empties the cache when the count has moved: answers stored for change 7 are gone once
// m_changeCount is 8. The reference is to the one m_snapshot, so a later call that finds a new
// count also resets what an earlier reference shows.
SystemPasteboardAccess::Snapshot &SystemPasteboardAccess::snapshot()
{
    if (m_snapshot.changeCount != m_changeCount)
        m_snapshot = Snapshot{m_changeCount, {}, {}, {}};
    return m_snapshot;
}

bool SystemPasteboardAccess::readsLocally() const
{
    return !m_x11 || (m_pasteboard && m_pasteboard->ownsClipboard());
}

const QMimeData *SystemPasteboardAccess::localMimeData() const
{
    return m_pasteboard ? m_pasteboard->mimeData(QClipboard::Clipboard) : nullptr;
}

// Only logs. The caller must store the failure in the snapshot itself, or the next read asks the
// owner again.
void SystemPasteboardAccess::giveUp(const QString &what, const QString &why)
{
    qCCritical(quorvaneCaptureLog, "clipboard read of %s given up: %s", qPrintable(what),
               qPrintable(why));
}

// Throws PasteboardReadError when the owner cannot be asked, and throws the stored error again on
// later calls for the same change.
QStringList SystemPasteboardAccess::offeredMimeTypes()
{
    Snapshot &snap = snapshot();
    // The list is tested before the failure: if it arrived and a later data read failed, it is
    // still returned here, and readMimeType() is what refuses.
    if (snap.mimeTypes)
        return *snap.mimeTypes;
    if (snap.failure)
        throw *snap.failure;

    QStringList mimeTypes;
    if (readsLocally()) {
        if (const QMimeData *mimeData = localMimeData())
            mimeTypes = mimeData->formats();
    } else {
        const X11SelectionReader::Result result = m_x11->targets(mimeTypes);
        if (const std::optional<PasteboardReadError> error = readErrorFor(result.status)) {
            giveUp(QStringLiteral("the offered types"), X11SelectionReader::statusText(result.status));
            snap.failure = error;
            throw *error;
        }
    }
    // An empty answer is not kept: the same change is asked again on the next poll.
    if (!mimeTypes.isEmpty())
        snap.mimeTypes = mimeTypes;
    return mimeTypes;
}

// Returns nullopt both for a type that is not there and for a failed read; callers tell them apart
// by snapshot().failure. The bytes are not cached, so each call reads them again.
std::optional<QByteArray> SystemPasteboardAccess::readMimeType(const QString &mimeType)
{
    Snapshot &snap = snapshot();
    if (snap.failure)
        return std::nullopt;
    if (readsLocally()) {
        const QMimeData *mimeData = localMimeData();
        // Asking hasFormat() first keeps a missing format (nullopt) apart from one that is present
        // with no bytes (an empty array).
        if (!mimeData || !mimeData->hasFormat(mimeType))
            return std::nullopt;
        return mimeData->data(mimeType);
    }
    const X11SelectionReader::Result result = m_x11->read(mimeType);
    if (result.status == X11SelectionReader::Status::ok)
        return result.data;
    if (const std::optional<PasteboardReadError> error = readErrorFor(result.status)) {
        giveUp(mimeType, X11SelectionReader::statusText(result.status));
        snap.failure = error;
    }
    return std::nullopt;
}

// The candidates' order decides, not the owner's: for candidates A, B and an owner that lists b,
// a, the type a is tried first. `used` receives the owner's spelling and is written only on
// success.
std::optional<QByteArray> SystemPasteboardAccess::readFirst(const QStringList &candidates,
                                                            QString *used)
{
    QStringList offered;
    try {
        offered = offeredMimeTypes();
    } catch (const PasteboardReadError &) {
        return std::nullopt;
    }
    for (const QString &candidate : candidates) {
        for (const QString &mimeType : std::as_const(offered)) {
            if (mimeType.compare(candidate, Qt::CaseInsensitive) != 0)
                continue;
            if (std::optional<QByteArray> bytes = readMimeType(mimeType)) {
                if (used)
                    *used = mimeType;
                return bytes;
            }
            // After a failure the other types would be refused too. A plain miss goes on to the
            // next match.
            if (snapshot().failure)
                return std::nullopt;
        }
    }
    return std::nullopt;
}

QStringList SystemPasteboardAccess::types()
{
    if (const std::optional<QStringList> &cached = snapshot().types)
        return *cached;

    QStringList mimeTypes = offeredMimeTypes();
    const qsizetype hint = mimeTypes.indexOf(PasteboardMimeMapping::passwordManagerHint);
    // The hint alone does not conceal a clip; its value must be "secret". The marker then takes
    // the hint's place before the types are mapped.
    if (hint >= 0) {
        const std::optional<QByteArray> value = readMimeType(mimeTypes.at(hint));
        // Throwing here keeps a clip whose hint could not be read from being reported without the
        // concealed marker.
        if (snapshot().failure)
            throw *snapshot().failure;
        if (value && value->trimmed() == "secret")
            mimeTypes[hint] = PasteboardMarker::concealed;
    }
    const QStringList identifiers = PasteboardMimeMapping::identifiersForMimeTypes(mimeTypes);
    if (!identifiers.isEmpty())
        snapshot().types = identifiers;
    return identifiers;
}

std::optional<QString> SystemPasteboardAccess::string()
{
    QString used;
    const std::optional<QByteArray> bytes =
        readFirst(PasteboardMimeMapping::mimeTypesForIdentifier(PasteboardType::string), &used);
    if (!bytes)
        return std::nullopt;
    // The target that was really read decides the decoding, because the same candidates cover
    // Latin-1 and UTF-8 text.
    if (PasteboardMimeMapping::isLatin1TextTarget(used))
        return QString::fromLatin1(*bytes);
    return QString::fromUtf8(*bytes);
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
    return parseUriList(*bytes, used.compare(u"x-special/gnome-copied-files", Qt::CaseInsensitive) == 0);
}
