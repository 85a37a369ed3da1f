/*
 * Checks how PasteCoordinator queues pastes and copies, which window it sends them to and what it
 * tells the user afterwards. A test stores a clip, takes a target through captureTarget, then
 * calls paste or copy; the coordinator works through a PasteService on a fake platform, and
 * finishPastes plays out the waits. The result shows in the posted keystrokes, the pasteboard
 * writes, the clip's last-used time and the two notice channels. One fixture object serves all
 * tests, so init rebuilds or empties what they share and cleanup takes the linked objects down in
 * order.
 */
#include "paste/PasteCoordinator.h"
#include "storage/ClipRepository.h"

#include "FakeNotices.h"
#include "FakePastePlatform.h"
#include "TemporaryClipStore.h"
#include "store/ClipStore.h"

#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(PasteOutcome)
Q_DECLARE_METATYPE(std::optional<PasteTarget>)
Q_DECLARE_METATYPE(PasteKeystroke)

namespace {

// The gap between the two times is what shows a mark: a clip still at 09:00 was not marked, one at
// 10:30 was. Both are whole seconds, so they compare exactly with the stored double.
const QDateTime storedAt(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
const QDateTime pastedAt(QDate(2024, 3, 1), QTime(10, 30), Qt::UTC);
const PasteTarget editor{0x2a00007, QStringLiteral("org.example.Editor")};
const PasteTarget terminal{0x3c00002, QStringLiteral("org.example.Terminal")};

} // namespace

class tst_PasteCoordinator : public QObject
{
    Q_OBJECT

private:
    // Owns the database that m_clipStore and each repository() work on, so it has to be the last
    // of them to go.
    std::unique_ptr<TemporaryClipStore> m_store;
    std::unique_ptr<ClipStore> m_clipStore;
    std::unique_ptr<FakePastePlatform> m_fakes;
    FakeNotices m_notices;
    std::unique_ptr<PasteService> m_service;
    // Gives the coordinator the time for its marks. It is apart from the clock that finishPastes
    // moves, so a mark reads exactly 10:30 however long the paste waits.
    std::unique_ptr<FakeClock> m_wallClock;
    std::unique_ptr<PasteCoordinator> m_coordinator;
    QStringList m_statusNotices;

    ClipRepository repository() { return ClipRepository(m_store->database()); }

    // Inserts at once, past the ClipStore's queue, so the returned record already has its id, and
    // its last-used time starts out as storedAt.
    ClipRecord stored(const QString &text)
    {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = text;
        return repository().insert(clip, storedAt, true);
    }

    // The mark is queued on the store: read it once every queued write has run.
    double lastUsed(const ClipRecord &record)
    {
        m_clipStore->drain();
        return repository().record(*record.id)->lastUsedAt;
    }

    // Takes `target` as the paste target, as the panel does when it opens over it.
    void openOver(const PasteTarget &target)
    {
        // Set first, because captureTarget goes by the window in front at the time of the call.
        // The fake's activeWindow stays as it is, so a later paste still has to bring the target
        // forward.
        m_fakes->windows.frontmost = target;
        m_coordinator->captureTarget();
    }

private slots:
    void init()
    {
        m_store = std::make_unique<TemporaryClipStore>();
        m_clipStore = std::make_unique<ClipStore>(m_store->database());
        m_fakes = std::make_unique<FakePastePlatform>();
        m_fakes->windows.existing = {editor.window, terminal.window};
        m_notices.shown.clear();
        m_statusNotices.clear();
        m_service = std::make_unique<PasteService>(m_fakes->platform(), PasteService::defaultKeyDelay,
                                                   PasteService::ImageLoader());
        m_wallClock = std::make_unique<FakeClock>(pastedAt);
        m_coordinator = std::make_unique<PasteCoordinator>(*m_service, *m_clipStore, m_fakes->windows, m_notices,
                                                           *m_wallClock);
        m_coordinator->onNotice = [this](const QString &notice) { m_statusNotices.append(notice); };
    }

    void cleanup()
    {
        // Users go before what they use: the coordinator was given the service and the clip store,
        // and the clip store works on the database of m_store.
        m_coordinator.reset();
        m_service.reset();
        m_clipStore.reset();
        m_store.reset();
    }

    void targetIsTheWindowInFrontAtEveryOpening()
    {
        openOver(editor);
        QCOMPARE(m_coordinator->target(), std::optional(editor));
        openOver(terminal);
        QCOMPARE(m_coordinator->target(), std::optional(terminal));
    }

