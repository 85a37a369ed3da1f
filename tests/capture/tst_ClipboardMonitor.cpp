/*
 * Checks how ClipboardMonitor turns changes on a pasteboard into captured clips, skips or nothing,
 * using a fake pasteboard and a clock that moves only when a test advances it. The tests alter the
 * fake, trigger a look through poll(), the clock or an announcement, and then compare the recorded
 * clips, skips and order of reads. The thread running through them is the change count: a change
 * is consumed once lastChangeCount() has caught up with the pasteboard's count. Without an
 * executor the outcome is there when poll() returns. With a CaptureQueue the work runs on another
 * thread, so a test waits for changeHandled before reading what was recorded.
 */
#include "capture/CaptureQueue.h"
#include "capture/ClipboardMonitor.h"
#include "capture/PasteboardMarker.h"

#include "EventWaits.h"
#include "FakeClock.h"
#include "FakePasteboardAccess.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString plainType = QStringLiteral("public.utf8-plain-text");
// The harness clock starts here, so the time stamped on a clip can be compared for equality as
// long as the test has not advanced the clock.
const QDateTime fixedNow = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// One call of the skip handler. The defaulted equality lets a test compare whole lists, so a
// missing, extra or misordered skip fails as well as a wrong reason.
struct Skip
{
    QString reason;
    std::optional<QString> source;
    bool operator==(const Skip &) const = default;
};

// A monitor over a fake pasteboard that records what reaches its owner, and the order
// in which the pasteboard and the owner's functions were asked.
struct Harness
{
    FakeClock clock{fixedNow};
    ClipboardMonitor::Executor executor;
    std::shared_ptr<FakePasteboardAccess> access = std::make_shared<FakePasteboardAccess>();
    // Looked up on each frontmost call, so a test may change or reset it after the monitor has
    // been built.
    std::optional<QString> source = QStringLiteral("org.example.Editor");
    // The verdict behind the preflight: a DropReason skips the change, nullopt lets it through.
    // Left empty, it lets everything through.
    std::function<std::optional<DropReason>(const QStringList &)> decide;
    QList<CapturedClip> clips;
    // Runs after the clip has been appended, on the thread that delivers the clip. Blocking in
    // here keeps the monitor busy with that change.
    std::function<void(const CapturedClip &)> storing; // the owner's store step
    QList<Skip> skips;
    // Holds only the calls into the owner's functions. The same words also go into access->reads,
    // where they stand between the pasteboard reads.
    QStringList calls;
    QList<QStringList> preflightTypes;
    // Declared last, so it is built after and destroyed before the members its callbacks reach
    // through the captured this, and before the clock it was given.
    std::unique_ptr<ClipboardMonitor> monitor;

    // With no runner a change is handled inside poll() itself. A runner receives the work as a job
    // and decides on which thread it runs.
    explicit Harness(std::chrono::milliseconds interval = 500ms, bool withPreflight = true,
                     ClipboardMonitor::Executor runner = {})
        : executor(std::move(runner))
    {
        ClipboardMonitor::Preflight preflight;
        if (withPreflight) {
            preflight = [this](const QStringList &types, const std::optional<QString> &from) {
                calls.append(QStringLiteral("preflight"));
                // Logged in the fake's own list so that one sequence shows where the preflight
                // falls between the reads of the types and of the content.
                access->reads.append(QStringLiteral("preflight"));
                preflightTypes.append(types);
                Q_UNUSED(from);
                return decide ? decide(types) : std::nullopt;
            };
        }
        monitor = std::make_unique<ClipboardMonitor>(
            access, interval,
            [this] {
                calls.append(QStringLiteral("frontmost"));
                access->reads.append(QStringLiteral("frontmost"));
                return source;
            },
            preflight,
            [this](const QString &reason, const std::optional<QString> &from) {
                skips.append({reason, from});
            },
            [this](const CapturedClip &clip) {
                clips.append(clip);
                if (storing)
                    storing(clip);
            },
            clock, executor);
    }
};

} // namespace

