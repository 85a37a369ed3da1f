/*
 * Runs the clipboard reading code against real X11 selection owners. A helper process is started
 * in a mode that decides whether it offers, delays, refuses or abandons its content, and the test
 * checks what the reader makes of it. One access object and one helper object are shared by the
 * cases; a case starts an owner, which returns once the clipboard change has been counted, and
 * only then reads types or content, directly or through a monitor. Ending the owner after each
 * case settles the count, so that no late change leaks into the next one.
 */
#include "linux/SystemPasteboardAccess.h"
#include "linux/X11ReadingConnection.h"
#include "linux/X11SelectionReader.h"

#include "capture/ClipContentReader.h"
#include "capture/ClipboardMonitor.h"
#include "capture/PasteboardMarker.h"
#include "capture/PasteboardType.h"
#include "capture/SkipReason.h"

#include "ClipboardOwnerContent.h"
#include "FakeClock.h"
#include "ClipboardOwnerProcess.h"
#include "TestServices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include <future>
#include <memory>
#include <tuple>

using namespace std::chrono_literals;

namespace {

// Generous: a well-behaved owner on a busy machine may take seconds to answer. Each
// misbehaving owner's case waits the answer time out once.
const SystemPasteboardAccess::ReadLimits testLimits{10000ms, 60000ms, 256 * 1024 * 1024};

// Collects the warning lines logged while it lives, so a test can count how often a
// silent owner was asked.
class WarningLog
{
public:
    WarningLog()
    {
        // The lines are static and outlive each log, so they are emptied before the handler can
        // add to them.
        s_lines.clear();
        // Qt returns the handler being replaced; it is needed both for passing messages on and for
        // restoring it later. Two logs must not live at once: the second would save handle() as
        // its own predecessor, and a forwarded message would then call itself without end.
        s_previous = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog() { qInstallMessageHandler(s_previous); }

    // Counts lines, not occurrences: a line that holds the part twice still adds one. The match is
    // a plain substring, so a shorter part also catches lines that differ in what was being read.
    static int count(const QString &part)
    {
        int n = 0;
        // The const view keeps the range loop from detaching the shared list.
        for (const QString &line : std::as_const(s_lines))
            n += line.contains(part) ? 1 : 0;
        return n;
    }

private:
    // Qt takes a plain function pointer here, which is why the saved handler and the lines are
    // static. Warnings stop here and do not reach the test log.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg) {
            s_lines.append(message);
            return;
        }
        // Other messages must go on to the test framework's handler: ownerThatNeverDelivers
        // expects a debug line through ignoreMessage, which would go unnoticed if it ended here.
        s_previous(type, context, message);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};

} // namespace

class tst_SystemPasteboardAccess : public QObject
{
    Q_OBJECT

private:
    FakeClock m_clock;
    // Declared before m_owner, which is built from it, so that member destruction also takes the
    // owner first.
    std::unique_ptr<SystemPasteboardAccess> m_access;
    std::unique_ptr<ClipboardOwnerProcess> m_owner;

    // Starts the helper in `mode` and waits until the clipboard change has been counted.
    bool startOwner(const QString &mode)
    {
        // Ends the previous owner even when a test starts several in a row, so each start begins
        // from a settled change count.
        stopOwner();
        return m_owner->start(mode);
    }

    // Does nothing before initTestCase has made the owner. QVERIFY2 returns only from this
    // function, so a failure here marks the test as failed while the caller carries on.
    void stopOwner()
    {
        // Killing an owner is a change of its own; it is let through before the next
        // owner starts, so that it cannot be mistaken for that owner's change.
        if (m_owner)
            QVERIFY2(m_owner->stop(), "the ended owner's change was not counted");
    }

private slots:
    void initTestCase()
    {
        // Has to precede the lines below, which already reach for the clipboard.
        QUORVANE_REQUIRE_DISPLAY();
        m_access = std::make_unique<SystemPasteboardAccess>(QGuiApplication::clipboard(), testLimits);
        // The helper object is given the access, so the access has to exist first and is dropped
        // last in cleanupTestCase.
        m_owner = std::make_unique<ClipboardOwnerProcess>(QStringLiteral(QUORVANE_CLIPBOARD_OWNER), *m_access);
    }