    // With our own window (or a dock, the desktop, nothing) in front, the target is the
    // last window that was active before it, followed as the active window changes,
    // as long as it still exists.
    void withOurOwnWindowInFrontTheTargetIsTheWindowBeforeIt_data()
    {
        QTest::addColumn<QList<std::optional<PasteTarget>>>("activations");
        QTest::addColumn<bool>("lastGone");
        QTest::addColumn<std::optional<PasteTarget>>("target");
        // An empty optional plays our own window, which is no paste target.
        const std::optional<PasteTarget> ours;
        QTest::newRow("the editor, then ours") << QList{std::optional(editor), ours} << false << std::optional(editor);
        QTest::newRow("the editor, the terminal, then ours")
            << QList{std::optional(editor), std::optional(terminal), ours} << false << std::optional(terminal);
        QTest::newRow("ours, twice, after the editor")
            << QList{std::optional(editor), ours, ours} << false << std::optional(editor);
        QTest::newRow("the editor closed since") << QList{std::optional(editor), ours} << true
                                                 << std::optional<PasteTarget>();
        QTest::newRow("never another window") << QList{ours} << false << std::optional<PasteTarget>();
    }

    void withOurOwnWindowInFrontTheTargetIsTheWindowBeforeIt()
    {
        QFETCH(QList<std::optional<PasteTarget>>, activations);
        QFETCH(bool, lastGone);
        QFETCH(std::optional<PasteTarget>, target);
        for (const std::optional<PasteTarget> &window : activations)
            m_fakes->windows.makeActive(window);
        // Emptied after the last activation and without a further change of window, so it takes a
        // look at the existing windows to notice.
        if (lastGone)
            m_fakes->windows.existing.clear();
        m_coordinator->captureTarget();
        QCOMPARE(m_coordinator->target(), target);
    }

    void outcomeIsHandled_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("targetInFront");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<PasteOutcome>("outcome");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QStringList>("statusNotices");
        QTest::addColumn<int>("desktopNotices");

        const QString manual = QStringLiteral("Copied. Press Ctrl+V to paste");
        const QString untrusted =
            QStringLiteral("Copied. Press Ctrl+V to paste \u00B7 Turn on Accessibility to paste automatically");
        // A copied-only end still counts as a use of the clip and moves its mark to 10:30. Just
        // the failed row leaves it at 09:00, and just that row speaks on the desktop; a paste that
        // worked says nothing.
        QTest::newRow("pasted") << true << true << true << PasteOutcome::pasted << true << QStringList() << 0;
        QTest::newRow("not trusted") << false << true << true << PasteOutcome::copiedOnly << true
                                     << QStringList{untrusted} << 0;
        QTest::newRow("target not in front") << true << false << true << PasteOutcome::copiedOnly << true
                                             << QStringList{manual} << 0;
        QTest::newRow("nothing writable") << true << true << false << PasteOutcome::failed << false << QStringList()
                                          << 1;
    }

    void outcomeIsHandled()
    {
        QFETCH(bool, trusted);
        QFETCH(bool, targetInFront);
        QFETCH(bool, writable);
        QFETCH(PasteOutcome, outcome);
        QFETCH(bool, marked);
        QFETCH(QStringList, statusNotices);
        QFETCH(int, desktopNotices);

        m_fakes->trust.trusted = trusted;
        if (!targetInFront)
            m_fakes->windows.activationDelay.reset();
        ClipRecord record = stored(QStringLiteral("hello"));
        // Only the copy in hand loses its text. It keeps its id and its row, so a mark that stays
        // at 09:00 comes from the failure and not from a clip that could not be marked.
        if (!writable)
            record.text = QString();
        openOver(editor);
        m_coordinator->paste(record, false);
        m_fakes->finishPastes();

        QCOMPARE(m_fakes->keystrokes.posts.size(), outcome == PasteOutcome::pasted ? 1 : 0);
        QCOMPARE(lastUsed(record), marked ? double(pastedAt.toSecsSinceEpoch()) : double(storedAt.toSecsSinceEpoch()));
        QCOMPARE(m_statusNotices, statusNotices);
        QCOMPARE(m_notices.shown.size(), desktopNotices);
        if (desktopNotices)
            QCOMPARE(m_notices.shown.first().first, PasteCoordinator::failedNoticeSummary());
        QVERIFY(!m_coordinator->isBusy());
    }

