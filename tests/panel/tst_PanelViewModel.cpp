#include "panel/PanelViewModel.h"
#include "capture/ClipContentReader.h"

#include "lock/AppLock.h"
#include "storage/ClipRecordRow.h"
#include "storage/database/Connection.h"
#include "records/DatabaseError.h"

#include "EventWaits.h"
#include "FakeSystemWakeEvents.h"
#include "FlatPng.h"
#include "HeldStoreReaders.h"
#include "PanelModelFixture.h"
#include "SessionLog.h"

#include <QSettings>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The key-log lines the panel writes while it lives, with their level.
class KeyLog
{
public:
    KeyLog()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&KeyLog::handle);
    }
    ~KeyLog() { qInstallMessageHandler(s_previous); }

    static QStringList lines() { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (QByteArray(context.category) == "app.quorvane.Quorvane.panel" && message.startsWith(u"key"))
            s_lines.append(QStringLiteral("%1 %2").arg(type == QtDebugMsg ? "debug" : "other", message));
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};

} // namespace

// The panel model against a real encrypted store: the list follows the store, the
// search waits for the typing pause and drops stale results, the commands act on the
// store, and the expiry, counts and images keep up.
class tst_PanelViewModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelModelFixture> f;

    PanelViewModel &model() { return *f->model; }

    // The pasteboard's text after the pastes started so far.
    QStringList pasted()
    {
        f->paste.finishPastes();
        QStringList texts;
        for (const PasteboardItem &item : f->paste.pasteboard.writes)
            texts.append(item.string.value_or(QString()));
        return texts;
    }

    // Past what the list holds of a clip and past its preview, with a distinct word at
    // the end.
    static QString largeText()
    {
        QString text;
        for (int i = 0; text.size() <= ClipItem::previewCharacterLimit; ++i)
            text += QString::number(i) + u' ';
        Q_ASSERT(text.size() * 2 > HeldRecord::contentLimitBytes);
        return text + QStringLiteral("zanzibar");
    }

    // Longer than the head of a text the store lists, with a distinct word at the end.
    static QString longerThanTheListedHead()
    {
        return QStringLiteral("word ").repeated(ClipRecord::listedTextLimit / 5 + 10) + QStringLiteral("zanzibar");
    }