// QTest runs each private slot as a test, except that markerSkips_data() only supplies the rows
// for markerSkips(). Every test builds its own monitor and pasteboard, so none depends on the
// order they run in.
class tst_ClipboardMonitor : public QObject
{
    Q_OBJECT

private slots:
    void contentPresentAtConstructionIsNeverCaptured()
    {
        FakeClock clock;
        auto access = std::make_shared<FakePasteboardAccess>();
        // Copied before the monitor exists, which Harness cannot do because it creates both
        // together. The constructor takes the current change count as its starting point, so the
        // first poll sees no difference.
        access->copyText(QStringLiteral("before"));
        QList<CapturedClip> clips;
        ClipboardMonitor monitor(access, 500ms, [] { return std::nullopt; }, {}, {},
                                 [&](const CapturedClip &clip) { clips.append(clip); }, clock);
        monitor.poll();
        QVERIFY(clips.isEmpty());
        access->copyText(QStringLiteral("after"));
        monitor.poll();
        QCOMPARE(clips.size(), 1);
        QCOMPARE(clips.first().text, QStringLiteral("after"));
    }

    void unchangedCountReadsNothingElse()
    {
        Harness h;
        // Drops the reads made while the monitor was constructed, leaving only those of the poll
        // below.
        h.access->reads.clear();
        h.monitor->poll();
        QCOMPARE(h.access->reads, QStringList{QStringLiteral("changeCount")});
        QVERIFY(h.calls.isEmpty());
    }

    void acceptedChangeBecomesCapturedClip()
    {
        Harness h;
        h.access->copy({QStringLiteral("public.html"), plainType}, QStringLiteral("Hi there"),
                       {{QStringLiteral("public.html"), "<b>Hi</b> there"}});
        h.access->reads.clear();
        // The length is that of the plain text, "Hi there" with 8 characters, not of the 15 bytes
        // of HTML, although the kind is html. ignoreMessage also fails the test if the message
        // never comes, so this line checks the log text.
        QTest::ignoreMessage(QtDebugMsg, "captured kind=html length=8 source=org.example.Editor");
        h.monitor->poll();

        QCOMPARE(h.clips.size(), 1);
        // Both forms of the content are kept: the plain string as text and the HTML as bytes. The
        // types stay in the order in which the pasteboard declared them.
        const CapturedClip expected{QStringLiteral("Hi there"), {QStringLiteral("public.html"), plainType},
                                    QStringLiteral("org.example.Editor"), fixedNow, QStringLiteral("html"),
                                    QByteArray("<b>Hi</b> there"), {}, {}, {}};
        QCOMPARE(h.clips.first(), expected);
        QVERIFY(h.skips.isEmpty());
        // The source first, then the types, then the preflight, then the content.
        QCOMPARE(h.access->contentReads(),
                 (QStringList{QStringLiteral("frontmost"), QStringLiteral("types"), QStringLiteral("preflight"),
                              QStringLiteral("data:public.html"), QStringLiteral("string")}));
        QCOMPARE(h.preflightTypes, QList<QStringList>{expected.types});
        QCOMPARE(h.monitor->lastChangeCount(), h.access->count);
    }

    void lengthCountsCharactersAsSeen()
    {
        Harness h;
        // An e with a combining accent is two code points but one visible character, and the emoji
        // is a surrogate pair in UTF-16. QString::size() would give 4 here, while the log must say
        // 2.
        h.access->copyText(QStringLiteral("e\u0301\U0001F389"));
        QTest::ignoreMessage(QtDebugMsg, "captured kind=text length=2 source=org.example.Editor");
        h.monitor->poll();
        QCOMPARE(h.clips.size(), 1);
    }

    void noSourceLogsUnknown()
    {
        Harness h;
        h.source.reset();
        h.access->copyText(QStringLiteral("x"));
        // "unknown" is only the wording of the log. The clip itself keeps an empty source, as the
        // last check shows.
        QTest::ignoreMessage(QtDebugMsg, "captured kind=text length=1 source=unknown");
        h.monitor->poll();
        QCOMPARE(h.clips.size(), 1);
        QCOMPARE(h.clips.first().sourceBundleID, std::optional<QString>());
    }