    // A paste left to the user names the key the target takes: a terminal reads Ctrl+V
    // as a key of its own; xterm's Shift+Insert reads the primary selection, which then
    // holds the clip too.
    void aCopiedOnlyNoticeNamesTheTargetsKey_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<PasteKeystroke>("keystroke");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("inPrimary");
        // The third value is readsPrimarySelection: false for this terminal, true for xterm.
        const PasteKeystroke ctrlShiftV{QStringLiteral("Ctrl+Shift+V"), QStringLiteral("Lxterminal"), false, {37, 50, 55}};
        const PasteKeystroke shiftInsert{QStringLiteral("Shift+Insert"), QStringLiteral("XTerm"), true, {50, 118}};
        QTest::newRow("not trusted, a terminal")
            << false << ctrlShiftV
            << QStringLiteral("Copied. Press Ctrl+Shift+V to paste \u00B7 Turn on Accessibility to paste automatically")
            << false;
        QTest::newRow("not in front, a terminal") << true << ctrlShiftV
                                                  << QStringLiteral("Copied. Press Ctrl+Shift+V to paste") << false;
        QTest::newRow("not in front, xterm") << true << shiftInsert
                                             << QStringLiteral("Copied. Press Shift+Insert to paste") << true;
    }

    void aCopiedOnlyNoticeNamesTheTargetsKey()
    {
        QFETCH(bool, trusted);
        QFETCH(PasteKeystroke, keystroke);
        QFETCH(QString, notice);
        QFETCH(bool, inPrimary);
        m_fakes->trust.trusted = trusted;
        // Keeps the terminal from ever coming to the front, so the trusted rows end as copied only
        // as well.
        m_fakes->windows.activationDelay.reset();
        m_fakes->keystrokes.byWindow.insert(terminal.window, keystroke);
        openOver(terminal);
        m_coordinator->paste(stored(QStringLiteral("make test")), false);
        m_fakes->finishPastes();
        QCOMPARE(m_statusNotices, QStringList{notice});
        // The primary selection is filled even though no key is posted, because the user is told
        // to press one that reads it.
        QCOMPARE(m_fakes->pasteboard.primarySelection.has_value(), inPrimary);
    }

    void withoutTargetNothingIsTyped()
    {
        // Some window does have the focus here. With no captured target the key must not go to it.
        m_fakes->windows.activeWindow = terminal.window;
        const ClipRecord record = stored(QStringLiteral("hello"));
        m_fakes->windows.frontmost.reset();
        m_coordinator->captureTarget();
        m_coordinator->paste(record, false);
        m_fakes->finishPastes();
        QVERIFY(m_fakes->keystrokes.posts.isEmpty());
        QCOMPARE(m_statusNotices, QStringList{PasteCoordinator::copiedOnlyNotice(true)});
        QCOMPARE(m_fakes->pasteboard.writes.size(), 1);
    }

    void withoutStatusItemTheNoticeGoesToTheDesktop()
    {
        // With no receiver the notice must not get lost: it goes to the desktop, its text as the
        // summary. Trust is off and no target was captured, so the paste ends within the call and
        // finishPastes is not needed.
        m_coordinator->onNotice = nullptr;
        m_fakes->trust.trusted = false;
        m_coordinator->paste(stored(QStringLiteral("hello")), false);
        QCOMPARE(m_notices.shown.size(), 1);
        QCOMPARE(m_notices.shown.first().first, PasteCoordinator::copiedOnlyNotice(false));
    }

    void aRecordWithoutIdIsPastedButNotMarked()
    {
        ClipRecord transformed;
        transformed.kind = QStringLiteral("text");
        transformed.text = QStringLiteral("{\"a\":1}");
        openOver(editor);
        m_fakes->windows.activeWindow = editor.window;
        m_coordinator->paste(transformed, true);
        m_fakes->finishPastes();
        QCOMPARE(m_fakes->keystrokes.posts.size(), 1);
        QCOMPARE(m_fakes->pasteboard.current->string, transformed.text);
    }

    void pastesRunOneAtATime()
    {
        // Each keystroke must paste its own clip: the second write waits for the first
        // keystroke, even though the first waits for its window.
        QStringList pastedTexts;
        // Reads the pasteboard at the moment of each keystroke, as the target window would, so a
        // clip overwritten too early shows up as the wrong text.
        m_fakes->keystrokes.onPost = [&] { pastedTexts.append(*m_fakes->pasteboard.current->string); };
        const ClipRecord first = stored(QStringLiteral("first"));
        const ClipRecord second = stored(QStringLiteral("second"));
        QStringList hooks;

        openOver(editor);
        m_fakes->windows.activeWindow = terminal.window; // our panel stood over it; focus went elsewhere
        // This hook has run by the time paste returns, for nothing is ahead of it and the text is
        // written at once. The second request is only queued: its write and its hook wait until
        // the first paste has ended.
        m_coordinator->paste(first, false, [&] { hooks.append(QStringLiteral("first")); });
        m_coordinator->paste(second, false, [&] { hooks.append(QStringLiteral("second")); });
        QVERIFY(m_coordinator->isBusy());
        QCOMPARE(m_fakes->pasteboard.writes.size(), 1);
        QCOMPARE(hooks, QStringList{QStringLiteral("first")});

        m_fakes->finishPastes();
        QCOMPARE(pastedTexts, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        QCOMPARE(hooks, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        QVERIFY(!m_coordinator->isBusy());
    }

    void eachPasteKeepsTheTargetOfItsCall()
    {
        const ClipRecord first = stored(QStringLiteral("first"));
        const ClipRecord second = stored(QStringLiteral("second"));
        openOver(editor);
        m_coordinator->paste(first, false);
        // The first paste is still waiting for the editor when the panel opens over the terminal.
        // The new target belongs to the second call alone, so each window is activated once, the
        // editor first.
        openOver(terminal);
        m_coordinator->paste(second, false);
        m_fakes->finishPastes();
        QCOMPARE(m_fakes->windows.activations, (QList<quint64>{editor.window, terminal.window}));
        QCOMPARE(m_fakes->keystrokes.posts.size(), 2);
    }

    void copiesWaitTheirTurnAndMarkTheClip()
    {
        QStringList pastedTexts;
        m_fakes->keystrokes.onPost = [&] { pastedTexts.append(*m_fakes->pasteboard.current->string); };
        const ClipRecord pasted = stored(QStringLiteral("pasted"));
        const ClipRecord copied = stored(QStringLiteral("copied"));
        openOver(editor);
        m_coordinator->paste(pasted, false);
        bool hidden = false;
        // Queued behind the paste, so its hook has not run yet. Written at once, the copy would
        // replace the clip that the pending keystroke is about to paste.
        m_coordinator->copy(copied, false, [&] { hidden = true; });
        QVERIFY(!hidden);
        m_fakes->finishPastes();
        QCOMPARE(pastedTexts, QStringList{QStringLiteral("pasted")});
        QVERIFY(hidden);
        QCOMPARE(m_fakes->pasteboard.current->string, std::optional(QStringLiteral("copied")));
        QCOMPARE(lastUsed(copied), double(pastedAt.toSecsSinceEpoch()));
        QVERIFY(m_statusNotices.isEmpty());
        QVERIFY(m_notices.shown.isEmpty());
    }

    void aCopyOfNothingLeavesTheClipboardAndSaysSo()
    {
        m_fakes->pasteboard.current = PasteboardItem{QStringLiteral("mine"), {}, {}, {}};
        ClipRecord empty;
        empty.kind = QStringLiteral("text");
        empty.text = QString();
        bool hidden = false;
        // The hook runs even though nothing is written, and before copy returns, as no other
        // request is ahead. The failure is told on the desktop although onNotice is set.
        m_coordinator->copy(empty, true, [&] { hidden = true; });
        QVERIFY(hidden);
        QVERIFY(m_fakes->pasteboard.writes.isEmpty());
        QCOMPARE(m_fakes->pasteboard.current->string, std::optional(QStringLiteral("mine")));
        QCOMPARE(m_notices.shown.size(), 1);
    }

    void aCoordinatorDestroyedMidPasteIsSafe()
    {
        openOver(editor);
        m_coordinator->paste(stored(QStringLiteral("hello")), false);
        // Goes while the paste waits for its window. The service lives on and finishes what it was
        // given, hence the one keystroke, but the outcome no longer finds a coordinator to report
        // to.
        m_coordinator.reset();
        m_fakes->finishPastes();
        QCOMPARE(m_fakes->keystrokes.posts.size(), 1);
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because this
// .cpp itself declares a class with Q_OBJECT.
QTEST_GUILESS_MAIN(tst_PasteCoordinator)
#include "tst_PasteCoordinator.moc"
