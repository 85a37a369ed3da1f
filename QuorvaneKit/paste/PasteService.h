#pragma once

#include "paste/PasteOutcome.h"
#include "platform/PasteKeystroke.h"
#include "platform/PasteTarget.h"
#include "platform/PasteboardItem.h"
#include "records/ClipRecord.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class AccessibilityTrust;
class Clock;
class Keystrokes;
class PasteboardWriter;
class TargetWindows;

// Puts a stored clip back on the pasteboard and, when the program may post keystrokes,
// pastes it into the target window: brings the window to the front, waits for the
// user's own keys to be released and posts the paste keystroke. Every write carries our
// private marker, so capture skips it; a sensitive clip also carries the concealed
// marker, so other clipboard tools leave it alone.
//
// The keystroke is the one the platform chooses for the target's window (a terminal
// pastes with another key than Ctrl+V); a key that reads the primary selection gets the
// clip there too. A keystroke goes only to the target: when it is missing, gone, not in
// front in time, when the keyboard has no key for it or the user's keys stay down, the
// paste ends as copiedOnly, so pasted always means the keystroke went to the target in
// front. The log names the keystroke and the window class it went to.
// Main thread only; the waits run on the clock's timers, never blocking. Waits are
// counted in polls, so a change of the wall clock cannot stretch or cut them. An image
// is read, decrypted and made PNG on a worker; pastes and writes still reach the
// pasteboard in the order they were asked for, a text behind an image waiting its turn.
class PasteService final : public QObject
{
    Q_OBJECT

public:
    using ImageLoader = std::function<std::optional<QByteArray>(const ClipRecord &)>;
    using Hook = std::function<void()>;
    using Completion = std::function<void(PasteOutcome)>;

    // The platform the service works through; each must outlive the service.
    struct Platform
    {
        PasteboardWriter &pasteboard;
        AccessibilityTrust &trust;
        TargetWindows &windows;
        Keystrokes &keystrokes;
        const Clock &clock;
    };

    static constexpr std::chrono::milliseconds defaultKeyDelay{30};
    static constexpr std::chrono::milliseconds pollInterval{10};
    // 0.3 s each, for the target to come to the front and for the user's keys to be released.
    static constexpr int activationPolls = 30;
    static constexpr int keyReleasePolls = 30;

    PasteService(Platform platform, std::chrono::milliseconds keyDelay, ImageLoader imageLoader,
                 QObject *parent = nullptr);
    ~PasteService() override;

    using Written = std::function<void(bool written)>;

    std::chrono::milliseconds keyDelay() const { return m_keyDelay; }

    // What writing the record would put on the pasteboard; none when nothing can be
    // written. `plainText` asks for the text alone: no image, no files, no rich text.
    // Reads and decodes an image clip's picture on the calling thread.
    std::optional<PasteboardItem> itemFor(const ClipRecord &record, bool plainText) const;

    // Writes the record, in turn with the pastes and writes asked for before it: `done`
    // gets whether anything was written (when nothing was, the pasteboard is left as it
    // was) on this thread, at once when nothing waits and no image has to be read; not
    // at all once the service is destroyed.
    void write(const ClipRecord &record, bool plainText, Written done);

    // Writes the record, runs `hook` (the caller hides its panel or menu), then pastes
    // into `target`. `done` gets the outcome on this thread, at once for failed and
    // copiedOnly-without-trust (once the image is read, for an image clip, and after
    // the pastes and writes asked for before), else after the waits; not at all once
    // the service is destroyed.
    void paste(const ClipRecord &record, bool plainText, const std::optional<PasteTarget> &target,
               Hook hook, Completion done);

    // Whether the program may post keystrokes now.
    bool isTrusted() const;

    // The keys a user presses to paste into the target by hand: its window's own paste
    // key (a terminal's), Ctrl+V without a target or a key.
    QString handPasteKeys(const std::optional<PasteTarget> &target);

    // The trust, for the settings and the walkthrough. Linux has no system prompt that
    // grants it: the answer is the trust as it stands.

    // The pasteboard type of rich data, told by its first bytes: RTF, HTML or none.
    static std::optional<QString> richDataType(const QByteArray &richData);

    // The file URLs a file clip's text spells: one per line that is an absolute path
    // or a valid file:// URL; other lines are dropped.
    static QList<QUrl> fileURLs(const QString &text);

    // Loads a record's image through `unseal` (the store's sealed files, such as
    // ClipStore::unsealImage); none without an image path or when the file cannot be
    // read or opened (`unseal` throws).
    static ImageLoader storeImageLoader(std::function<QByteArray(const QString &relativePath)> unseal);

private:
    struct Run;
    struct Preparation;
    using Step = void (PasteService::*)(const std::shared_ptr<Run> &);

    void bringToFront(const std::shared_ptr<Run> &run);
    void waitUntilFrontmost(const std::shared_ptr<Run> &run);
    void waitForKeyRelease(const std::shared_ptr<Run> &run);
    void checkKeys(const std::shared_ptr<Run> &run);
    void postKeystroke(const std::shared_ptr<Run> &run);
    void copiedOnly(const std::shared_ptr<Run> &run, const char *reason,
                    const std::optional<PasteKeystroke> &keystroke = std::nullopt);
    bool writeItem(const PasteboardItem &item);
    // A paste that ends copied-only leaves the clip where the target's key reads it.
    void offerForHand(const Run &run);
    // Makes the record's item, on a worker when an image has to be read, and hands it
    // to `proceed` on this thread once every earlier preparation has been handed on.
    void prepare(const ClipRecord &record, bool plainText,
                 std::function<void(std::optional<PasteboardItem>)> proceed);
    void handOnPrepared();
    void pasteItem(const std::shared_ptr<Run> &run, const QString &kind, std::optional<PasteboardItem> item,
                   Hook hook);
    static std::optional<PasteboardItem> makeItem(const ImageLoader &imageLoader, const ClipRecord &record,
                                                  bool plainText);
    static QString windowClassText(const PasteKeystroke &keystroke);
    // Runs `step` once `delay` has passed on the clock, unless the service is gone.
    void after(const std::shared_ptr<Run> &run, std::chrono::milliseconds delay, Step step);
    qint64 elapsedMs(const Run &run) const;

    Platform m_platform;
    std::chrono::milliseconds m_keyDelay;
    ImageLoader m_imageLoader;
    // In call order; the front one goes on first.
    std::deque<std::shared_ptr<Preparation>> m_preparations;
    bool m_handingOn = false;
};