    void markerSkips_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("reason");

        QTest::newRow("password manager")
            << QStringList{plainType, PasteboardMarker::concealed} << QStringLiteral("concealed");
        // Concealed wins over transient even though transient is listed first, so the reason does
        // not follow the order of the types.
        QTest::newRow("concealed and transient")
            << QStringList{PasteboardMarker::transient, plainType, PasteboardMarker::concealed}
            << QStringLiteral("concealed");
        QTest::newRow("transient") << QStringList{PasteboardMarker::transient, plainType} << QStringLiteral("transient");
        QTest::newRow("our own paste") << QStringList{plainType, PasteboardMarker::internal} << QStringLiteral("internal");
        // The older marker gives the same reason as the current one, so a skip handler cannot tell
        // them apart.
        QTest::newRow("the former product's paste")
            << QStringList{PasteboardMarker::legacyInternal, plainType} << QStringLiteral("internal");
    }

    void markerSkips()
    {
        QFETCH(QStringList, types);
        QFETCH(QString, reason);

        Harness h;
        h.access->copy(types, QStringLiteral("secret text"));
        h.access->reads.clear();
        // The expected text is built from the row. "concealed and transient", for instance, gives
        // "skipped change (concealed), 3 types". Only the reason and the number of types are
        // logged.
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("skipped change (%1), %2 types").arg(reason).arg(types.size())));
        h.monitor->poll();

        QCOMPARE(h.skips, (QList<Skip>{{reason, QStringLiteral("org.example.Editor")}}));
        QVERIFY(h.clips.isEmpty());
        // Neither the guard nor the content is asked about a marked change.
        QCOMPARE(h.access->contentReads(), (QStringList{QStringLiteral("frontmost"), QStringLiteral("types")}));
    }

    void autoGeneratedGoesToThePreflight()
    {
        Harness h;
        // Unlike the markers in markerSkips_data(), this one is dropped here by the owner's
        // verdict. The reason of that verdict must reach both the log and the skip handler.
        h.decide = [](const QStringList &types) -> std::optional<DropReason> {
            if (types.contains(PasteboardMarker::autoGenerated))
                return DropReason::autoGenerated();
            return std::nullopt;
        };
        h.access->copy({PasteboardMarker::autoGenerated, plainType}, QStringLiteral("generated"));
        QTest::ignoreMessage(QtDebugMsg, "skipped change (auto-generated), 2 types");
        h.monitor->poll();
        QCOMPARE(h.skips, (QList<Skip>{{QStringLiteral("auto-generated"), QStringLiteral("org.example.Editor")}}));
    }

    void preflightDropSkipsWithoutReadingText()
    {
        Harness h;
        h.source = QStringLiteral("org.keepassxc.KeePassXC");
        h.decide = [&h](const QStringList &) -> std::optional<DropReason> {
            return DropReason::excludedApp(*h.source);
        };
        h.access->copyText(QStringLiteral("hunter2"));
        h.access->reads.clear();
        QTest::ignoreMessage(QtDebugMsg, "skipped change (excluded-app), 1 types");
        h.monitor->poll();

        QCOMPARE(h.skips, (QList<Skip>{{QStringLiteral("excluded-app"), QStringLiteral("org.keepassxc.KeePassXC")}}));
        QVERIFY(h.clips.isEmpty());
        // The list ends at the preflight: no "string" or "data:" entry follows, so the text of a
        // dropped change is never fetched.
        QCOMPARE(h.access->contentReads(),
                 (QStringList{QStringLiteral("frontmost"), QStringLiteral("types"), QStringLiteral("preflight")}));
    }

    void secretDropCodeIsTheRuleId()
    {
        Harness h;
        // For a secret, the reason passed on is the id of the rule, here "otp", so the log and the
        // skip handler can tell which rule matched.
        h.decide = [](const QStringList &) -> std::optional<DropReason> { return DropReason::secret(QStringLiteral("otp")); };
        h.access->copyText(QStringLiteral("123456"));
        QTest::ignoreMessage(QtDebugMsg, "skipped change (otp), 1 types");
        h.monitor->poll();
        QCOMPARE(h.skips.size(), 1);
        QCOMPARE(h.skips.first().reason, QStringLiteral("otp"));
    }

    void withoutPreflightOrSkipHandlerNothingBreaks()
    {
        FakeClock clock;
        auto access = std::make_shared<FakePasteboardAccess>();
        QList<CapturedClip> clips;
        // The two empty arguments are the preflight and the skip handler. Calling an empty
        // std::function throws, so the monitor has to test both before use. The concealed copy
        // covers the missing skip handler and the plain one the missing preflight.
        ClipboardMonitor monitor(access, 500ms, [] { return std::nullopt; }, {}, {},
                                 [&](const CapturedClip &clip) { clips.append(clip); }, clock);
        access->copyText(QStringLiteral("x"), {PasteboardMarker::concealed});
        monitor.poll();
        access->copyText(QStringLiteral("y"));
        monitor.poll();
        QCOMPARE(clips.size(), 1);
        QCOMPARE(clips.first().text, QStringLiteral("y"));
    }

    void unreadableChangeIsNeitherSkipNorClip()
    {
        Harness h;
        // Nothing here yields content: there is no string, the first type has no data, and the
        // bytes under public.png do not decode as a picture. Hence two messages, one about the
        // image and one about the change as a whole.
        h.access->copy({QStringLiteral("com.example.private"), QStringLiteral("public.png")}, std::nullopt,
                       {{QStringLiteral("public.png"), "not a picture"}});
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("image")));
        QTest::ignoreMessage(QtDebugMsg, "change without readable content, 2 types");
        h.monitor->poll();
        QVERIFY(h.clips.isEmpty());
        QVERIFY(h.skips.isEmpty());
        // Consumed: not read again.
        h.access->reads.clear();
        h.monitor->poll();
        QCOMPARE(h.access->contentReads(), QStringList());
    }

    void emptyTypesAreRetriedUntilTheyAppear()
    {
        Harness h;
        // A change whose types are not declared yet: the count has gone up, but the list is empty.
        h.access->copy({}, QStringLiteral("late"));
        const qint64 count = h.access->count;
        h.monitor->poll();
        QVERIFY(h.clips.isEmpty());
        // The count stays one behind on purpose. If the pasteboard is at 5, the monitor remains at
        // 4, so the next poll still sees a change and asks again. Consuming it here would lose the
        // clip, since declaring the types later does not raise the count.
        QCOMPARE(h.monitor->lastChangeCount(), count - 1);
        h.monitor->poll(); // still nothing declared
        QVERIFY(h.clips.isEmpty());

        h.access->currentTypes = {plainType}; // declared, without a new change count
        h.monitor->poll();
        QCOMPARE(h.clips.size(), 1);
        QCOMPARE(h.clips.first().text, QStringLiteral("late"));
        QCOMPARE(h.monitor->lastChangeCount(), count);
        // Once captured, the change is consumed, so a further poll must not deliver it a second
        // time.
        h.monitor->poll();
        QCOMPARE(h.clips.size(), 1);
    }

    void typesThatCannotBeReadAreConsumed()
    {
        Harness h;
        h.access->copyText(QStringLiteral("never delivered"));
        // A failed read is treated differently from an empty list: the change is given up at once.
        // Retrying would mean waiting for the unresponsive owner again on every poll.
        h.access->typesError = PasteboardReadError{PasteboardReadError::Case::timedOut};
        QTest::ignoreMessage(QtDebugMsg, "change could not be read: the clipboard owner did not answer in time");
        h.monitor->poll();
        QVERIFY(h.clips.isEmpty());
        QVERIFY(h.skips.isEmpty());
        QCOMPARE(h.monitor->lastChangeCount(), h.access->count);

        // Asked once only: the next polls leave the silent owner alone.
        h.access->reads.clear();
        h.monitor->poll();
        h.monitor->poll();
        QCOMPARE(h.access->contentReads(), QStringList());

        h.access->copyText(QStringLiteral("next"));
        h.monitor->poll();
        QCOMPARE(h.clips.size(), 1);
    }

    void twoCopiesWithinOneIntervalGiveTheLast()
    {
        Harness h;
        h.access->copyText(QStringLiteral("first"));
        h.access->copyText(QStringLiteral("second"));
        // The count has risen by two, but the monitor only notices that it differs and reads what
        // is there now. The first copy is already gone and leaves neither clip nor skip.
        h.monitor->poll();
        QCOMPARE(h.clips.size(), 1);
        QCOMPARE(h.clips.first().text, QStringLiteral("second"));
    }

    void suspendedChangesAreNeverCaptured()
    {
        Harness h;
        h.monitor->setSuspended(true);
        for (const char *text : {"one", "two", "three"}) {
            h.access->copyText(QString::fromLatin1(text));
            h.monitor->poll();
        }
        // Not polled before suspension ends, so only the count taken on resuming can keep it from
        // being captured.
        h.access->copyText(QStringLiteral("last while suspended"));
        h.access->reads.clear();
        // Resuming reads the count once and takes it as the new starting point. Without that, the
        // next poll would capture the last copy made while suspended.
        h.monitor->setSuspended(false);
        QCOMPARE(h.access->reads, QStringList{QStringLiteral("changeCount")});
        h.monitor->poll();
        QVERIFY(h.clips.isEmpty());
        QVERIFY(h.calls.isEmpty()); // suspended changes are consumed unexamined

        h.access->copyText(QStringLiteral("after"));
        h.monitor->poll();
        QCOMPARE(h.clips.size(), 1);
        QCOMPARE(h.clips.first().text, QStringLiteral("after"));
    }

    void suspendingDoesNotReadTheCount()
    {
        Harness h;
        h.access->reads.clear();
        // Suspending needs no count, because the one that matters is taken on resuming.
        h.monitor->setSuspended(true);
        QVERIFY(h.monitor->isSuspended());
        QVERIFY(h.access->reads.isEmpty());
    }

    void stopAndStartNeverCaptureWhatCameMeanwhile()
    {
        Harness h;
        h.monitor->start();
        QVERIFY(h.monitor->isRunning());
        QTest::ignoreMessage(QtDebugMsg, "monitor stopped");
        h.monitor->stop();
        QVERIFY(!h.monitor->isRunning());

        h.access->copyText(QStringLiteral("copied while stopped"));
        QTest::ignoreMessage(QtDebugMsg, "monitor started");
        // Starting takes the count afresh, which passes over the copy made while stopped. The
        // clock is not advanced in this test, so the looks come from the explicit polls.
        h.monitor->start();
        h.monitor->poll();
        QVERIFY(h.clips.isEmpty());

        h.access->copyText(QStringLiteral("copied while running"));
        h.monitor->poll();
        QCOMPARE(h.clips.size(), 1);
        QCOMPARE(h.clips.first().text, QStringLiteral("copied while running"));
        h.monitor->stop();
    }

    void startTwiceKeepsTheFirstTask()
    {
        Harness h;
        h.monitor->start();
        // If the second start took the count again, this copy would be passed over and the poll
        // below would find nothing.
        h.access->copyText(QStringLiteral("between the starts"));
        h.monitor->start(); // running already: the change count is not taken again
        h.monitor->poll();
        QCOMPARE(h.clips.size(), 1);
        h.monitor->stop();
        // Expected only after the first stop, so it is the second one that has to log it.
        QTest::ignoreMessage(QtDebugMsg, "monitor stopped");
        h.monitor->stop(); // stopping a stopped monitor only logs
        QVERIFY(!h.monitor->isRunning());
    }

    // On a capture thread: a change is examined there while the polls return at once,
    // and no further change is looked at until it has been handled.
    void oneChangeAtATimeOnTheCaptureThread()
    {
        // Declared before the harness, so the queue is destroyed after the monitor whose jobs it
        // runs.
        CaptureQueue queue;
        Harness h(500ms, true, [&queue](std::function<void()> job) { queue.post(std::move(job)); });
        QSemaphore storing;
        QSemaphore stored;
        // exchange(false) returns true only once, so just the first store blocks and later ones
        // run through. It is atomic because the store step runs on the capture thread. There,
        // storing reports that the store has begun and stored holds it until the test releases it.
        std::atomic<bool> slowStore = true;
        h.storing = [&](const CapturedClip &) {
            if (slowStore.exchange(false)) {
                storing.release();
                stored.acquire();
            }
        };
        // Attached before the first poll, since a signal sent before the spy exists would not be
        // counted.
        QSignalSpy handled(h.monitor.get(), &ClipboardMonitor::changeHandled);

        h.access->copyText(QStringLiteral("first"));
        h.monitor->poll(); // returns while the first copy is still being stored
        // The limit of 60 seconds turns a store that never begins into a failure instead of a
        // hang.
        QVERIFY(storing.tryAcquire(1, 60000));
        QVERIFY(h.monitor->isBusy());
        h.access->copyText(QStringLiteral("second"));
        h.access->copyText(QStringLiteral("third"));
        // While the first copy is in hand, this poll must leave the count behind. Advancing it now
        // would mark the third copy as seen without its ever being read.
        h.monitor->poll();
        QVERIFY(h.monitor->lastChangeCount() < h.access->count); // waits, not consumed

        stored.release();
        // Waiting runs the event loop until the change is reported as handled. From then on the
        // monitor is free again and the clips can be read from this thread.
        QVERIFY(handled.wait(60000));
        QVERIFY(!h.monitor->isBusy());
        // One poll is enough for both waiting copies: it reads the present content, "third", and
        // "second" is never seen. That makes two handled changes for three copies.
        h.monitor->poll();
        QTRY_COMPARE(handled.count(), 2);
        QCOMPARE(h.clips.size(), 2);
        QCOMPARE(h.clips.at(0).text, QStringLiteral("first"));
        QCOMPARE(h.clips.at(1).text, QStringLiteral("third"));
    }

    void emptyTypesAreAskedAgainAfterTheCaptureThreadAnswered()
    {
        CaptureQueue queue;
        Harness h(500ms, true, [&queue](std::function<void()> job) { queue.post(std::move(job)); });
        QSignalSpy handled(h.monitor.get(), &ClipboardMonitor::changeHandled);
        h.access->copy({}, QStringLiteral("announced early"));
        h.monitor->poll();
        // changeHandled comes even though no clip was made, and the count is left one behind so
        // that the change is asked about again.
        QVERIFY(handled.wait(60000));
        QCOMPARE(h.monitor->lastChangeCount(), h.access->count - 1);
        // Changed only after the first look has finished, so the fake is not altered while the
        // capture thread is reading it.
        h.access->currentTypes = {plainType};
        h.monitor->poll();
        // The clip is recorded on the capture thread: read it once the change is handled.
        QVERIFY(handled.wait(60000));
        QCOMPARE(h.clips.size(), 1);
    }

    // An announced change is looked at once the burst it belongs to is over, without
    // waiting for the poll (the clock stands still here, so the poll never fires).
    void announcedChangesAreLookedAtWithoutThePoll()
    {
        Harness h(1h);
        h.access->announcesChanges = true;
        h.monitor->start();
        h.access->copyText(QStringLiteral("seen when announced"));
        // Retries while running the event loop, which the real timer behind an announcement needs
        // in order to fire. A plain comparison here would come too early.
        QTRY_COMPARE(h.clips.size(), 1);
        QCOMPARE(h.clips.first().text, QStringLiteral("seen when announced"));

        // Cleared so that the count of "types" reads below covers the burst alone.
        h.access->reads.clear();
        for (int i = 1; i <= 100; ++i)
            h.access->copyText(QStringLiteral("burst %1").arg(i));
        QTRY_COMPARE(h.clips.size(), 2);
        QCOMPARE(h.clips.last().text, QStringLiteral("burst 100"));
        QCOMPARE(h.access->reads.count(QStringLiteral("types")), 1); // one look for the burst
        h.monitor->stop();
    }

    // A stopped monitor does not look; a suspended one consumes what is announced
    // without examining it.
    void announcementsWhileStoppedOrSuspended()
    {
        Harness h(1h);
        h.access->announcesChanges = true;
        // The timer is found by its object name, so renaming it in the monitor breaks this test
        // and changeAnnouncedWhileOneIsInHandFollowsIt().
        auto *wait = h.monitor->findChild<QTimer *>(QStringLiteral("announcedChange"));
        QVERIFY(wait);
        h.access->copyText(QStringLiteral("while stopped"));
        // An announcement to a stopped monitor must not even start the wait.
        QVERIFY(!wait->isActive());

        h.monitor->start();
        h.monitor->setSuspended(true);
        for (int i = 1; i <= 3; ++i)
            h.access->copyText(QStringLiteral("while suspended %1").arg(i));
        // No poll is called, so it is the announcement that brings the count up to date. The empty
        // calls list below shows that not even the source was asked for.
        QTRY_COMPARE(h.monitor->lastChangeCount(), h.access->count);
        QVERIFY(h.calls.isEmpty());
        QVERIFY(h.clips.isEmpty());

        h.monitor->setSuspended(false);
        h.access->copyText(QStringLiteral("after"));
        QTRY_COMPARE(h.clips.size(), 1);
        QCOMPARE(h.clips.first().text, QStringLiteral("after"));
        h.monitor->stop();
    }

    // A change announced while the one before is still in hand waits for it and is
    // looked at right after, without a poll.
    void changeAnnouncedWhileOneIsInHandFollowsIt()
    {
        CaptureQueue queue;
        Harness h(1h, true, [&queue](std::function<void()> job) { queue.post(std::move(job)); });
        h.access->announcesChanges = true;
        QSemaphore storing;
        QSemaphore stored;
        std::atomic<bool> slowStore = true;
        h.storing = [&](const CapturedClip &) {
            if (slowStore.exchange(false)) {
                storing.release();
                stored.acquire();
            }
        };
        QSignalSpy handled(h.monitor.get(), &ClipboardMonitor::changeHandled);
        auto *wait = h.monitor->findChild<QTimer *>(QStringLiteral("announcedChange"));
        h.monitor->start();

        h.access->copyText(QStringLiteral("first"));
        // Running the event loop lets the announced look begin. The semaphore then confirms that
        // the first copy has reached the store step and is held there.
        QTRY_VERIFY(h.monitor->isBusy());
        QVERIFY(storing.tryAcquire(1, 60000));
        h.access->copyText(QStringLiteral("second"));
        QTRY_VERIFY(!wait->isActive()); // looked, and found the first still in hand
        // The look has come and gone without consuming the second copy, so something other than
        // that timer has to bring the monitor back to it.
        QVERIFY(h.monitor->lastChangeCount() < h.access->count);

        stored.release();
        // No poll is called and the clock stands still, so the second handled change can only
        // follow from finishing the first.
        QTRY_COMPARE(handled.count(), 2);
        QCOMPARE(h.clips.size(), 2);
        QCOMPARE(h.clips.at(0).text, QStringLiteral("first"));
        QCOMPARE(h.clips.at(1).text, QStringLiteral("second"));
        h.monitor->stop();
    }

    void runningMonitorPollsByItself()
    {
        Harness h(500ms);
        h.monitor->start();
        h.access->copyText(QStringLiteral("picked up by the timer"));
        // One millisecond short of the interval nothing may happen; the next one completes 500 ms
        // and triggers the poll. The fake clock fires within advance(), so the result can be
        // checked directly.
        h.clock.advance(499ms);
        QVERIFY(h.clips.isEmpty());
        h.clock.advance(1ms);
        QCOMPARE(h.clips.size(), 1);
        h.access->copyText(QStringLiteral("and again"));
        // Another full interval shows that the timer repeats rather than firing once.
        h.clock.advance(500ms);
        QCOMPARE(h.clips.size(), 2);
        h.monitor->stop();
        QVERIFY(!h.monitor->isRunning());
    }
};

// Supplies main() with an application object, which the timers and the waits on signals need. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(tst_ClipboardMonitor)
#include "tst_ClipboardMonitor.moc"
