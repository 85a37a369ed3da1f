/*
 * Turns a stored clip into a pasteboard item, writes it, and drives the paste keystroke as a chain
 * of timed steps sharing one run. A paste passes through prepare, the preparation queue and
 * pasteItem, then by timer through bringToFront, waitUntilFrontmost if the target is not yet in
 * front, checkKeys and postKeystroke; a step that cannot go on leaves through copiedOnly. A plain
 * write shares the queue but ends at the pasteboard. The queue orders the writes alone: the key
 * delay and the polls run after an entry has been handed on.
 */
#include "paste/PasteService.h"

#include "capture/PasteboardMarker.h"
#include "capture/PasteboardType.h"
#include "paste/PasteLogging.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Keystrokes.h"
#include "platform/Clock.h"
#include "platform/ClockTimer.h"
#include "platform/PasteboardWriter.h"
#include "platform/TargetWindows.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>

using namespace std::chrono;

namespace {

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// Stored images are PNG already and were sealed by us, so their bytes go out as they
// are once the header reads; anything else is decoded and re-encoded.
std::optional<QByteArray> pngFor(const QByteArray &bytes)
{
    if (bytes.startsWith(pngSignature)) {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer, "png");
        // The size comes from the header, so no pixels are decoded here. Bytes with the signature
        // but no readable header give none and never reach the decoder below.
        if (reader.canRead() && reader.size().isValid() && !reader.size().isEmpty())
            return bytes;
        return std::nullopt;
    }
    QImage image;
    if (!image.loadFromData(bytes))
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "png"))
        return std::nullopt;
    return png;
}

} // namespace

// One paste in flight, from the key delay to the keystroke. Its timer belongs to the
// service, so nothing runs once the service is gone.
struct PasteService::Run
{
    // Kept after the write because the primary selection may need the same content later in the
    // run.
    PasteboardItem item;
    std::optional<PasteTarget> target;
    // Set once the write, the hook and the trust check are done, so logged delays leave out the
    // time spent preparing an image.
    QDateTime startedAt;
    // Counts the polls of the current wait; each wait resets it before it starts.
    int polls = 0;
    Completion done;
    QPointer<ClockTimer> timer;
    // The step the next timeout runs. One timer serves the whole run, so this changes while the
    // connection stays.
    Step next = nullptr;

    void finish(PasteOutcome outcome)
    {
        // Finishing often happens inside this timer's own timeout, so it is deleted later, not at
        // once. That also drops the connection that holds the run.
        if (timer)
            timer->deleteLater();
        // The callback is taken out before it is called, so it runs at most once and may safely
        // start another paste.
        if (Completion callback = std::exchange(done, {}))
            callback(outcome);
    }
};

// One paste's or write's item, made in turn.
struct PasteService::Preparation
{
    std::function<void(std::optional<PasteboardItem>)> proceed;
    std::optional<PasteboardItem> item;
    // Separate from the item, because an empty item is also a finished result: nothing could be
    // written.
    bool ready = false;
};

PasteService::PasteService(Platform platform, milliseconds keyDelay, ImageLoader imageLoader,
                           QObject *parent)
    : QObject(parent), m_platform(platform), m_keyDelay(keyDelay), m_imageLoader(std::move(imageLoader))
{
}

PasteService::~PasteService() = default;

// Looks only at the start of the data and skips no leading blanks: "{\rtf1" gives RTF, "<html>"
// gives HTML, and " <html>" gives none.
std::optional<QString> PasteService::richDataType(const QByteArray &richData)
{
    const QString head = QString::fromUtf8(richData.left(16));
    if (head.startsWith(u"{\\rtf"))
        return QString(PasteboardType::rtf);
    if (head.toLower().startsWith(u'<'))
        return QString(PasteboardType::html);
    return std::nullopt;
}

QList<QUrl> PasteService::fileURLs(const QString &text)
{
    // The \r\n pair comes first so that it counts as one break; compiled once and reused by later
    // calls.
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    QList<QUrl> urls;
    for (const QString &rawLine : text.split(lineBreaks, Qt::SkipEmptyParts)) {
        // Trims spaces and tabs at the ends only, since a path may contain them: "  /tmp/a b.txt"
        // becomes "/tmp/a b.txt". A line of blanks becomes empty and matches neither form below.
        qsizetype begin = 0;
        qsizetype end = rawLine.size();
        while (begin < end && (rawLine.at(begin) == u' ' || rawLine.at(begin) == u'\t'))
            ++begin;
        while (end > begin && (rawLine.at(end - 1) == u' ' || rawLine.at(end - 1) == u'\t'))
            --end;
        const QString line = rawLine.mid(begin, end - begin);
        if (line.startsWith(u"file://")) {
            const QUrl url(line, QUrl::StrictMode);
            if (url.isValid() && url.isLocalFile())
                urls.append(url);
        } else if (line.startsWith(u'/')) {
            urls.append(QUrl::fromLocalFile(line));
        }
    }
    return urls;
}

