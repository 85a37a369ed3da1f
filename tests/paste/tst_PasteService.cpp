/*
 * Checks what PasteService puts on the pasteboard and when it posts the paste key, on a fake
 * platform with a fake clock. A paste turns a clip into a pasteboard item, writes it, runs the
 * caller's hook, waits for the target window and for held keys, posts the key and reports one
 * outcome. Pictures are loaded on a worker thread, so tests wait for those in real time first and
 * only then let finishPastes play the fake waits. Before each test init puts back the same earlier
 * pasteboard content and a window other than the target in front.
 */
#include "capture/PasteboardMarker.h"
#include "capture/PasteboardType.h"
#include "paste/PasteService.h"
#include "storage/EncryptedImageStore.h"

#include "EventWaits.h"
#include "FakePastePlatform.h"
#include "TestImages.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<PasteboardItem>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(PasteOutcome)
Q_DECLARE_METATYPE(ClipRecord)
Q_DECLARE_METATYPE(PasteKeystroke)

namespace {

// A small picture that is wider than high, so a lost or swapped size shows when it is decoded
// again.
QImage testImage()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 90));
    return image;
}

const QString imageLine = QStringLiteral("Image 8\u00D76");
const QString internal(PasteboardMarker::internal);
const QString concealed(PasteboardMarker::concealed);

// Builds a record without a database; the id is just a fixed number. Rich data stays unset unless
// given, and only the image kind gets a path, which the fixture's loader ignores and
// storeImageLoader needs.
ClipRecord clip(const QString &kind, const std::optional<QString> &text,
                const std::optional<QByteArray> &rich = std::nullopt, bool sensitive = false)
{
    ClipRecord record;
    record.id = 7;
    record.kind = kind;
    record.text = text;
    record.richBlob = rich;
    record.sensitive = sensitive;
    if (kind == u"image")
        record.imagePath = QStringLiteral("images/one.bin");
    return record;
}

// Items are compared whole, markers included, so the internal marker is always put in and the
// concealed one is appended after it for a sensitive clip.
PasteboardItem item(const std::optional<QString> &string, const QMap<QString, QByteArray> &data = {},
                    const QList<QUrl> &urls = {}, bool sensitive = false)
{
    PasteboardItem expected{string, data, urls, {internal}};
    if (sensitive)
        expected.markers.append(concealed);
    return expected;
}

// What was on the pasteboard before each test: a failed write must leave it there.
const PasteboardItem earlier{QStringLiteral("what the user had"), {}, {}, {}};

} // namespace

class tst_PasteService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakePastePlatform> m_fakes;
    // What the fixture's loader returns; empty means that the picture cannot be read. The loader
    // runs on a worker, so a test sets this before the request and leaves it alone until the load
    // is over.
    std::optional<QByteArray> m_image;
    std::unique_ptr<PasteService> m_service;
    const PasteTarget m_target{0x2a00007, QStringLiteral("org.example.Editor")};

    // The loader looks at m_image at each load and not when it is made, so a test may swap the
    // picture after init without building a new service.
    void makeService()
    {
        m_service = std::make_unique<PasteService>(m_fakes->platform(), PasteService::defaultKeyDelay,
                                                   [this](const ClipRecord &) { return m_image; });
    }