    // Runs after each test function and after each data row, also when one has failed, so a
    // hanging owner does not survive into the next.
    void cleanup() { stopOwner(); }

    void cleanupTestCase()
    {
        stopOwner();
        m_owner.reset();
        m_access.reset();
    }

    // Each row names a helper mode, the types that must and must not be listed, and the kind and
    // text of the resulting clip. The second type list is there to catch types the owner did not
    // offer and raw target names that should have been mapped.
    void offeredContentReadsBack_data()
    {
        using namespace ClipboardOwnerContent;
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("mustHaveTypes");
        QTest::addColumn<QStringList>("mustNotHaveTypes");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");

        const QString plain = PasteboardType::string;
        // A file clip's text is its local paths, one a line, with a space kept as a space and not
        // written as %20.
        const QString filesText = QStringLiteral("/tmp/quorvane owner/a b.txt\n/etc/hostname");
        QTest::newRow("plain text") << QStringLiteral("text") << QStringList{plain}
                                    << QStringList{QString(PasteboardType::html)} << QStringLiteral("text") << plainText();
        QTest::newRow("HTML with text")
            << QStringLiteral("html") << QStringList{QString(PasteboardType::html), plain} << QStringList{}
            << QStringLiteral("html") << htmlText();
        // Images have no text of their own, so the expected text is made from the size: 64 wide
        // and 32 high gives "Image 64×32".
        QTest::newRow("PNG image") << QStringLiteral("png") << QStringList{QString(PasteboardType::png)}
                                   << QStringList{plain} << QStringLiteral("image") << QStringLiteral("Image 64\u00D732");
        QTest::newRow("image set by a Qt application")
            << QStringLiteral("qtimage") << QStringList{QString(PasteboardType::png)} << QStringList{}
            << QStringLiteral("image") << QStringLiteral("Image 64\u00D732");
        // TIFF must be listed as itself and not as PNG, yet the test body decodes the captured
        // image as PNG: the conversion belongs to reading the content, not to listing the types.
        QTest::newRow("TIFF image") << QStringLiteral("tiff") << QStringList{QString(PasteboardType::tiff)}
                                    << QStringList{QString(PasteboardType::png)} << QStringLiteral("image")
                                    << QStringLiteral("Image 64\u00D732");
        QTest::newRow("file list") << QStringLiteral("files")
                                   << QStringList{QString(PasteboardType::fileURL), plain} << QStringList{}
                                   << QStringLiteral("file") << filesText;
        // ICCCM lets an owner answer TEXT in an encoding of its choice, so decoding has to follow
        // the type of the answer and not the target that was asked for.
        QTest::newRow("TEXT answered as COMPOUND_TEXT")
            << QStringLiteral("raw-text-as-compound") << QStringList{plain} << QStringList{} << QStringLiteral("text")
            << latin2Text();
        // Compound text changes character sets by escape sequences inside one string, so its
        // segments cannot be decoded with a single codec.
        QTest::newRow("COMPOUND_TEXT with a UTF-8 segment")
            << QStringLiteral("raw-compound") << QStringList{plain} << QStringList{} << QStringLiteral("text")
            << mixedText();
        // A wrong charset still yields text, only the wrong one: byte 0xA4 is the euro sign in
        // Latin-9 but the currency sign in Latin-1.
        QTest::newRow("text/plain in Latin-9") << QStringLiteral("raw-charset") << QStringList{plain} << QStringList{}
                                               << QStringLiteral("text") << latin9Text();
        // The file managers' own target has to come out as the file URL type, without its raw
        // name, and give the same two paths as the row above.
        QTest::newRow("file list as file managers put it")
            << QStringLiteral("gnome-files") << QStringList{QString(PasteboardType::fileURL)}
            << QStringList{QStringLiteral("x-special/gnome-copied-files")} << QStringLiteral("file") << filesText;
    }