PasteService::ImageLoader PasteService::storeImageLoader(std::function<QByteArray(const QString &)> unseal)
{
    // Called on a worker by prepare but on the calling thread by itemFor, so unseal has to work
    // from either.
    return [unseal = std::move(unseal)](const ClipRecord &record) -> std::optional<QByteArray> {
        if (!record.imagePath)
            return std::nullopt;
        try {
            return unseal(*record.imagePath);
        } catch (...) {
            // The sealed file is missing, damaged or unreadable.
            qCWarning(quorvanePasteLog, "paste image could not be loaded");
            return std::nullopt;
        }
    };
}

std::optional<PasteboardItem> PasteService::itemFor(const ClipRecord &record, bool plainText) const
{
    return makeItem(m_imageLoader, record, plainText);
}

// Static, with the loader passed in, so that a worker can run it without touching the service. A
// clip can fill several forms at once: an image clip with text gets both its PNG and its string, a
// file clip its URLs and its string. With plainText only the string is left.
std::optional<PasteboardItem> PasteService::makeItem(const ImageLoader &imageLoader, const ClipRecord &record,
                                                     bool plainText)
{
    PasteboardItem item;
    if (!plainText && record.kind == u"image") {
        // Without its picture an image clip is not pasted at all: its text line alone
        // ("Image 800×600") would stand in for the image unnoticed.
        const std::optional<QByteArray> bytes = imageLoader ? imageLoader(record) : std::nullopt;
        const std::optional<QByteArray> png = bytes ? pngFor(*bytes) : std::nullopt;
        if (!png)
            return std::nullopt;
        item.data.insert(QString(PasteboardType::png), *png);
    }
    if (!plainText && record.kind == u"file" && record.text)
        item.fileURLs = fileURLs(*record.text);
    if (record.text && !record.text->isEmpty()) {
        item.string = *record.text;
        // Rich data goes out only beside a non-empty text, and only when its type is recognised;
        // otherwise the text goes alone.
        if (!plainText && record.richBlob) {
            if (const std::optional<QString> type = richDataType(*record.richBlob))
                item.data.insert(*type, *record.richBlob);
        }
    }
    // Asked before the markers are added, so the answer rests on the clip's content.
    if (!item.hasContent())
        return std::nullopt;
    item.markers.append(QString(PasteboardMarker::internal));
    if (record.sensitive)
        item.markers.append(QString(PasteboardMarker::concealed));
    return item;
}

void PasteService::write(const ClipRecord &record, bool plainText, Written done)
{
    prepare(record, plainText, [this, done = std::move(done)](std::optional<PasteboardItem> item) {
        // Without an item the pasteboard is not touched at all, and the caller hears false.
        const bool written = item && writeItem(*item);
        if (done)
            done(written);
    });
}

void PasteService::prepare(const ClipRecord &record, bool plainText,
                           std::function<void(std::optional<PasteboardItem>)> proceed)
{
    auto preparation = std::make_shared<Preparation>();
    preparation->proceed = std::move(proceed);
    // Takes its place in the queue before any work starts; this is what keeps call order when a
    // later text is ready before an earlier image.
    m_preparations.push_back(preparation);
    if (plainText || record.kind != u"image") {
        preparation->item = makeItem(m_imageLoader, record, plainText);
        preparation->ready = true;
        handOnPrepared();
        return;
    }
    // Reading, decrypting and re-encoding a picture of up to 20 MiB must not hold up
    // the windows. A service gone meanwhile takes the continuation with it.
    auto promise = std::make_shared<QPromise<std::optional<PasteboardItem>>>();
    promise->start();
    // With the service as context, the continuation runs on the service's thread, where the queue
    // may be changed.
    promise->future().then(this, [this, preparation](std::optional<PasteboardItem> item) {
        preparation->item = std::move(item);
        preparation->ready = true;
        handOnPrepared();
    });
    // Captures copies and not the service, which may be destroyed while the picture is still being
    // read.
    QThreadPool::globalInstance()->start([promise, loader = m_imageLoader, record, plainText] {
        std::optional<PasteboardItem> item;
        try {
            item = makeItem(loader, record, plainText);
        } catch (...) {
            // Out of memory for the picture: nothing can be written.
            qCWarning(quorvanePasteLog, "paste image could not be prepared");
        }
        // Reached after an exception too, with an empty item. Without a result the entry would
        // never become ready and would hold up everything behind it.
        promise->addResult(std::move(item));
        promise->finish();
    });
}