private slots:
    void init() { f = std::make_unique<PanelModelFixture>(); }
    void cleanup() { f.reset(); }

    void listFollowsInsertsPinsAndDeletes()
    {
        const qint64 old = f->add(QStringLiteral("old"), 600);
        const qint64 mid = f->add(QStringLiteral("mid"), 300);
        const qint64 fresh = f->add(QStringLiteral("fresh"), 0);
        QVERIFY(f->observe(3));
        model().willShow();
        QCOMPARE(f->itemIDs(), (QList<qint64>{fresh, mid, old}));
        QCOMPARE(model().selectedID(), std::optional(fresh));
        QCOMPARE(model().openToken(), 1);
        QTRY_COMPARE(model().totalClips(), 3);
        QCOMPARE(model().railCounts().value(RailFilter::text), 3);

        model().select(mid);
        f->repository().setPinned(old, true);
        QTRY_COMPARE(f->itemIDs(), (QList<qint64>{old, fresh, mid}));
        QCOMPARE(model().rows().first().id(), QStringLiteral("h-pinned"));
        QCOMPARE(model().selectedID(), std::optional(mid)); // still listed: stays selected

        f->repository().deleteClip(mid);
        QTRY_COMPARE(f->itemIDs(), (QList<qint64>{old, fresh}));
        QCOMPARE(model().selectedID(), std::optional(old)); // gone: the first clip instead

        const qint64 newest = f->add(QStringLiteral("newest"));
        QTRY_COMPARE(f->itemIDs(), (QList<qint64>{old, newest, fresh}));
        QTRY_COMPARE(model().totalClips(), 3);
        QCOMPARE(model().selectedID(), std::optional(old));
    }

    // Counting reads the whole history: a hidden panel does not count, and shows fresh
    // counts when it opens.
    void countsAreReadOnlyWhileThePanelShows()
    {
        f->add(QStringLiteral("one"));
        QVERIFY(f->observe(1));
        f->settle();
        QCOMPARE(model().totalClips(), 0);
        model().willShow();
        QTRY_COMPARE(model().totalClips(), 1);
        model().willHide();
        f->add(QStringLiteral("two"));
        QVERIFY(f->waitForRecent(2));
        f->settle();
        QCOMPARE(model().totalClips(), 1);
        model().willShow();
        QTRY_COMPARE(model().totalClips(), 2);
        QCOMPARE(model().railCounts().value(RailFilter::text), 2);
    }

    // One count at a time while clips arrive; the last one counts them all.
    void countsCatchUpWithCopiesMadeDuringACount()
    {
        QVERIFY(f->observe(0));
        model().willShow();
        for (int i = 0; i < 30; ++i) {
            f->add(QStringLiteral("clip %1").arg(i));
            QCoreApplication::processEvents();
        }
        QVERIFY(f->waitForRecent(30));
        QTRY_COMPARE(model().totalClips(), 30);
        QCOMPARE(model().railCounts().value(RailFilter::text), 30);
    }

    void startObservingTwiceObservesOnce()
    {
        f->add(QStringLiteral("one"));
        QVERIFY(f->observe(1));
        model().startObserving();
        QCOMPARE(f->observationsStarted, 1);
    }

    void onlyTheLastListOfABurstApplies()
    {
        const qint64 a = f->add(QStringLiteral("a"));
        QVERIFY(f->observe(1));
        f->settle();
        QSignalSpy recent(&model(), &PanelViewModel::recentItemsChanged);
        ClipRecord first = *f->model->record(a);
        ClipRecord second = first;
        second.id = a + 100;
        second.contentHash = QStringLiteral("other");
        // Two lists handed over before either build is applied: the first never shows.
        emit f->observation->changed({first, second});
        emit f->observation->changed({second});
        f->settle();
        QCOMPARE(recent.count(), 1);
        QCOMPARE(f->recentIDs(), QList<qint64>{a + 100});
        QVERIFY(!model().record(a)); // pruned with the list that left it
    }

    void searchWaitsForTheTypingPause()
    {
        const qint64 alpha = f->add(QStringLiteral("alpha one"), 30);
        const qint64 alphabet = f->add(QStringLiteral("alphabet soup"), 20);
        f->add(QStringLiteral("beta two"), 10);
        QVERIFY(f->observe(3));
        model().willShow();

        model().setQuery(QStringLiteral("alpha"));
        f->clock.advance(79ms);
        f->settle();
        QCOMPARE(f->itemIDs().size(), 3); // nothing searched yet
        QVERIFY(model().isSearchPending());
        f->clock.advance(1ms);
        QTRY_COMPARE(f->itemIDs(), (QList<qint64>{alphabet, alpha}));
        QCOMPARE(model().selectedID(), std::optional(alphabet)); // a typed search selects its first result
        QCOMPARE(model().rows().size(), 3); // one section, two clips
    }

    void staleSearchResultsAreDropped()
    {
        const qint64 alpha = f->add(QStringLiteral("alpha"), 20);
        const qint64 beta = f->add(QStringLiteral("beta"), 10);
        QVERIFY(f->observe(2));
        model().willShow();
        QSignalSpy items(&model(), &PanelViewModel::itemsChanged);
        // "alpha" runs, then "beta" is typed before its result is back.
        model().setQuery(QStringLiteral("alpha"));
        f->clock.advance(80ms);
        model().setQuery(QStringLiteral("beta"));
        f->clock.advance(80ms);
        QTRY_VERIFY(!model().isSearchPending());
        f->settle();
        QCOMPARE(f->itemIDs(), QList<qint64>{beta});
        QCOMPARE(items.count(), 1); // the list never showed alpha's result
        Q_UNUSED(alpha);
    }

    // A new list of recent clips while a typed search is out runs the search again at
    // once: the typed search's answer never applies, so the selection stays.
    void searchOvertakenByANewListRunsAgain()
    {
        const qint64 first = f->add(QStringLiteral("note one"), 20);
        const qint64 second = f->add(QStringLiteral("note two"), 10);
        QVERIFY(f->observe(2));
        model().willShow();
        model().select(first);
        QSignalSpy selections(&model(), &PanelViewModel::selectedIDChanged);
        model().setQuery(QStringLiteral("note"));
        f->clock.advance(std::chrono::milliseconds(PanelViewModel::searchDelayMs));
        // While the store answers the typed search, a new list comes and is built.
        emit f->observation->changed({*model().record(second), *model().record(first)});
        model().waitForBackgroundWork();
        f->store.drain();
        f->settle();
        QTRY_VERIFY(!model().isSearchPending());
        f->settle();
        QCOMPARE(f->itemIDs(), (QList<qint64>{second, first}));
        // The typed search would have selected its first result.
        QCOMPARE(model().selectedID(), std::optional(first));
        QCOMPARE(selections.count(), 0);
    }

    // A clip listed both as recent and as found is inspected once: the search reuses
    // what the list built, and a later list reuses what the search built.
    void recentAndFoundClipsAreInspectedOnce()
    {
        const qint64 link = f->add(QStringLiteral("https://example.com/page"), 20);
        const qint64 other = f->add(QStringLiteral("plain words"), 10);
        QVERIFY(f->observe(2));
        model().willShow();
        const auto hostOf = [](const QList<ClipItem> &items, qint64 id) -> const QChar * {
            for (const ClipItem &item : items)
                if (item.id == id && item.inspection && item.inspection->host)
                    return item.inspection->host->constData();
            return nullptr;
        };
        const QChar *recentHost = hostOf(model().recentItems(), link);
        QVERIFY(recentHost);
        QVERIFY(f->search(QStringLiteral("example")));
        f->settle();
        QCOMPARE(f->itemIDs(), QList<qint64>{link});
        // The very text of the list's inspection, not one made again.
        QCOMPARE(hostOf(model().items(), link), recentHost);

        // The list loses the link while it stays found, then gets it back.
        const ClipRecord linkRecord = *model().record(link);
        const ClipRecord otherRecord = *model().record(other);
        emit f->observation->changed({otherRecord});
        f->settle();
        QCOMPARE(f->recentIDs(), QList<qint64>{other});
        const QChar *foundHost = hostOf(model().items(), link);
        QVERIFY(foundHost);
        emit f->observation->changed({linkRecord, otherRecord});
        f->settle();
        QCOMPARE(f->recentIDs(), (QList<qint64>{link, other}));
        QCOMPARE(hostOf(model().recentItems(), link), foundHost);
    }

    void queriesOfAnyShapeStayHarmless_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("operators") << QStringLiteral("NEAR(a b) OR \"x\" * ^- :");
        QTest::newRow("NUL") << QStringLiteral("al") + QChar(0) + QStringLiteral("pha");
        QTest::newRow("lone surrogate") << QStringLiteral("alpha") + QChar(0xD800);
        QTest::newRow("100 KB") << QString(100'000, QLatin1Char('x'));
        QTest::newRow("half a chip") << QStringLiteral("type:");
        QTest::newRow("unknown chip") << QStringLiteral("type:nothing");
        QTest::newRow("CJK") << QStringLiteral("東京");
    }
    void queriesOfAnyShapeStayHarmless()
    {
        QFETCH(QString, query);
        f->add(QStringLiteral("alpha"));
        QVERIFY(f->observe(1));
        model().willShow();
        QVERIFY(f->search(query));
        QVERIFY(model().loadError() == std::nullopt);
        QCOMPARE(f->recentIDs().size(), 1);
    }

    void chipsLeaveTheFieldAndFilter()
    {
        const qint64 plain = f->add(QStringLiteral("just words"), 20);
        const qint64 json = f->add(QStringLiteral("{\"a\": 1}"), 10);
        const qint64 secret = f->add(QStringLiteral("123456"), 5, std::nullopt, true);
        QVERIFY(f->observe(3));
        model().willShow();
        QSignalSpy searched(&model(), &PanelViewModel::itemsChanged);

        model().setQuery(QStringLiteral("type:json"));
        QCOMPARE(model().tokens().size(), 0);
        model().setQuery(QStringLiteral("type:json "));
        QCOMPARE(model().tokens(), QList<FilterToken>{FilterToken::type(QStringLiteral("json"))});
        QCOMPARE(model().query(), QString());
        QCOMPARE(f->itemIDs(), QList<qint64>{json});

        // A duplicate chip word still leaves the field.
        model().setQuery(QStringLiteral("type:json "));
        QCOMPARE(model().tokens().size(), 1);
        QCOMPARE(model().query(), QString());

        model().setQuery(QStringLiteral(" "));
        QVERIFY(!model().removeLastToken()); // a lone space is text
        model().setQuery(QString());
        QVERIFY(model().removeLastToken());
        QCOMPARE(f->itemIDs(), (QList<qint64>{secret, json, plain}));

        model().setQuery(QStringLiteral("is:secret "));
        QCOMPARE(f->itemIDs(), QList<qint64>{secret});
        model().setQuery(QStringLiteral("type:text "));
        QCOMPARE(f->itemIDs(), QList<qint64>{}); // a type chip never keeps a masked clip
        model().clearFilters();
        QCOMPARE(f->itemIDs().size(), 3);
        QVERIFY(!model().isFiltering());
    }

    void queryTextNeverListsMaskedClips()
    {
        f->add(QStringLiteral("otp 123456"), 10, std::nullopt, true);
        const qint64 open = f->add(QStringLiteral("otp notes"), 5);
        QVERIFY(f->observe(2));
        model().willShow();
        model().setRailFilter(RailFilter::guarded);
        QCOMPARE(f->itemIDs().size(), 1);
        model().setRailFilter(RailFilter::all);
        QVERIFY(f->search(QStringLiteral("otp")));
        QCOMPARE(f->itemIDs(), QList<qint64>{open});
    }

    void changesWhileSearchingKeepTheSelection()
    {
        const qint64 first = f->add(QStringLiteral("note one"), 20);
        const qint64 second = f->add(QStringLiteral("note two"), 10);
        QVERIFY(f->observe(2));
        model().willShow();
        QVERIFY(f->search(QStringLiteral("note")));
        model().select(first);
        const qint64 third = f->add(QStringLiteral("note three"));
        // The list change re-runs the search at once, without the typing pause.
        QTRY_COMPARE(f->itemIDs(), (QList<qint64>{third, second, first}));
        QCOMPARE(model().selectedID(), std::optional(first));
    }

    void selectionMovesAndStopsAtTheEnds()
    {
        const qint64 c = f->add(QStringLiteral("c"), 30);
        const qint64 b = f->add(QStringLiteral("b"), 20);
        const qint64 a = f->add(QStringLiteral("a"), 10);
        QVERIFY(f->observe(3));
        model().select(std::nullopt);
        model().moveSelection(-1);
        QCOMPARE(model().selectedID(), std::optional(c)); // Up with nothing selected: the last
        model().select(std::nullopt);
        model().moveSelection(1);
        QCOMPARE(model().selectedID(), std::optional(a));
        model().moveSelection(-1);
        QCOMPARE(model().selectedID(), std::optional(a));
        model().moveSelection(1);
        model().moveSelection(1);
        model().moveSelection(1);
        QCOMPARE(model().selectedID(), std::optional(c));
        Q_UNUSED(b);
    }

    void pastesThroughTheCoordinator()
    {
        f->add(QStringLiteral("second"), 10);
        f->add(QStringLiteral("first"), 0);
        QVERIFY(f->observe(2));
        model().willShow();
        int hides = 0;
        model().onHide = [&] { ++hides; };
        model().quickPaste(3); // only two clips: nothing
        model().quickPaste(1);
        QCOMPARE(pasted(), QStringList{"second"});
        QCOMPARE(hides, 1);
        QVERIFY(model().handleKey(Qt::Key_Return, Qt::ControlModifier));
        QCOMPARE(pasted(), (QStringList{"second", "second"}));
    }

    // A copy committed before the panel opens is in what it shows and pastes, however
    // late the list that holds it comes: until then the panel shows no clip, and a
    // paste waits for it. Opened with the new list already in, it opens on it at once.
    void aCopyCommittedBeforeTheShowIsWhatItShowsAndPastes_data()
    {
        QTest::addColumn<bool>("listLate");
        QTest::addColumn<bool>("quick");
        QTest::newRow("list late, Ctrl+Return") << true << false;
        QTest::newRow("list late, quick paste of the first") << true << true;
        QTest::newRow("list in, Ctrl+Return") << false << false;
    }

    void aCopyCommittedBeforeTheShowIsWhatItShowsAndPastes()
    {
        QFETCH(bool, listLate);
        QFETCH(bool, quick);
        f->add(QStringLiteral("older"), 10);
        const qint64 previous = f->add(QStringLiteral("previous"), 5);
        QVERIFY(f->observe(2));
        f->settle();
        // Every clip the open panel ever listed first or selected.
        QSet<qint64> shown;
        bool open = false;
        connect(&model(), &PanelViewModel::itemsChanged, this, [&] {
            if (open && !model().items().isEmpty())
                shown.insert(model().items().first().id);
        });
        connect(&model(), &PanelViewModel::selectedIDChanged, this, [&](std::optional<qint64> id) {
            if (open && id)
                shown.insert(*id);
        });

        qint64 copied = 0;
        {
            // The list's read cannot begin while every reader is taken.
            std::optional<HeldStoreReaders> held;
            if (listLate)
                held.emplace(*f->database);
            copied = f->add(QStringLiteral("just copied"));
            if (!listLate)
                QTRY_COMPARE(f->recentIDs().value(0), copied);
            open = true;
            model().willShow();
            if (quick)
                model().quickPaste(0);
            else
                QVERIFY(model().handleKey(Qt::Key_Return, Qt::ControlModifier));
            QCoreApplication::processEvents();
            if (listLate) {
                QCOMPARE(pasted(), QStringList());
                QCOMPARE(f->itemIDs(), QList<qint64>());
                QCOMPARE(model().selectedID(), std::nullopt);
                QVERIFY(model().isListPending());
            }
        }
        QTRY_COMPARE(pasted(), QStringList{QStringLiteral("just copied")});
        QVERIFY(!model().isListPending());
        QCOMPARE(f->itemIDs().value(0), copied);
        QCOMPARE(model().selectedID(), std::optional(copied));
        QVERIFY2(!shown.contains(previous), "the list from before the copy was shown");
    }

    void ctrlReturnAfterTypingPastesWhatTheQueryFinds()
    {
        f->add(QStringLiteral("tomato"), 10);
        f->add(QStringLiteral("banana"), 0);
        QVERIFY(f->observe(2));
        model().willShow();
        model().setQuery(QStringLiteral("tom"));
        QVERIFY(model().handleKey(Qt::Key_Return, Qt::ControlModifier)); // before the typing pause ends
        QTRY_COMPARE(pasted(), QStringList{"tomato"});
        f->clock.advance(1s);
        f->settle();
        QCOMPARE(pasted(), QStringList{"tomato"}); // once
    }

    void commandsDoNothingWhileLocked_data()
    {
        QTest::addColumn<bool>("shown");
        // Engaged on a show; or on from the start, the panel not shown yet: the rule
        // asks for the unlock although the lock has not engaged.
        QTest::newRow("locked panel") << true;
        QTest::newRow("hidden panel never unlocked") << false;
    }

    void commandsDoNothingWhileLocked()
    {
        QFETCH(bool, shown);
        const qint64 secret = f->add(QStringLiteral("482913"), 10, f->now().addSecs(600), true);
        const qint64 note = f->add(QStringLiteral("private"));
        QVERIFY(f->observe(2));
        AppLock lock(f->clock, f->authentication);
        lock.configure(true, RelockInterval::minutes5);
        model().setLock(&lock);
        if (shown) {
            model().willShow();
            QVERIFY(lock.isLocked());
        } else {
            QVERIFY(!lock.isLocked());
        }
        QVERIFY(model().isContentLocked());
        const QList<ClipRecord> before = f->repository().recentClips(10, 0);

        model().select(secret);
        model().togglePin();
        model().extendExpiry();
        model().revealSelected();
        model().deleteSelected();
        model().openPalette();
        model().applySelectedTransform(false);
        model().select(note);
        model().togglePin();
        model().pasteSelected(false);
        model().pasteClipWithID(note, true);
        model().quickPaste(0);
        const std::optional<qint64> selected = model().selectedID();
        model().moveSelection(1);
        QCOMPARE(model().selectedID(), selected);
        f->settle();
        QCOMPARE(pasted(), QStringList());
        QCOMPARE(f->repository().recentClips(10, 0), before);
        QVERIFY(!model().paletteOpen());
        QVERIFY(f->authentication.reasons.isEmpty());
        if (shown) {
            QVERIFY(model().handleKey(Qt::Key_Return, {}));
            QTRY_COMPARE(f->authentication.openPrompts(), 1); // Return asks to unlock
            QVERIFY(!model().handleKey(Qt::Key_Escape, {}));
        }

        // Unlocked, the same commands act again.
        lock.markUnlocked();
        QVERIFY(!model().isContentLocked());
        model().select(note);
        model().togglePin();
        f->settle();
        QTRY_VERIFY(f->repository().record(note)->pinned);
        model().setLock(nullptr);
    }

    void deleteUpdatesTheListAndSelectsTheNext()
    {
        const qint64 c = f->add(QStringLiteral("c"), 30);
        const qint64 b = f->add(QStringLiteral("b"), 20);
        const qint64 a = f->add(QStringLiteral("a"), 10);
        QVERIFY(f->observe(3));
        model().willShow();
        QTRY_COMPARE(model().totalClips(), 3);
        model().select(b);
        model().deleteSelected();
        QTRY_COMPARE(f->itemIDs(), (QList<qint64>{a, c}));
        QCOMPARE(model().selectedID(), std::optional(c));
        // The count is read after the list, by a store call of its own.
        QTRY_COMPARE(model().totalClips(), 2);
        model().deleteSelected(); // the last one: the new last is selected
        QTRY_COMPARE(f->itemIDs(), QList<qint64>{a});
        QCOMPARE(model().selectedID(), std::optional(a));
        model().deleteSelected();
        QTRY_COMPARE(f->itemIDs(), QList<qint64>{});
        QCOMPARE(model().selectedID(), std::optional<qint64>());
        QTRY_COMPARE(model().totalClips(), 0);
    }

    void deletePressedTwiceDeletesOnce()
    {
        f->add(QStringLiteral("b"), 20);
        const qint64 a = f->add(QStringLiteral("a"), 10);
        QVERIFY(f->observe(2));
        model().willShow();
        QTRY_COMPARE(model().totalClips(), 2);
        QCOMPARE(model().selectedID(), std::optional(a));
        model().deleteSelected();
        model().deleteSelected();
        f->settle();
        QCOMPARE(f->itemIDs().size(), 1);
        QCOMPARE(f->repository().recentClips(10, 0).size(), 1);
        QTRY_COMPARE(model().totalClips(), 1);
    }

    void deletingASearchResultRemovesItAtOnce()
    {
        const qint64 kept = f->add(QStringLiteral("report draft"), 10);
        const qint64 gone = f->add(QStringLiteral("report final"), 0);
        QVERIFY(f->observe(2));
        model().willShow();
        QVERIFY(f->search(QStringLiteral("report")));
        model().select(gone);
        model().deleteSelected();
        QTRY_COMPARE(f->itemIDs(), QList<qint64>{kept});
        QVERIFY(!model().record(gone));
    }

    // A text too large for the list to hold is read again from the store when a command
    // needs it: every character arrives, whether it was listed as recent or found.
    void largeClipIsPastedWhole_data()
    {
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("plain");
        QTest::newRow("recent") << false << largeText() << false;
        QTest::newRow("found by a search") << true << largeText() << false;
        QTest::newRow("recent, longer than the listed head") << false << longerThanTheListedHead() << false;
        QTest::newRow("recent, longer than the listed head, plain") << false << longerThanTheListedHead() << true;
        QTest::newRow("found, longer than the listed head") << true << longerThanTheListedHead() << false;
    }
    void largeClipIsPastedWhole()
    {
        QFETCH(bool, found);
        QFETCH(QString, text);
        QFETCH(bool, plain);
        const qint64 large = f->add(text, 0);
        f->add(QStringLiteral("small"), 10);
        QVERIFY(f->observe(2));
        model().willShow();
        if (found) {
            QVERIFY(f->search(QStringLiteral("zanzibar")));
            QCOMPARE(f->itemIDs(), QList<qint64>{large});
        }
        QVERIFY(model().record(large).has_value());
        QVERIFY(!model().record(large)->text.has_value()); // the list let go of it
        model().select(large);
        model().pasteSelected(plain);
        QTRY_COMPARE(pasted().size(), 1);
        QCOMPARE(pasted().first().size(), text.size());
        QVERIFY(pasted().first() == text);
        QVERIFY(!model().commandError().has_value());
    }

    // The clip left the store (or its id went to another clip) between the list and the
    // paste: nothing is pasted, and the panel says so.
    void largeClipGoneBeforeThePasteFailsClearly_data()
    {
        QTest::addColumn<bool>("idReused");
        QTest::newRow("deleted") << false;
        QTest::newRow("id given to another clip") << true;
    }
    void largeClipGoneBeforeThePasteFailsClearly()
    {
        QFETCH(bool, idReused);
        const qint64 large = f->add(largeText(), 0);
        QVERIFY(f->observe(1));
        model().willShow();
        QCOMPARE(model().selectedID(), std::optional(large));
        f->database->pool().write([&](Connection &db) {
            db.execute(QStringLiteral("DELETE FROM clip WHERE id = ?"), {large});
            if (idReused) {
                ClipRecord other;
                other.id = large;
                other.kind = QStringLiteral("text");
                other.text = QStringLiteral("someone else's clip");
                other.contentHash = QStringLiteral("other");
                ClipRecordRow::insert(db, other);
            }
        });
        // Before the next list arrives, the panel still shows the clip.
        model().pasteSelected(false);
        QTRY_COMPARE(model().commandError(), std::optional(QStringLiteral("Could not paste the clip")));
        f->settle();
        QCOMPARE(pasted(), QStringList());
    }

    // The palette transforms the whole text of a large clip once it has been read again.
    // (The texts have no white space at either end: trimmed, each is itself.)
    void paletteGetsTheWholeTextOfALargeClip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("past what the list holds") << largeText();
        QTest::newRow("longer than the listed head") << longerThanTheListedHead();
    }
    void paletteGetsTheWholeTextOfALargeClip()
    {
        QFETCH(QString, text);
        const qint64 large = f->add(text, 0);
        QVERIFY(f->observe(1));
        model().willShow();
        model().select(large);
        QVERIFY(!model().palette().clip() || !model().palette().clip()->text); // not read while closed
        model().openPalette();
        QTRY_VERIFY(model().palette().clip() && model().palette().clip()->text);
        QCOMPARE(model().palette().clip()->id, large);
        QVERIFY(*model().palette().clip()->text == text);
        // And the transform's output, copied, is that of the whole text.
        model().palette().setPaletteQuery(QStringLiteral("trim"));
        QCOMPARE(model().palette().selectedTransform()->id(), QStringLiteral("text.trim"));
        model().applySelectedTransform(true);
        QTRY_COMPARE(pasted().size(), 1);
        QCOMPARE(pasted().first().size(), text.size());
        QVERIFY(pasted().first() == text);
    }

    void failedDeleteKeepsTheClipAndSaysSo()
    {
        const qint64 secret = f->add(QStringLiteral("hunter2"), 0, std::nullopt, true);
        QVERIFY(f->observe(1));
        model().willShow();
        QTRY_COMPARE(model().totalClips(), 1);
        f->database->pool().write([](Connection &db) {
            db.execute(QStringLiteral("CREATE TRIGGER keep_clips BEFORE INSERT ON clip_cleared "
                                      "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
        });
        QSignalSpy failed(&model(), &PanelViewModel::commandErrorChanged);
        model().deleteSelected();
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(model().commandError().has_value());
        QCOMPARE(f->itemIDs(), QList<qint64>{secret});
        QCOMPARE(model().totalClips(), 1);
        QCOMPARE(model().selectedID(), std::optional(secret));
        model().willShow();
        QVERIFY(!model().commandError().has_value());
    }

    // The message of a failed delete lasts until the user's next action, whatever it is.
    void theNextActionEndsTheFailureMessage_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("down") << 0;
        QTest::newRow("typing") << 1;
        QTest::newRow("rail") << 2;
        QTest::newRow("wrap") << 3;
        QTest::newRow("pin") << 4;
        QTest::newRow("palette") << 5;
    }
    void theNextActionEndsTheFailureMessage()
    {
        QFETCH(int, action);
        f->add(QStringLiteral("older"), 10);
        f->add(QStringLiteral("newer"), 0);
        QVERIFY(f->observe(2));
        model().willShow();
        f->database->pool().write([](Connection &db) {
            db.execute(QStringLiteral("CREATE TRIGGER keep_clips BEFORE INSERT ON clip_cleared "
                                      "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
        });
        model().deleteSelected();
        QTRY_COMPARE(model().commandError(), std::optional(QStringLiteral("Could not delete the clip")));
        const std::array<std::function<void()>, 6> actions{
            [&] { model().moveSelection(1); },           [&] { model().setQuery(QStringLiteral("o")); },
            [&] { model().setRailFilter(RailFilter::text); }, [&] { model().toggleWrap(); },
            [&] { model().togglePin(); },                [&] { model().openPalette(); }};
        actions.at(action)();
        QVERIFY(!model().commandError().has_value());
    }

    void revealShowsTheTextForTenSeconds()
    {
        const qint64 secret = f->add(QStringLiteral("hunter2"), 10, std::nullopt, true);
        const qint64 plain = f->add(QStringLiteral("plain"), 0);
        QVERIFY(f->observe(2));
        model().willShow();
        int refocused = 0;
        model().onRefocus = [&] { ++refocused; };

        model().revealSelected(); // not protected: nothing
        QCOMPARE(f->authentication.openPrompts(), 0);

        model().select(secret);
        model().revealSelected();
        QVERIFY(model().keepOpenOnResignKey());
        f->authentication.answer(DeviceOwnerAuthentication::Result::succeeded);
        QCOMPARE(refocused, 1);
        QCOMPARE(model().revealedText(), std::optional(QStringLiteral("hunter2")));
        QCOMPARE(model().revealedUntil(), std::optional(f->now().addSecs(10)));
        f->clock.advance(9s);
        QVERIFY(model().revealedText());
        f->clock.advance(1s);
        QVERIFY(!model().revealedText());

        // Moving away during the prompt shows nothing.
        model().revealSelected();
        model().select(plain);
        f->authentication.answer(DeviceOwnerAuthentication::Result::succeeded);
        QVERIFY(!model().revealedText());
        QVERIFY(!model().keepOpenOnResignKey());
    }

    void expiryPurgesAtTheEarliestExpiry()
    {
        const qint64 soon = f->add(QStringLiteral("soon"), 0, f->now().addSecs(10), true);
        const qint64 later = f->add(QStringLiteral("later"), 0, f->now().addSecs(20), true);
        const qint64 kept = f->add(QStringLiteral("kept"));
        QVERIFY(f->observe(3));
        QCOMPARE(f->clock.nextDueInMs(), 10'250);
        f->clock.advance(10'250ms);
        QTRY_COMPARE(f->recentIDs(), (QList<qint64>{kept, later}));
        // The timer is set again once the purge's list has arrived, which may follow the rows.
        // The purge's checkpoint may wait on the same clock beside it.
        QTRY_VERIFY(f->clock.dueInMs().contains(10'000));
        f->clock.advance(10s);
        QTRY_COMPARE(f->recentIDs(), QList<qint64>{kept});
        // No expiry is left to wait for. The checkpoint the purge owes may still retry on
        // the same clock while a read holds the log; let it run until it has finished.
        const QDateTime settleBy = f->now().addSecs(300);
        QTRY_VERIFY(f->clock.activeTimerCount() == 0
                    || (f->now() < settleBy && (f->clock.advance(std::chrono::milliseconds(f->clock.nextDueInMs())), false)));
        QCOMPARE(f->recentIDs(), QList<qint64>{kept});
        Q_UNUSED(soon);
    }

    void expiredClipsRefusePasteAndRevealAndGoAtOnce()
    {
        const qint64 expiring = f->add(QStringLiteral("expiring"), 0, f->now().addSecs(5), true);
        const qint64 later = f->add(QStringLiteral("later"), 10, f->now().addSecs(60), true);
        QVERIFY(f->observe(2));
        model().willShow();
        model().select(expiring);
        // Past its expiry, before the timer has purged it (a sleeping computer).
        f->clock.advance(5'100ms);
        QVERIFY(f->recentIDs().contains(expiring));
        model().pasteSelected(false);
        model().revealSelected();
        QCOMPARE(f->authentication.openPrompts(), 0);
        // Refusing it purged every expired clip at once.
        QTRY_COMPARE(f->recentIDs(), QList<qint64>{later});
        QCOMPARE(pasted(), QStringList());
    }

    void wakingUpSetsTheExpiryAgain()
    {
        FakeSystemWakeEvents wake;
        model().setWakeEvents(&wake);
        const qint64 expiring = f->add(QStringLiteral("expiring"), 0, f->now().addSecs(5), true);
        const qint64 later = f->add(QStringLiteral("later"), 10, f->now().addSecs(600), true);
        QVERIFY(f->observe(2));
        f->clock.advance(5'100ms);
        wake.wake();
        QTRY_COMPARE(f->recentIDs(), QList<qint64>{later});
        // Among them may be the store's retry of a checkpoint a reader held off.
        QTRY_VERIFY(f->clock.dueInMs().contains(594'900 + 250));
        Q_UNUSED(expiring);
        model().setWakeEvents(nullptr);
    }

    void keepAnHourNeverShortens()
    {
        const qint64 twoHours = f->add(QStringLiteral("two hours"), 0, f->now().addSecs(7200), true);
        QVERIFY(f->observe(1));
        model().willShow();
        model().extendExpiry();
        f->settle();
        QCOMPARE(f->repository().record(twoHours)->expiresAt, std::optional(double(f->now().addSecs(7200).toSecsSinceEpoch())));
    }

    void observationFailureRetriesWithAGrowingDelay()
    {
        const qint64 clip = f->add(QStringLiteral("kept"));
        QVERIFY(f->observe(1));
        model().willShow();
        emit f->observation->failed(DatabaseError{10, QStringLiteral("busy"), {}});
        QCOMPARE(model().loadError(), std::optional(QStringLiteral("Could not read history")));
        QCOMPARE(f->recentIDs(), QList<qint64>{clip}); // the last items stay

        // While the error hides the list, no key acts on the clips behind it.
        QVERIFY(model().handleKey(Qt::Key_Return, Qt::ControlModifier));
        model().deleteSelected();
        f->settle();
        QCOMPARE(pasted(), QStringList());
        QVERIFY(f->repository().record(clip).has_value());

        QCOMPARE(f->clock.nextDueInMs(), 1000);
        f->clock.advance(1s);
        QCOMPARE(f->observationsStarted, 2);
        QTRY_VERIFY(!model().loadError());
        emit f->observation->failed(DatabaseError{10, QStringLiteral("again"), {}});
        QCOMPARE(f->clock.nextDueInMs(), 1000); // a list arrived in between: the delay starts over
        f->clock.advance(1s);
        emit f->observation->failed(DatabaseError{10, QStringLiteral("again"), {}});
        QCOMPARE(f->clock.nextDueInMs(), 2000);
        f->clock.advance(2s);
        emit f->observation->failed(DatabaseError{10, QStringLiteral("again"), {}});
        QCOMPARE(f->clock.nextDueInMs(), 4000);
        for (int i = 0; i < 10; ++i) {
            f->clock.advance(std::chrono::milliseconds(f->clock.nextDueInMs()));
            emit f->observation->failed(DatabaseError{10, QStringLiteral("again"), {}});
        }
        QCOMPARE(f->clock.nextDueInMs(), 60'000);
    }

    void guardStateFollowsCaptureAndMonitor()
    {
        QSignalSpy changed(&model(), &PanelViewModel::guardStateChanged);
        model().refreshCaptureStatus();
        QCOMPARE(model().guardState(), GuardState::guarded());
        const QDateTime until = f->now().addSecs(900);
        model().statusProvider = [&] { return CaptureStatus::pausedUntil(until); };
        model().refreshCaptureStatus();
        QCOMPARE(model().guardState(), GuardState::paused(until));
        model().statusProvider = [] { return CaptureStatus::active(); };
        model().monitorCanSeeChanges = [] { return false; };
        model().refreshCaptureStatus();
        QCOMPARE(model().guardState(), GuardState::restricted());
        QCOMPARE(changed.count(), 2);
        f->paste.trust.trusted = false;
        model().refreshCaptureStatus();
        QVERIFY(!model().accessibilityTrusted());
    }

    void thumbnailsLoadAndLeaveWithTheirClips()
    {
        QImage red(300, 150, QImage::Format_RGB32);
        red.fill(Qt::red);
        const qint64 image = f->addImage(red);
        const qint64 text = f->add(QStringLiteral("words"), 10);
        QVERIFY(f->observe(2));
        QTRY_VERIFY(model().thumbnails().contains(image));
        const QImage thumbnail = model().thumbnails().value(image);
        QCOMPARE(thumbnail.width(), 88);
        QCOMPARE(thumbnail.deviceIndependentSize().width(), 22.0);
        QVERIFY(!model().thumbnails().contains(text));

        f->repository().deleteClip(image);
        QTRY_VERIFY(model().thumbnails().isEmpty());
    }

    void previewImageIsDecodedOffTheGuiThreadForTheSelection()
    {
        QImage blue(64, 32, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        const qint64 image = f->addImage(blue, 10);
        const qint64 text = f->add(QStringLiteral("words"));
        QVERIFY(f->observe(2));
        model().willShow();
        model().select(image);
        QTRY_VERIFY(!model().previewImage().isNull());
        QCOMPARE(model().previewImage().size(), QSize(64, 32));

        // The next selection drops a load in flight.
        model().select(text);
        model().select(image);
        model().select(text);
        f->settle();
        QVERIFY(model().previewImage().isNull());
    }

    // What capture keeps of a large image, the panel shows, as thumbnail and preview;
    // what the panel could not decode, capture does not keep.
    void largeImagesAreShownWhenKeptAndKeptOnlyWhenShown_data()
    {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("kept");

        // bit depth, colour type: 8, 6 is RGBA; 16, 6 RGBA of 16 bits a channel; 16, 2 RGB.
        QTest::newRow("8192×8192 RGBA") << flatPng(8192, 8192, 8, 6, false) << QSize(8192, 8192) << true;
        QTest::newRow("8000×8000 RGBA, interlaced") << flatPng(8000, 8000, 8, 6, true) << QSize(8000, 8000) << true;
        QTest::newRow("5792×5792 RGBA of 16 bits") << flatPng(5792, 5792, 16, 6, false) << QSize(5792, 5792) << true;
        QTest::newRow("8192×8192 RGBA of 16 bits") << flatPng(8192, 8192, 16, 6, false) << QSize(8192, 8192) << false;
        QTest::newRow("5793×5793 RGB of 16 bits") << flatPng(5793, 5793, 16, 2, false) << QSize(5793, 5793) << false;
        QTest::newRow("8192×8193 RGBA") << flatPng(8192, 8193, 8, 6, false) << QSize(8192, 8193) << false;
    }

    void largeImagesAreShownWhenKeptAndKeptOnlyWhenShown()
    {
        QFETCH(QByteArray, png);
        QFETCH(QSize, size);
        QFETCH(bool, kept);

        if (!kept)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("too large to decode")));
        const std::optional<NormalizedImage> captured = ClipContentReader::normalizeImage(png);
        QCOMPARE(bool(captured), kept);
        if (!kept)
            return;
        QCOMPARE(QSize(captured->width, captured->height), size);

        const qint64 image = f->addImage(captured->png, size);
        QVERIFY(f->observe(1));
        QTRY_VERIFY_WITH_TIMEOUT(model().thumbnails().contains(image), 120000);
        QCOMPARE(model().thumbnails().value(image).width(), 88);
        model().willShow();
        model().select(image);
        QTRY_VERIFY_WITH_TIMEOUT(!model().previewImage().isNull(), 120000);
    }

    void imageThatNoLongerDecryptsShowsNothing()
    {
        QImage green(10, 10, QImage::Format_RGB32);
        green.fill(Qt::green);
        const qint64 image = f->addImage(green);
        QVERIFY(f->observe(1));
        QFile::remove(f->database->imageStore().resolve(*f->repository().record(image)->imagePath));
        model().willShow();
        f->settle();
        QVERIFY(model().previewImage().isNull());
        QCOMPARE(model().selectedID(), std::optional(image));
    }

    void paletteFollowsTheSelectionAndThePanel()
    {
        const qint64 json = f->add(QStringLiteral("{\"b\":1,\"a\":[1,2]}"), 10);
        const qint64 secret = f->add(QStringLiteral("hunter2"), 0, std::nullopt, true);
        QVERIFY(f->observe(2));
        model().willShow();
        model().select(json);
        QSignalSpy open(&model(), &PanelViewModel::paletteOpenChanged);
        QVERIFY(model().handleKey(Qt::Key_K, Qt::ControlModifier));
        QVERIFY(model().paletteOpen());
        QCOMPARE(open.count(), 1);
        QVERIFY(!model().palette().paletteResults().isEmpty());
        QCOMPARE(model().palette().clip()->text, std::optional(QStringLiteral("{\"b\":1,\"a\":[1,2]}")));

        model().moveSelection(-1); // the protected clip: the palette offers nothing for it
        QCOMPARE(model().selectedID(), std::optional(secret));
        QVERIFY(model().palette().paletteBlock().has_value());
        model().select(json);

        int hides = 0;
        model().onHide = [&] { ++hides; };
        QVERIFY(model().handleKey(Qt::Key_Return, {}));
        QTRY_VERIFY(!model().paletteOpen());
        QCOMPARE(hides, 1);
        QCOMPARE(pasted().size(), 1);
        QVERIFY(pasted().constFirst() != QStringLiteral("{\"b\":1,\"a\":[1,2]}"));

        model().openPalette();
        model().willHide();
        QVERIFY(!model().paletteOpen());

        // Not while the list is hidden by the error.
        emit f->observation->failed(DatabaseError{10, QStringLiteral("busy"), {}});
        model().openPalette();
        QVERIFY(!model().paletteOpen());
    }

    // The paste and apply keys are logged for debugging with their code, their modifiers
    // and the action; no other key is, least of all one typed into a field.
    void keyLog_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("palette");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("line"); // empty: nothing logged
        const int none = 0;
        const int ctrl = Qt::ControlModifier;
        const int shift = Qt::ShiftModifier;
        const int alt = Qt::AltModifier;
        const QString prefix = QStringLiteral("debug key handled keyCode=36 mods=");
        QTest::newRow("paste") << int(Qt::Key_Return) << ctrl << false << false << prefix + "ctrl action=paste";
        QTest::newRow("paste plain") << int(Qt::Key_Return) << ctrl + shift << false << false
                                     << prefix + "ctrl+shift action=pastePlain";
        QTest::newRow("return alone") << int(Qt::Key_Return) << none << false << false << prefix + " action=ignored";
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false << false
                                      << prefix + " action=ignored";
        QTest::newRow("quick paste") << int(Qt::Key_1) << ctrl << false << false << prefix + "ctrl action=quickPaste";
        QTest::newRow("palette apply") << int(Qt::Key_Return) << none << true << false
                                       << prefix + " action=paletteApply";
        QTest::newRow("palette ctrl apply") << int(Qt::Key_Return) << ctrl << true << false
                                            << prefix + "ctrl action=paletteApply";
        QTest::newRow("palette copy") << int(Qt::Key_Return) << alt << true << false << prefix + "alt action=paletteCopy";
        QTest::newRow("letter for the field") << int(Qt::Key_S) << none << false << false << QString();
        QTest::newRow("digit for the field") << int(Qt::Key_4) << none << false << false << QString();
        QTest::newRow("letter for the palette field") << int(Qt::Key_S) << none << true << false << QString();
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << false << false << QString();
        QTest::newRow("down") << int(Qt::Key_Down) << none << false << false << QString();
        QTest::newRow("wrap") << int(Qt::Key_Z) << alt << false << false << QString();
        QTest::newRow("letter on the locked screen") << int(Qt::Key_S) << none << false << true << QString();
        QTest::newRow("unlock") << int(Qt::Key_Return) << none << false << true << QString();
    }
    void keyLog()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, palette);
        QFETCH(bool, locked);
        QFETCH(QString, line);
        f->add(QStringLiteral("hello"));
        QVERIFY(f->observe(1));
        AppLock lock(f->clock, f->authentication);
        if (locked) {
            lock.configure(true, RelockInterval::immediately);
            model().setLock(&lock);
        }
        model().willShow();
        QCOMPARE(lock.isLocked(), locked);
        if (palette) {
            model().openPalette();
            QVERIFY(model().paletteOpen());
        }
        {
            KeyLog log;
            model().handleKey(key, Qt::KeyboardModifiers(modifiers), 36);
            QCOMPARE(log.lines(), line.isEmpty() ? QStringList() : QStringList{line});
        }
        f->settle();
        model().setLock(nullptr);
    }

    // A desktop session's log keeps no line per keystroke or per paste: neither the
    // keys nor the pastes they start write one at the session's level.
    void keysAndPastesLeaveNoLineInTheSessionLog()
    {
        f->add(QStringLiteral("second"), 10);
        f->add(QStringLiteral("first"), 0);
        QVERIFY(f->observe(2));
        model().willShow();
        SessionLog log;
        QVERIFY(model().handleKey(Qt::Key_Return, Qt::ControlModifier, 36));
        QVERIFY(model().handleKey(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, 36));
        QVERIFY(model().handleKey(Qt::Key_2, Qt::ControlModifier, 11));
        QCOMPARE(pasted(), (QStringList{"first", "first", "second"}));
        model().pasteClipWithID(-1, false);
        // The platform's own complaints (offscreen windows) are not the program's lines.
        const QStringList ours = log.lines().filter(QRegularExpression(QStringLiteral("^app\\.quorvane\\.")));
        QVERIFY2(ours.isEmpty(), qPrintable(ours.join(u'\n')));
    }

    void wrapChoiceSurvivesARestart()
    {
        QTemporaryDir folder;
        QSettings defaults(folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        {
            PanelModelFixture first(&defaults);
            QVERIFY(first.model->wrapPreview());
            first.model->toggleWrap();
        }
        defaults.sync();
        QSettings reread(folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        PanelModelFixture second(&reread);
        QVERIFY(!second.model->wrapPreview());
        reread.setValue(QStringLiteral("previewWrap"), 42);
        PanelModelFixture third(&reread);
        QVERIFY(third.model->wrapPreview());
    }
};

QTEST_MAIN(tst_PanelViewModel)
#include "tst_PanelViewModel.moc"