    void offeredContentReadsBack()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, mustHaveTypes);
        QFETCH(QStringList, mustNotHaveTypes);
        QFETCH(QString, kind);
        QFETCH(QString, text);

        QVERIFY(startOwner(mode));
        const QStringList types = m_access->types();
        for (const QString &type : mustHaveTypes)
            QVERIFY2(types.contains(type), qPrintable(types.join(u' ')));
        for (const QString &type : mustNotHaveTypes)
            QVERIFY2(!types.contains(type), qPrintable(types.join(u' ')));
        // Several X11 targets can stand for one type, so each must be listed once. The check works
        // on a copy because removeDuplicates changes the list and returns how many entries it took
        // out.
        QCOMPARE(QStringList(types).removeDuplicates(), 0);
        // An empty result means there is no reason to skip, which is what ordinary content must
        // give.
        QVERIFY(!SkipReason::classify(types));

        const std::optional<PasteboardContent> content =
            ClipContentReader::readPasteboardContent(types, *m_access);
        // Guards the dereferences below: QVERIFY leaves the test when nothing was read.
        QVERIFY(content);
        QCOMPARE(content->kind, kind);
        QCOMPARE(content->text, text);
        if (kind == u"html")
            QCOMPARE(content->richData, std::optional(ClipboardOwnerContent::html().toUtf8()));
        if (kind == u"image") {
            QImage decoded;
            QVERIFY(decoded.loadFromData(*content->imagePNG, "png"));
            // QImage's comparison needs matching formats, and a decoded PNG may come in another
            // one, so it is converted first.
            QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), ClipboardOwnerContent::image());
        }
        // The other image rows compare pixels only. Here the bytes must match a fresh encoding of
        // the same image, so decoding and encoding again on the way would be noticed if it changed
        // them.
        if (mode == u"png") // offered PNG is kept byte for byte
            QCOMPARE(content->imagePNG,
                     std::optional(encodeImage(ClipboardOwnerContent::image(), "png")));
    }

    void passwordManagerHintIsConcealed()
    {
        QVERIFY(startOwner(QStringLiteral("secret")));
        const QStringList types = m_access->types();
        QVERIFY2(types.contains(PasteboardMarker::concealed), qPrintable(types.join(u' ')));
        // The hint is translated, not added to: the core sees its own marker and never the
        // desktop's name for it.
        QVERIFY(!types.contains(QStringLiteral("x-kde-passwordManagerHint")));
        QCOMPARE(SkipReason::classify(types), std::optional(SkipReason(SkipReason::concealed)));
    }

    // An owner offering 100,000 targets, its password-manager hint the last: the reader
    // looks at the first thousand and at every marker, so the change reads as concealed
    // text from a short list.
    void manyTargetsAreCutToTheFirstThousandAndTheMarkers()
    {
        QVERIFY(startOwner(QStringLiteral("raw-many-targets")));
        const QStringList types = m_access->types();
        QVERIFY(types.contains(PasteboardType::string));
        // The marker is found although its target stands far beyond the thousandth place.
        QVERIFY(types.contains(PasteboardMarker::concealed));
        // The marker counts towards this limit as well, so picking it up must not make the list
        // longer than the cut allows.
        QCOMPARE_LE(types.size(), 1000);
        QCOMPARE(m_access->string(), std::optional(ClipboardOwnerContent::plainText()));
    }

    // A hint that is listed but cannot be read must not let a password manager's copy
    // through as an ordinary one.
    void unreadablePasswordManagerHintIsConcealed_data()
    {
        // Three ways for the read of the hint to fail; the expected outcome is the same for each.
        QTest::addColumn<QString>("mode");
        QTest::newRow("refused or empty") << QStringLiteral("hint-refused");
        QTest::newRow("never answered") << QStringLiteral("hint-hang");
        QTest::newRow("owner exits") << QStringLiteral("hint-exit");
    }

    void unreadablePasswordManagerHintIsConcealed()
    {
        QFETCH(QString, mode);
        QVERIFY(startOwner(mode));
        const QStringList types = m_access->types();
        // A failed hint must not make types() throw, as a missing answer about the types does in
        // ownerThatNeverSaysWhatItHolds. The hint's presence in the list is enough to conceal the
        // copy.
        QCOMPARE(SkipReason::classify(types), std::optional(SkipReason(SkipReason::concealed)));
        QVERIFY(!types.contains(QStringLiteral("x-kde-passwordManagerHint")));
    }

    // The capture thread reads other applications' content over our own connection and
    // our own content through QClipboard, on the GUI thread, while that thread runs on.
    void readsFromTheCaptureThread()
    {
        auto readOnAnotherThread = [this] {
            // launch::async forces a real thread; a deferred task would run inside get(), on the
            // GUI thread, and prove nothing.
            auto reading = std::async(std::launch::async, [this] {
                const QStringList types = m_access->types();
                return std::pair(types, m_access->string());
            });
            // Waits by running the event loop. Blocking in get() straight away would stop the GUI
            // thread, and a read of our own content, which needs that thread, could not finish.
            QTest::qWaitFor([&] { return reading.wait_for(0s) == std::future_status::ready; }, 120000);
            return reading.get();
        };

        QVERIFY(startOwner(QStringLiteral("text")));
        auto [types, text] = readOnAnotherThread();
        QVERIFY(types.contains(PasteboardType::string));
        QCOMPARE(text, std::optional(ClipboardOwnerContent::plainText()));
        stopOwner();

        // Taken after stopOwner, so that the ended owner's change is already included and cannot
        // pass for ours.
        const qint64 before = m_access->changeCount();
        auto *data = new QMimeData;
        data->setText(QStringLiteral("written by us"));
        // The clipboard takes ownership of the mime data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
        QTRY_VERIFY_WITH_TIMEOUT(m_access->changeCount() > before, 60000);
        std::tie(types, text) = readOnAnotherThread();
        QVERIFY(types.contains(PasteboardType::string));
        QCOMPARE(text, std::optional(QStringLiteral("written by us")));
        QGuiApplication::clipboard()->clear();
    }

    // Readers on two threads share one connection: each gets its own answer, and one that
    // waits for its turn gives up at its own deadline, or at once when cancelled.
    void readersSharingAConnectionTakeTurns()
    {
        using Status = X11SelectionReader::Status;
        // A connection apart from the one inside m_access; the readers below share it and compete
        // for it.
        const auto connection = std::make_shared<X11ReadingConnection>();
        // The thread keeps a reference to the reader, so the reader must outlive it. A future from
        // std::async waits for its thread when destroyed, and each one here is declared after its
        // reader and therefore goes first.
        const auto onAnotherThread = [](X11SelectionReader &reader) {
            return std::async(std::launch::async, [&reader] { return reader.read(QStringLiteral("text/plain")); });
        };
        // Polls without taking the result, so the caller can still call get(), which works only
        // once for each future.
        const auto done = [](const std::future<X11SelectionReader::Result> &reading) {
            return QTest::qWaitFor([&] { return reading.wait_for(0s) == std::future_status::ready; }, 120000);
        };

        QVERIFY(startOwner(QStringLiteral("text")));
        X11SelectionReader first(connection, 10s, 60s, 1024 * 1024);
        X11SelectionReader second(connection, 10s, 60s, 1024 * 1024);
        for (int round = 0; round < 20; ++round) {
            // Both reads are under way before either is waited for, so they can collide; the
            // repeated rounds give different interleavings a chance.
            auto a = onAnotherThread(first);
            auto b = onAnotherThread(second);
            QVERIFY(done(a) && done(b));
            for (const X11SelectionReader::Result &result : {a.get(), b.get()}) {
                QCOMPARE(result.status, Status::ok);
                QCOMPARE(QString::fromUtf8(result.data), ClipboardOwnerContent::plainText());
            }
        }

        // The owner never answers: the holder's turn lasts until it is cancelled.
        QVERIFY(startOwner(QStringLiteral("raw-silent")));
        // An hour is far beyond the test's own waits, so only cancel() can end this read in time.
        X11SelectionReader holder(connection, 3600s, 3600s, 1024 * 1024);
        auto held = onAnotherThread(holder);
        // The helper's output shows that the request has reached it, so the holder has its turn
        // and the readers below really have to wait.
        QVERIFY(m_owner->waitForOutput("asked"));
        X11SelectionReader hasty(connection, 300ms, 300ms, 1024 * 1024);
        auto hastyRead = onAnotherThread(hasty);
        QVERIFY(done(hastyRead));
        // It gives up after its own 300 ms while the holder still has nearly an hour left: waiting
        // for the turn counts against the waiting reader's limit.
        QCOMPARE(hastyRead.get().status, Status::timedOut);
        X11SelectionReader patient(connection, 3600s, 3600s, 1024 * 1024);
        auto patientRead = onAnotherThread(patient);
        // Nothing makes this wait for the new thread, so the cancel may come before read() has
        // begun; the read must end as cancelled in either order.
        patient.cancel();
        QVERIFY(done(patientRead));
        QCOMPARE(patientRead.get().status, Status::cancelled);
        // Neither the timeout nor the other reader's cancel may disturb the read that holds the
        // connection.
        QVERIFY(held.wait_for(0s) != std::future_status::ready);
        holder.cancel();
        QVERIFY(done(held));
        QCOMPARE(held.get().status, Status::cancelled);
    }

    // The marker must also be recognised when it arrives over X11; ownClipboardIsReadInProcess
    // checks it on content held by this process.
    void ownMarkerFromAnotherProcess()
    {
        QVERIFY(startOwner(QStringLiteral("internal")));
        const QStringList types = m_access->types();
        QVERIFY2(types.contains(PasteboardMarker::internal), qPrintable(types.join(u' ')));
        QCOMPARE(SkipReason::classify(types), std::optional(SkipReason(SkipReason::internal)));
    }

    void ownClipboardIsReadInProcess()
    {
        const qint64 before = m_access->changeCount();
        auto *data = new QMimeData;
        data->setText(QStringLiteral("written by us"));
        // The target's X11 name, which types() must give back as the core's internal marker.
        data->setData(QStringLiteral("application/x-quorvane-internal"), QByteArray());
        QGuiApplication::clipboard()->setMimeData(data);
        // The count moves while the event loop runs, so the read waits until the change has been
        // seen.
        QTRY_VERIFY_WITH_TIMEOUT(m_access->changeCount() > before, 60000);
        const QStringList types = m_access->types();
        QVERIFY(types.contains(PasteboardMarker::internal));
        QCOMPARE(m_access->string(), std::optional(QStringLiteral("written by us")));
        QGuiApplication::clipboard()->clear();
    }

    // X11 limits the size of one request, so a large selection travels by ICCCM's INCR protocol,
    // in which the reader asks for each further chunk by deleting the property that held the last.
    void incrementalTransferOfABigText()
    {
        // In chunks, each sent when asked for however long a busy reader takes.
        QVERIFY(startOwner(QStringLiteral("raw-big")));
        QVERIFY(m_access->types().contains(PasteboardType::string));
        const std::optional<QString> text = m_access->string();
        QVERIFY(text);
        // Comparing sizes first makes a lost or doubled chunk show as two numbers; the full
        // comparison uses QVERIFY, which does not print the text.
        QCOMPARE(text->size(), ClipboardOwnerContent::bigText().size());
        QVERIFY(*text == ClipboardOwnerContent::bigText());
    }

    void monitorCapturesAndSkipsRealCopies()
    {
        // The access is shared with the test; the monitor must not own it.
        std::shared_ptr<PasteboardAccess> shared(m_access.get(), [](PasteboardAccess *) {});
        // Declared before the monitor, whose callbacks refer to both lists.
        QList<CapturedClip> clips;
        QStringList skips;
        ClipboardMonitor monitor(
            shared, 500ms, [] { return std::optional(QStringLiteral("org.example.Owner")); }, {},
            [&](const QString &reason, const std::optional<QString> &) { skips.append(reason); },
            [&](const CapturedClip &clip) { clips.append(clip); }, m_clock);

        QVERIFY(startOwner(QStringLiteral("text")));
        // The test polls by hand, and the callbacks have run by the time poll() returns, so the
        // lists can be checked at once.
        monitor.poll();
        QCOMPARE(clips.size(), 1);
        QCOMPARE(clips.first().text, ClipboardOwnerContent::plainText());
        QCOMPARE(clips.first().sourceBundleID, std::optional(QStringLiteral("org.example.Owner")));

        QVERIFY(startOwner(QStringLiteral("secret")));
        monitor.poll();
        QVERIFY(startOwner(QStringLiteral("internal")));
        monitor.poll();
        // One reason for each skipped change, in the order of the copies, and no clip for either.
        QCOMPARE(skips, (QStringList{QStringLiteral("concealed"), QStringLiteral("internal")}));
        QCOMPARE(clips.size(), 1);
    }

    void ownerThatNeverSaysWhatItHolds()
    {
        std::shared_ptr<PasteboardAccess> shared(m_access.get(), [](PasteboardAccess *) {});
        QList<CapturedClip> clips;
        ClipboardMonitor monitor(shared, 500ms, [] { return std::nullopt; }, {}, {},
                                 [&](const CapturedClip &clip) { clips.append(clip); }, m_clock);

        QVERIFY(startOwner(QStringLiteral("hang-targets")));
        {
            // Scoped so that the earlier message handler is back before the next owner is tried.
            WarningLog log;
            monitor.poll();
            QVERIFY(clips.isEmpty());
            QCOMPARE(log.count(QStringLiteral("clipboard read of the offered types given up: the owner did not answer in time")),
                     1);
            // Consumed: the silent owner is not asked again, neither by the next polls nor
            // by any read of the same change.
            QCOMPARE(monitor.lastChangeCount(), m_access->changeCount());
            monitor.poll();
            // The failure is remembered for this change: types() throws again, while string()
            // reports it as no text.
            QVERIFY_THROWS_EXCEPTION(PasteboardReadError, m_access->types());
            QCOMPARE(m_access->string(), std::optional<QString>());
            // The shorter text matches a given-up read of anything, so a second request for the
            // content would be counted too.
            QCOMPARE(log.count(QStringLiteral("given up: the owner did not answer in time")), 1);
        }

        // Capture goes on with the next owner.
        QVERIFY(startOwner(QStringLiteral("text")));
        monitor.poll();
        QCOMPARE(clips.size(), 1);
    }

    void ownerThatNeverDelivers()
    {
        std::shared_ptr<PasteboardAccess> shared(m_access.get(), [](PasteboardAccess *) {});
        QList<CapturedClip> clips;
        ClipboardMonitor monitor(shared, 500ms, [] { return std::nullopt; }, {}, {},
                                 [&](const CapturedClip &clip) { clips.append(clip); }, m_clock);

        // This owner answers for its types and hangs only on the data, so types() succeeds and the
        // failure shows up as content that cannot be read.
        QVERIFY(startOwner(QStringLiteral("hang-data")));
        {
            WarningLog log;
            // Must be set before the poll; the test fails if the line does not appear.
            QTest::ignoreMessage(QtDebugMsg, "change without readable content, 1 types");
            monitor.poll();
            QVERIFY(clips.isEmpty());
            QCOMPARE(monitor.lastChangeCount(), m_access->changeCount());
            monitor.poll();
            // Every further read of this change answers at once, without asking the owner.
            QCOMPARE(m_access->data(PasteboardType::string), std::optional<QByteArray>());
            // A given-up read looks like an absent one here: an empty list and no exception.
            QCOMPARE(m_access->fileURLs(), QList<QUrl>());
            QCOMPARE(log.count(QStringLiteral("given up: the owner did not answer in time")), 1);
        }

        QVERIFY(startOwner(QStringLiteral("html")));
        monitor.poll();
        QCOMPARE(clips.size(), 1);
        QCOMPARE(clips.first().kind, QStringLiteral("html"));
    }

    void ownerThatExitsMidRead()
    {
        QVERIFY(startOwner(QStringLiteral("exit-on-read")));
        // The types are read while the owner is still alive; it exits when its content is asked
        // for.
        QVERIFY(m_access->types().contains(PasteboardType::string));
        QCOMPARE(m_access->string(), std::optional<QString>());
        QVERIFY(m_owner->process()->waitForFinished(60000));

        // The vanished owner counts as a change; with nobody owning the clipboard there is
        // nothing to read, and nothing blocks.
        const qint64 count = m_access->changeCount();
        QTRY_VERIFY_WITH_TIMEOUT(m_access->changeCount() > count, 60000);
        // Having no owner gives an empty list, unlike a silent owner, for which types() throws.
        QCOMPARE(m_access->types(), QStringList());

        QVERIFY(startOwner(QStringLiteral("text")));
        // string() works without a call to types() before it.
        QCOMPARE(m_access->string(), std::optional(ClipboardOwnerContent::plainText()));
    }
};

// Creates the application object that the clipboard and the event loop need.
QTEST_MAIN(tst_SystemPasteboardAccess)
#include "tst_SystemPasteboardAccess.moc"