private slots:
    void init()
    {
        m_fakes = std::make_unique<FakePastePlatform>();
        m_fakes->pasteboard.current = earlier;
        m_fakes->windows.existing = {m_target.window, 0x1};
        m_fakes->windows.activeWindow = 0x1;
        m_image = encodeImage(testImage(), "png");
        makeService();
    }

    void writesWhatTheClipHolds_data()
    {
        QTest::addColumn<ClipRecord>("record");
        QTest::addColumn<bool>("plainText");
        QTest::addColumn<std::optional<QByteArray>>("image");
        QTest::addColumn<std::optional<PasteboardItem>>("expected"); // none: nothing written

        const QString text = QStringLiteral("hello");
        const QByteArray rtf("{\\rtf1\\ansi hello}");
        const QByteArray html("<p>hello</p>");
        const QByteArray doctype("<!DOCTYPE HTML><html>hello</html>");
        const QByteArray png = encodeImage(testImage(), "png");
        const std::optional<QByteArray> noImage;
        const QString rtfType(PasteboardType::rtf), htmlType(PasteboardType::html), pngType(PasteboardType::png);
        const std::optional<PasteboardItem> nothing;

        QTest::newRow("text") << clip("text", text) << false << noImage << std::optional(item(text));
        QTest::newRow("text as plain text") << clip("text", text) << true << noImage << std::optional(item(text));
        // The rich data goes out under a type of its own beside the plain string, so a window that
        // takes only text still gets some. Asked for as plain text, the same clip loses the rich
        // part.
        QTest::newRow("RTF clip") << clip("rtf", text, rtf) << false << noImage
                                  << std::optional(item(text, {{rtfType, rtf}}));
        QTest::newRow("RTF clip as plain text") << clip("rtf", text, rtf) << true << noImage << std::optional(item(text));
        QTest::newRow("HTML clip") << clip("html", text, html) << false << noImage
                                   << std::optional(item(text, {{htmlType, html}}));
        // The type comes from the bytes and not from the clip's kind: an upper-case doctype counts
        // as HTML, and HTML kept under the rtf kind still goes out as HTML.
        QTest::newRow("upper-case doctype is HTML") << clip("html", text, doctype) << false << noImage
                                                    << std::optional(item(text, {{htmlType, doctype}}));
        QTest::newRow("HTML data labelled RTF is written as HTML")
            << clip("rtf", text, html) << false << noImage << std::optional(item(text, {{htmlType, html}}));
        // These bytes begin neither as RTF nor as HTML, though a tag follows later, so only the
        // text is written.
        QTest::newRow("rich data of no known type is left out")
            << clip("html", text, QByteArray("GIF89a<p>")) << false << noImage << std::optional(item(text));
        QTest::newRow("rich data without text is nothing") << clip("html", QString(), html) << false << noImage
                                                           << nothing;
        QTest::newRow("empty text") << clip("text", QString()) << false << noImage << nothing;
        QTest::newRow("no text") << clip("text", std::nullopt) << false << noImage << nothing;
        // Being sensitive belongs to the clip and not to the format, so the concealed marker is
        // there for plain text too.
        QTest::newRow("sensitive text") << clip("text", text, {}, true) << false << noImage
                                        << std::optional(item(text, {}, {}, true));
        QTest::newRow("sensitive text as plain text") << clip("text", text, {}, true) << true << noImage
                                                      << std::optional(item(text, {}, {}, true));

        QTest::newRow("image") << clip("image", imageLine) << false << std::optional(png)
                               << std::optional(item(imageLine, {{pngType, png}}));
        QTest::newRow("sensitive image") << clip("image", imageLine, {}, true) << false << std::optional(png)
                                         << std::optional(item(imageLine, {{pngType, png}}, {}, true));
        QTest::newRow("image as plain text is its line")
            << clip("image", imageLine) << true << std::optional(png) << std::optional(item(imageLine));
        // The line is given only when plain text was asked for. A picture that fails to load must
        // not turn into the words of its line in the user's document.
        QTest::newRow("image that will not load is not pasted as its line")
            << clip("image", imageLine) << false << noImage << nothing;
        // Eight bytes of PNG signature and six of other text, 14 in all: the start looks right but
        // the rest does not decode, so a look at the signature alone would let it through.
        QTest::newRow("image whose bytes are no image") << clip("image", imageLine) << false
                                                        << std::optional(QByteArray("\x89PNG\r\n\x1a\nbroken", 14))
                                                        << nothing;
        QTest::newRow("missing image asked as plain text gives its line")
            << clip("image", imageLine) << true << noImage << std::optional(item(imageLine));
        QTest::newRow("image without a line as plain text") << clip("image", std::nullopt) << true
                                                            << std::optional(png) << nothing;

        // Taken line by line: the empty one is skipped, the blanks and the tab around
        // /etc/hostname are trimmed, and the space inside a b.txt stays. That gives two URLs,
        // while the string keeps the text as it was.
        const QString paths = QStringLiteral("/tmp/a b.txt\n\n  /etc/hostname\t");
        const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")),
                               QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))};
        QTest::newRow("files") << clip("file", paths) << false << noImage << std::optional(item(paths, {}, urls));
        QTest::newRow("files as plain text") << clip("file", paths) << true << noImage << std::optional(item(paths));
        // Only the first line becomes a URL. Its %20 is kept, and the carriage return before the
        // line end must not get into it; notes.txt is no absolute path, and the text after it
        // gives no URL either.
        const QString mixed = QStringLiteral("file:///tmp/x%20y\r\nnotes.txt\u2028file://host share");
        QTest::newRow("file URL lines; other lines dropped")
            << clip("file", mixed) << false << noImage
            << std::optional(item(mixed, {}, {QUrl(QStringLiteral("file:///tmp/x%20y"))}));
        // No line yields a URL, yet this is no failure: the text is still written.
        QTest::newRow("file clip without paths keeps its text")
            << clip("file", QStringLiteral("notes.txt")) << false << noImage
            << std::optional(item(QStringLiteral("notes.txt")));
    }

    void writesWhatTheClipHolds()
    {
        QFETCH(ClipRecord, record);
        QFETCH(bool, plainText);
        QFETCH(std::optional<QByteArray>, image);
        QFETCH(std::optional<PasteboardItem>, expected);

        m_image = image;
        QCOMPARE(m_service->itemFor(record, plainText), expected);
        std::optional<bool> written;
        m_service->write(record, plainText, [&written](bool ok) { written = ok; });
        // Pictures come back from a worker through the event loop, which this wait keeps running.
        // The minute is only an upper limit: the wait ends soon after the answer is there.
        QTRY_VERIFY_WITH_TIMEOUT(written.has_value(), 60000);
        QCOMPARE(*written, expected.has_value());
        if (!expected) {
            // Nothing touched: the user keeps what was on the clipboard.
            QVERIFY(m_fakes->pasteboard.writes.isEmpty());
            QCOMPARE(m_fakes->pasteboard.current, std::optional(earlier));
            return;
        }
        QCOMPARE(m_fakes->pasteboard.writes.size(), 1);
        QCOMPARE(m_fakes->pasteboard.current, expected);
        // Every write is marked ours; a sensitive one also concealed.
        QVERIFY(expected->markers.contains(internal));
        QCOMPARE(expected->markers.contains(concealed), record.sensitive);
    }

    void imagesThatAreNotPNGGoOutAsPNG()
    {
        m_image = encodeImage(testImage(), "jpeg");
        const std::optional<PasteboardItem> written = m_service->itemFor(clip("image", imageLine), false);
        QVERIFY(written);
        const QByteArray png = written->data.value(QString(PasteboardType::png));
        QVERIFY(png.startsWith("\x89PNG"));
        // JPEG does not keep pixels exactly, so the size is compared and not the colours.
        QCOMPARE(QImage::fromData(png).size(), QSize(8, 6));
    }

    void aPasteboardThatRefusesFailsThePaste()
    {
        m_fakes->pasteboard.refuses = true;
        std::optional<PasteOutcome> outcome;
        bool hookRan = false;
        // A text clip needs no worker, so the outcome is there when paste returns. The hook stands
        // for a finished write and must stay silent when the pasteboard refuses.
        m_service->paste(clip("text", QStringLiteral("x")), false, m_target, [&] { hookRan = true; },
                         [&](PasteOutcome o) { outcome = o; });
        QCOMPARE(outcome, std::optional(PasteOutcome::failed));
        QVERIFY(!hookRan);
    }

    void pasteEndsAsExpected_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("hasTarget");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("targetInFront");
        QTest::addColumn<int>("activationMs"); // -1: never comes to the front
        QTest::addColumn<int>("keysHeldMs");
        QTest::addColumn<bool>("keyForV");
        QTest::addColumn<bool>("imageLoads");
        QTest::addColumn<PasteOutcome>("outcome");
        QTest::addColumn<int>("activations");
        QTest::addColumn<int>("postedAtMs"); // since the call; -1: nothing posted

        using O = PasteOutcome;
        // trusted, target, exists, in front, activation, keys held, key for v, image loads
        QTest::newRow("not trusted") << false << true << true << false << 20 << 0 << true << true
                                     << O::copiedOnly << 0 << -1;
        // Already in front: no activation is asked for, and the key goes out after the key delay
        // of 30 ms alone.
        QTest::newRow("target already in front") << true << true << true << true << 20 << 0 << true << true
                                                 << O::pasted << 0 << 30;
        // The window comes after 25 ms, which polls of 10 ms notice at 30; with the key delay of
        // 30 ms the key is due at 60.
        QTest::newRow("target comes to the front") << true << true << true << false << 25 << 0 << true << true
                                                   << O::pasted << 1 << 60;
        // This row and the next hold the limit of the wait for the window between them: at 300 ms
        // it still counts and the key follows at 330, at 311 ms the service has given up.
        QTest::newRow("target in front just in time") << true << true << true << false << 300 << 0 << true << true
                                                      << O::pasted << 1 << 330;
        QTest::newRow("target too late: no keystroke") << true << true << true << false << 311 << 0 << true
                                                       << true << O::copiedOnly << 1 << -1;
        QTest::newRow("target never in front: no keystroke") << true << true << true << false << -1 << 0 << true
                                                             << true << O::copiedOnly << 1 << -1;
        QTest::newRow("target window gone") << true << true << false << false << 20 << 0 << true << true
                                            << O::copiedOnly << 0 << -1;
        // Being named active is not enough: the target must also exist, and neither a key nor an
        // activation goes to a window that is gone.
        QTest::newRow("gone window still named active") << true << true << false << true << 20 << 0 << true
                                                        << true << O::copiedOnly << 0 << -1;
        QTest::newRow("no target") << true << false << false << false << 20 << 0 << true << true
                                   << O::copiedOnly << 0 << -1;
        // The key delay runs while the keys are still held and is not added: release at 200 ms
        // posts at 200, not at 230. In the next row they are held for 400 ms, longer than the
        // service waits.
        QTest::newRow("keys released in time") << true << true << true << true << 20 << 200 << true << true
                                               << O::pasted << 0 << 200;
        QTest::newRow("keys still held: no keystroke") << true << true << true << true << 20 << 400 << true
                                                       << true << O::copiedOnly << 0 << -1;
        QTest::newRow("no paste key: no keystroke") << true << true << true << true << 20 << 0 << false << true
                                                      << O::copiedOnly << 0 << -1;
        // A picture that cannot be loaded fails before anything is written, with or without trust;
        // copied only would claim a clip on the pasteboard that is not there.
        QTest::newRow("image missing") << true << true << true << true << 20 << 0 << true << false << O::failed
                                       << 0 << -1;
        QTest::newRow("image missing, not trusted") << false << true << true << true << 20 << 0 << true << false
                                                    << O::failed << 0 << -1;
    }

    void pasteEndsAsExpected()
    {
        QFETCH(bool, trusted);
        QFETCH(bool, hasTarget);
        QFETCH(bool, targetExists);
        QFETCH(bool, targetInFront);
        QFETCH(int, activationMs);
        QFETCH(int, keysHeldMs);
        QFETCH(bool, keyForV);
        QFETCH(bool, imageLoads);
        QFETCH(PasteOutcome, outcome);
        QFETCH(int, activations);
        QFETCH(int, postedAtMs);

        FakePastePlatform &fakes = *m_fakes;
        const QDateTime start = fakes.clock.now();
        fakes.trust.trusted = trusted;
        if (!targetExists)
            fakes.windows.existing.remove(m_target.window);
        if (targetInFront)
            fakes.windows.activeWindow = m_target.window;
        fakes.windows.activationDelay = activationMs < 0 ? std::nullopt
                                                         : std::optional(std::chrono::milliseconds(activationMs));
        fakes.keystrokes.keysReleasedAt = start.addMSecs(keysHeldMs);
        if (!keyForV)
            fakes.keystrokes.keystroke.reset();
        if (!imageLoads)
            m_image.reset();

        std::optional<PasteOutcome> result;
        int hookRuns = 0;
        m_service->paste(clip("image", imageLine), false, hasTarget ? std::optional(m_target) : std::nullopt,
                         [&] { ++hookRuns; }, [&](PasteOutcome o) {
                             // The outcome may come once only. A failed QVERIFY leaves just this
                             // lambda, so the first result stays in place for the checks below.
                             QVERIFY(!result);
                             result = o;
                         });
        // The picture is read on a worker; the waits start once it is written.
        QTRY_VERIFY(result || hookRuns > 0);
        fakes.finishPastes();

        QCOMPARE(result, std::optional(outcome));
        // The hook goes with the write: once when the clip is on the pasteboard, whatever becomes
        // of the key, and not at all on failure.
        QCOMPARE(hookRuns, outcome == PasteOutcome::failed ? 0 : 1);
        QCOMPARE(fakes.windows.activations.size(), activations);
        if (outcome == PasteOutcome::failed) {
            QVERIFY(fakes.pasteboard.writes.isEmpty());
            QCOMPARE(fakes.pasteboard.current, std::optional(earlier));
        } else {
            QCOMPARE(fakes.pasteboard.writes.size(), 1);
        }
        if (postedAtMs < 0) {
            QVERIFY(fakes.keystrokes.posts.isEmpty());
        } else {
            QCOMPARE(fakes.keystrokes.posts.size(), 1);
            QCOMPARE(fakes.keystrokes.posts.first().keystroke, FakeKeystrokes::controlV());
            // The key delay first, then polls of 10 ms: the first poll after the event.
            const qint64 postedAfter = start.msecsTo(fakes.keystrokes.posts.first().at);
            // Up to one poll of lateness is allowed: for 60 the key may come from 60 to 70 ms, and
            // a key that comes early fails too.
            QVERIFY2(postedAfter >= postedAtMs && postedAfter <= postedAtMs + 10, qPrintable(QString::number(postedAfter)));
        }
    }

    void theTargetWindowsOwnKeystrokeIsPostedAndLogged_data()
    {
        QTest::addColumn<PasteKeystroke>("keystroke");
        QTest::addColumn<bool>("sensitive");
        QTest::addColumn<bool>("primaryRefused");
        QTest::addColumn<PasteOutcome>("outcome");
        QTest::addColumn<QString>("log");

        const PasteKeystroke terminal{QStringLiteral("Ctrl+Shift+V"), QStringLiteral("kitty"), false, {37, 50, 55}};
        const PasteKeystroke xterm{QStringLiteral("Shift+Insert"), QStringLiteral("XTerm"), true, {50, 118}};
        const PasteKeystroke unnamed{QStringLiteral("Ctrl+V"), QString(), false, {37, 55}};
        // Used as a regular expression, which is why each plus in a key name is escaped below; %1
        // takes the key and %2 the window class.
        const QString pasted = QStringLiteral("outcome=pasted frontmost=org.example.Editor keystroke=%1 windowClass=%2 "
                                              "targetFrontmost=true delayMs=30");
        QTest::newRow("ordinary window: Ctrl+V") << FakeKeystrokes::controlV() << false << false << PasteOutcome::pasted
                                                 << pasted.arg(QStringLiteral("Ctrl\\+V"), QStringLiteral("Editor"));
        QTest::newRow("terminal: its own key, clipboard only")
            << terminal << false << false << PasteOutcome::pasted
            << pasted.arg(QStringLiteral("Ctrl\\+Shift\\+V"), QStringLiteral("kitty"));
        QTest::newRow("xterm: the clip goes to PRIMARY too") << xterm << false << false << PasteOutcome::pasted
                                                             << pasted.arg(QStringLiteral("Shift\\+Insert"), QStringLiteral("XTerm"));
        QTest::newRow("sensitive clip on PRIMARY stays concealed")
            << xterm << true << false << PasteOutcome::pasted
            << pasted.arg(QStringLiteral("Shift\\+Insert"), QStringLiteral("XTerm"));
        // The key of this window reads PRIMARY. If the clip did not get there, the key would paste
        // whatever the selection held before, so none is posted and the log says why.
        QTest::newRow("PRIMARY not taken: no keystroke")
            << xterm << false << true << PasteOutcome::copiedOnly
            << QStringLiteral("outcome=copiedOnly reason=primary selection not taken keystroke=Shift\\+Insert "
                              "windowClass=XTerm");
        QTest::newRow("window without a class") << unnamed << false << false << PasteOutcome::pasted
                                                << pasted.arg(QStringLiteral("Ctrl\\+V"), QStringLiteral("nil"));
    }

    void theTargetWindowsOwnKeystrokeIsPostedAndLogged()
    {
        QFETCH(PasteKeystroke, keystroke);
        QFETCH(bool, sensitive);
        QFETCH(bool, primaryRefused);
        QFETCH(PasteOutcome, outcome);
        QFETCH(QString, log);

        m_fakes->windows.activeWindow = m_target.window;
        m_fakes->keystrokes.byWindow.insert(m_target.window, keystroke);
        m_fakes->pasteboard.refusesPrimary = primaryRefused;
        const ClipRecord record = clip("text", QStringLiteral("ls -la"), {}, sensitive);
        // Has to come before the paste. The test fails if no debug message has matched by its end,
        // so this line is also the check of the log.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(log));
        std::optional<PasteOutcome> result;
        m_service->paste(record, false, m_target, {}, [&](PasteOutcome o) { result = o; });
        m_fakes->finishPastes();

        QCOMPARE(result, std::optional(outcome));
        if (outcome == PasteOutcome::pasted) {
            QCOMPARE(m_fakes->keystrokes.posts.size(), 1);
            QCOMPARE(m_fakes->keystrokes.posts.first().keystroke, keystroke);
        } else {
            QVERIFY(m_fakes->keystrokes.posts.isEmpty());
        }
        // PRIMARY gets exactly what the clipboard got, markers included, and only for a
        // key that reads it.
        const bool wantsPrimary = keystroke.readsPrimarySelection && !primaryRefused;
        QCOMPARE(m_fakes->pasteboard.primarySelection,
                 wantsPrimary ? m_fakes->pasteboard.current : std::optional<PasteboardItem>());
        if (wantsPrimary) {
            QVERIFY(m_fakes->pasteboard.primarySelection->markers.contains(internal));
            QCOMPARE(m_fakes->pasteboard.primarySelection->markers.contains(concealed), sensitive);
        }
    }

    void aKeystrokeThatCannotBePostedIsCopiedOnly()
    {
        m_fakes->windows.activeWindow = m_target.window;
        // Everything is ready but the platform does not take the key. The clip is already on the
        // pasteboard, so this ends as copied only and not as failed.
        m_fakes->keystrokes.postSucceeds = false;
        std::optional<PasteOutcome> result;
        m_service->paste(clip("text", QStringLiteral("x")), false, m_target, {}, [&](PasteOutcome o) { result = o; });
        m_fakes->finishPastes();
        QCOMPARE(result, std::optional(PasteOutcome::copiedOnly));
    }

    void focusLostWhileKeysAreHeldPostsNothing()
    {
        m_fakes->windows.activeWindow = m_target.window;
        m_fakes->keystrokes.keysReleasedAt = m_fakes->clock.now().addMSecs(100);
        std::optional<PasteOutcome> result;
        m_service->paste(clip("text", QStringLiteral("x")), false, m_target, {}, [&](PasteOutcome o) { result = o; });
        // At 60 ms the key delay of 30 is over and the service waits for the keys, due at 100. The
        // window changes in that gap, so the front window has to be looked at again before the key
        // is posted.
        m_fakes->clock.advance(60ms);
        m_fakes->windows.activeWindow = 0x1; // the user clicked elsewhere
        m_fakes->finishPastes();
        QCOMPARE(result, std::optional(PasteOutcome::copiedOnly));
        QVERIFY(m_fakes->keystrokes.posts.isEmpty());
    }

    void aTargetThatVanishesWhileWaitedForEndsAtOnce()
    {
        m_fakes->windows.activationDelay.reset();
        std::optional<PasteOutcome> result;
        m_service->paste(clip("text", QStringLiteral("x")), false, m_target, {}, [&](PasteOutcome o) { result = o; });
        // Well inside the 300 ms that a window is given, so there is no result yet. The 20 ms
        // further down cover at least one poll, which finds the window gone and ends the paste by
        // 100 ms instead of waiting out the limit.
        m_fakes->clock.advance(80ms);
        QVERIFY(!result);
        m_fakes->windows.existing.remove(m_target.window);
        m_fakes->clock.advance(20ms);
        QCOMPARE(result, std::optional(PasteOutcome::copiedOnly));
    }

    void aServiceDestroyedMidPasteReportsNothing()
    {
        bool reported = false;
        m_service->paste(clip("text", QStringLiteral("x")), false, m_target, {}, [&](PasteOutcome) { reported = true; });
        // Makes sure the paste is really under way: its waits are timers on the fake clock, and
        // with none running the reset would prove nothing.
        QVERIFY(m_fakes->clock.activeTimerCount() > 0);
        m_service.reset();
        m_fakes->finishPastes();
        QVERIFY(!reported);
        QVERIFY(m_fakes->keystrokes.posts.isEmpty());
    }

    // The picture is read from the sealed store, decrypted and made PNG on a worker; the
    // outcome comes back on the caller's thread, after the call has returned.
    void anImagePasteIsPreparedOffTheCallersThread()
    {
        QTemporaryDir folder;
        const EncryptedImageStore store(folder.path(), QByteArray(32, '\x07'));
        ClipRecord record = clip("image", imageLine);
        // save returns the path under which load finds the picture again. It is kept as JPEG, so
        // making it PNG is part of the work too.
        record.imagePath = store.save(encodeImage(testImage(), "jpeg"));
        const PasteService::ImageLoader sealed = PasteService::storeImageLoader([store](const QString &path) { return store.load(path); });
        std::atomic<QThread *> readOn = nullptr;
        // Replaces the service from init. Its loader refers to locals of this test, so no load may
        // still be running when the test returns; the wait for the hook sees to that.
        m_service = std::make_unique<PasteService>(m_fakes->platform(), PasteService::defaultKeyDelay,
                                                   [&](const ClipRecord &r) {
                                                       readOn = QThread::currentThread();
                                                       return sealed(r);
                                                   });
        m_fakes->windows.activeWindow = m_target.window;
        std::optional<PasteOutcome> result;
        QThread *reportedOn = nullptr;
        bool hookRan = false;
        m_service->paste(record, false, m_target, [&] { hookRan = true; }, [&](PasteOutcome o) {
            result = o;
            reportedOn = QThread::currentThread();
        });
        // paste has returned and the event loop has not run since, so the worker's result cannot
        // have been delivered, however fast it was.
        QVERIFY(!hookRan);
        QVERIFY(m_fakes->pasteboard.writes.isEmpty());
        QTRY_VERIFY(hookRan);
        QVERIFY(readOn.load() != QThread::currentThread());
        m_fakes->finishPastes();
        QCOMPARE(result, std::optional(PasteOutcome::pasted));
        QCOMPARE(reportedOn, QThread::currentThread());
        QCOMPARE(m_fakes->pasteboard.writes.size(), 1);
        const QByteArray png = m_fakes->pasteboard.writes.constFirst().data.value(QString(PasteboardType::png));
        QCOMPARE(QImage::fromData(png).size(), QSize(8, 6));
    }

    // What is asked while a picture is read waits for it: the pasteboard gets the clips
    // in the order they were asked for, so the later one is what stays there.
    void pastesAndWritesKeepTheirOrderWhileAPictureIsRead_data()
    {
        QTest::addColumn<QStringList>("asked"); // "image", "text", "write text", "broken image"
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QStringList>("outcomes");

        QTest::newRow("image, then text") << QStringList{"image", "text"} << QStringList{"image", "text"}
                                          << QStringList{"pasted", "pasted"};
        QTest::newRow("image, then a write of text") << QStringList{"image", "write text"}
                                                     << QStringList{"image", "text"}
                                                     << QStringList{"pasted", "written"};
        QTest::newRow("text, image, text") << QStringList{"text", "image", "text"}
                                           << QStringList{"text", "image", "text"}
                                           << QStringList{"pasted", "pasted", "pasted"};
        // The failed picture leaves no write but must make way for the text behind it, so two
        // requests give one write and two outcomes.
        QTest::newRow("a picture that will not read, then text")
            << QStringList{"broken image", "text"} << QStringList{"text"} << QStringList{"failed", "pasted"};
    }

    void pastesAndWritesKeepTheirOrderWhileAPictureIsRead()
    {
        QFETCH(QStringList, asked);
        QFETCH(QStringList, written);
        QFETCH(QStringList, outcomes);

        // Holds the loader back until the test releases it, so the later requests are made while
        // the picture is surely unread.
        QSemaphore release;
        const QByteArray png = *m_image;
        m_service = std::make_unique<PasteService>(m_fakes->platform(), PasteService::defaultKeyDelay,
                                                   [&release, png](const ClipRecord &record) {
                                                       release.acquire();
                                                       return record.text == u"broken" ? std::optional<QByteArray>()
                                                                                       : std::optional(png);
                                                   });
        m_fakes->windows.activeWindow = m_target.window;
        QStringList results(asked.size());
        for (qsizetype i = 0; i < asked.size(); ++i) {
            const QString &what = asked.at(i);
            // Each clip's text tells it apart among the writes, and the loader goes by the text
            // "broken" to fail.
            const ClipRecord record = what == u"image"          ? clip("image", QStringLiteral("image"))
                                      : what == u"broken image" ? clip("image", QStringLiteral("broken"))
                                                                : clip("text", QStringLiteral("text"));
            if (what == u"write text") {
                m_service->write(record, false, [&results, i](bool ok) { results[i] = ok ? "written" : "not written"; });
            } else {
                m_service->paste(record, false, m_target, {}, [&results, i](PasteOutcome o) {
                    results[i] = o == PasteOutcome::pasted ? "pasted" : o == PasteOutcome::failed ? "failed" : "copied";
                });
            }
        }
        // Nothing after the picture has gone out before it.
        QCOMPARE(m_fakes->pasteboard.writes.size(), qsizetype(asked.indexOf(QRegularExpression(".*image"))));
        // The count checked above is the index of the first picture: 1 for text, image, text and 0
        // where the picture leads. Now one permit per request is given, enough for each picture,
        // so no worker stays blocked.
        release.release(int(asked.size()));
        // All the writes come before finishPastes plays the waits. Here a later clip waits for the
        // picture to be read but not for the earlier keystroke; holding it back that long is what
        // PasteCoordinator does.
        QTRY_COMPARE(m_fakes->pasteboard.writes.size(), written.size());
        m_fakes->finishPastes();
        QStringList strings;
        for (const PasteboardItem &item : std::as_const(m_fakes->pasteboard.writes))
            strings.append(item.string.value_or(QString()));
        QCOMPARE(strings, written);
        QCOMPARE(results, outcomes);
    }

    void aServiceDestroyedWhileAPictureIsReadReportsNothing()
    {
        QSemaphore release;
        const QByteArray png = *m_image;
        m_service = std::make_unique<PasteService>(m_fakes->platform(), PasteService::defaultKeyDelay,
                                                   [&release, png](const ClipRecord &) {
                                                       release.acquire();
                                                       return std::optional(png);
                                                   });
        bool reported = false;
        m_service->paste(clip("image", imageLine), false, m_target, {}, [&](PasteOutcome) { reported = true; });
        // The picture cannot have been read yet, and the service must go without waiting for it:
        // the permit comes only on the next line, so a wait here would never end.
        m_service.reset();
        release.release();
        // The worker uses the local semaphore, so it has to be done before the test returns.
        // processEvents then delivers anything it queued for this thread, which is when a late
        // report would show.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!reported);
        QVERIFY(m_fakes->pasteboard.writes.isEmpty());
    }

    void storeImageLoaderReadsSealedImages()
    {
        QTemporaryDir folder;
        const EncryptedImageStore store(folder.path(), QByteArray(32, '\x07'));
        const QByteArray png = encodeImage(testImage(), "png");
        ClipRecord record = clip("image", imageLine);
        record.imagePath = store.save(png);
        const PasteService::ImageLoader load = PasteService::storeImageLoader([store](const QString &path) { return store.load(path); });
        QCOMPARE(load(record), std::optional(png));

        // Each case from here on gives an empty result: no path, a path that leads out of the
        // folder, and a file whose bytes were changed.
        ClipRecord withoutPath = record;
        withoutPath.imagePath.reset();
        QCOMPARE(load(withoutPath), std::optional<QByteArray>());

        ClipRecord escaping = record;
        escaping.imagePath = QStringLiteral("../clips.sqlite");
        QCOMPARE(load(escaping), std::optional<QByteArray>());

        // Eight bytes from offset 20 on are overwritten in place. The load must notice and return
        // nothing, not a damaged picture; closing first hands the change to the file before load
        // reads it.
        QFile sealed(store.resolve(*record.imagePath));
        QVERIFY(sealed.open(QIODevice::ReadWrite));
        sealed.seek(20);
        sealed.write("tampered");
        sealed.close();
        QCOMPARE(load(record), std::optional<QByteArray>());
    }
};

QTEST_GUILESS_MAIN(tst_PasteService)
#include "tst_PasteService.moc"