void PasteService::handOnPrepared()
{
    // A paste handed on may ask for the next one at once; this loop takes it in turn.
    if (m_handingOn)
        return;
    m_handingOn = true;
    // A continuation may destroy the service, so this is checked before each further use of a
    // member.
    const QPointer<PasteService> self(this);
    // Stops at the first entry that is not ready. With image A asked before text B, B waits
    // although it is ready; when A arrives, one pass hands on A and then B.
    while (self && !m_preparations.empty() && m_preparations.front()->ready) {
        // Taken off the queue before it is called, so a nested request sees only the entries still
        // waiting.
        const std::shared_ptr<Preparation> next = std::move(m_preparations.front());
        m_preparations.pop_front();
        next->proceed(std::move(next->item));
    }
    if (self)
        m_handingOn = false;
}

bool PasteService::writeItem(const PasteboardItem &item)
{
    if (!m_platform.pasteboard.write(item)) {
        qCWarning(quorvanePasteLog, "paste could not take the clipboard");
        return false;
    }
    return true;
}

bool PasteService::isTrusted() const
{
    return m_platform.trust.isTrusted();
}

qint64 PasteService::elapsedMs(const Run &run) const
{
    // The wall clock may be set back during a run; the log then shows 0, not a negative delay.
    return std::max<qint64>(run.startedAt.msecsTo(m_platform.clock.now()), 0);
}

void PasteService::after(const std::shared_ptr<Run> &run, milliseconds delay, Step step)
{
    if (!run->timer) {
        run->timer = m_platform.clock.createTimer(this);
        // The connection keeps the run alive while it waits; finishing deletes the timer.
        connect(run->timer, &ClockTimer::timeout, this, [this, run] { (this->*run->next)(run); });
    }
    // Set before the timer starts, so the timeout finds the right step.
    run->next = step;
    run->timer->start(delay);
}

void PasteService::paste(const ClipRecord &record, bool plainText, const std::optional<PasteTarget> &target,
                         Hook hook, Completion done)
{
    // The run exists before the item does; a text with nothing ahead of it reaches pasteItem
    // before this call returns.
    auto run = std::make_shared<Run>();
    run->target = target;
    run->done = std::move(done);
    prepare(record, plainText,
            [this, run, kind = record.kind, hook = std::move(hook)](std::optional<PasteboardItem> item) mutable {
                pasteItem(run, kind, std::move(item), std::move(hook));
            });
}

void PasteService::pasteItem(const std::shared_ptr<Run> &run, const QString &kind, std::optional<PasteboardItem> item,
                             Hook hook)
{
    if (item)
        run->item = std::move(*item);
    // On failure the hook is not run, so whatever the caller wanted to hide stays open.
    if (!item || !writeItem(run->item)) {
        qCDebug(quorvanePasteLog, "paste outcome=failed (nothing writable) kind=%s", qPrintable(kind));
        run->finish(PasteOutcome::failed);
        return;
    }
    if (hook)
        hook();
    // Asked after the hook, so the caller's panel goes away even when the clip is only copied.
    if (!isTrusted()) {
        qCDebug(quorvanePasteLog, "paste trusted=false outcome=copiedOnly");
        offerForHand(*run);
        run->finish(PasteOutcome::copiedOnly);
        return;
    }
    run->startedAt = m_platform.clock.now();
    // The delay falls between the hook and the first look at the target, leaving time for the
    // caller's window to disappear.
    after(run, m_keyDelay, &PasteService::bringToFront);
}

// The shared ending once trust is established: the clip is already on the pasteboard, so the user
// can still paste by hand. The keystroke is passed only by steps that had already looked it up,
// for the log.
void PasteService::copiedOnly(const std::shared_ptr<Run> &run, const char *reason,
                              const std::optional<PasteKeystroke> &keystroke)
{
    if (keystroke) {
        qCDebug(quorvanePasteLog, "paste trusted=true outcome=copiedOnly reason=%s keystroke=%s windowClass=%s delayMs=%lld",
               reason, qPrintable(keystroke->keys), qPrintable(windowClassText(*keystroke)),
               static_cast<long long>(elapsedMs(*run)));
    } else {
        qCDebug(quorvanePasteLog, "paste trusted=true outcome=copiedOnly reason=%s delayMs=%lld", reason,
               static_cast<long long>(elapsedMs(*run)));
    }
    offerForHand(*run);
    run->finish(PasteOutcome::copiedOnly);
}

void PasteService::offerForHand(const Run &run)
{
    // The notice names the target's own key; one that reads the primary selection
    // (xterm's Shift+Insert) must find the clip there.
    if (!run.target)
        return;
    const std::optional<PasteKeystroke> keystroke = m_platform.keystrokes.pasteKeystroke(*run.target);
    if (keystroke && keystroke->readsPrimarySelection)
        m_platform.pasteboard.writePrimarySelection(run.item);
}

void PasteService::bringToFront(const std::shared_ptr<Run> &run)
{
    if (!run->target)
        return copiedOnly(run, "no target");
    // A destroyed window may still be named active until the window manager catches up.
    if (!m_platform.windows.exists(*run->target))
        return copiedOnly(run, "target gone");
    if (m_platform.windows.isFrontmost(*run->target))
        return waitForKeyRelease(run);
    m_platform.windows.activate(*run->target);
    run->polls = 0;
    after(run, pollInterval, &PasteService::waitUntilFrontmost);
}

void PasteService::waitUntilFrontmost(const std::shared_ptr<Run> &run)
{
    // Counted before the checks: the first look comes 10 ms after activation and the 30th, at
    // about 300 ms, is the last. Being in front is tested first, so a window that arrives on the
    // last poll still gets its paste.
    ++run->polls;
    if (m_platform.windows.isFrontmost(*run->target))
        return waitForKeyRelease(run);
    if (run->polls >= activationPolls)
        return copiedOnly(run, "target not in front");
    if (!m_platform.windows.exists(*run->target))
        return copiedOnly(run, "target gone");
    after(run, pollInterval, &PasteService::waitUntilFrontmost);
}

void PasteService::waitForKeyRelease(const std::shared_ptr<Run> &run)
{
    // The user's own shortcut (Ctrl+Return, Ctrl+Shift+Return) must not merge with the
    // keystroke: Ctrl+Shift+V pastes differently, or not at all.
    run->polls = 0;
    checkKeys(run);
}

void PasteService::checkKeys(const std::shared_ptr<Run> &run)
{
    if (!m_platform.keystrokes.pasteKeysDown())
        return postKeystroke(run);
    // The first check runs without a wait and the count rises after the comparison, so 31 checks
    // span 30 intervals, about 300 ms, before giving up.
    if (run->polls++ >= keyReleasePolls)
        return copiedOnly(run, "keys held");
    after(run, pollInterval, &PasteService::checkKeys);
}

void PasteService::postKeystroke(const std::shared_ptr<Run> &run)
{
    // Looked up only now, once the target is in front and the keys are up, so it is the target's
    // key at the moment of posting.
    const std::optional<PasteKeystroke> keystroke = m_platform.keystrokes.pasteKeystroke(*run->target);
    if (!keystroke)
        return copiedOnly(run, "no paste key");
    // Focus may have moved, or the window closed, while the keys were held.
    if (!m_platform.windows.exists(*run->target) || !m_platform.windows.isFrontmost(*run->target))
        return copiedOnly(run, "target not in front", keystroke);
    // A key that reads the primary selection (xterm's Shift+Insert) must find the clip
    // there, with the same markers, so capture skips it as well.
    if (keystroke->readsPrimarySelection && !m_platform.pasteboard.writePrimarySelection(run->item))
        return copiedOnly(run, "primary selection not taken", keystroke);
    // Comes last: the target may read the clipboard or the primary selection as soon as the key
    // arrives, so both must hold the clip by then.
    if (!m_platform.keystrokes.postPaste(*keystroke))
        return copiedOnly(run, "keystroke not posted", keystroke);
    const QString frontmost = run->target->applicationId.value_or(QStringLiteral("nil"));
    qCDebug(quorvanePasteLog,
           "paste trusted=true outcome=pasted frontmost=%s keystroke=%s windowClass=%s targetFrontmost=true "
           "delayMs=%lld",
           qPrintable(frontmost), qPrintable(keystroke->keys), qPrintable(windowClassText(*keystroke)),
           static_cast<long long>(elapsedMs(*run)));
    run->finish(PasteOutcome::pasted);
}

// Uses the same lookup as the paste itself, so a notice names the key the service would have
// posted.
QString PasteService::handPasteKeys(const std::optional<PasteTarget> &target)
{
    const std::optional<PasteKeystroke> keystroke =
        target ? m_platform.keystrokes.pasteKeystroke(*target) : std::optional<PasteKeystroke>();
    return keystroke ? keystroke->keys : QStringLiteral("Ctrl+V");
}

QString PasteService::windowClassText(const PasteKeystroke &keystroke)
{
    return keystroke.windowClass.isEmpty() ? QStringLiteral("nil") : keystroke.windowClass;
}
