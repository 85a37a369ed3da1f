/*
 * Runs the history page against a real encrypted store whose work is asynchronous. Most tests fill
 * the store, open the page, wait for its figures, act through clicks or requestClear(), and then
 * compare both the page and the stored clips. Two tests hold the store's writer with a semaphore,
 * to fix the order in which a prune, a read and the closing of the page happen. Page and fixture
 * are members, so that cleanup() can let pending work finish and destroy the page before the store
 * it uses.
 */
#include "SettingsFixture.h"

#include "design/OutlineButton.h"
#include "design/TealToggle.h"
#include "settings/HistoryPage.h"
#include "settings/LedgerSegmented.h"
#include "settings/RetentionTrack.h"
#include "storage/database/Connection.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <atomic>
#include <thread>

// Lets PendingClear be used as a data column, so it has to stand before the table and the QFETCH
// that use it.
Q_DECLARE_METATYPE(HistoryPage::PendingClear)

class tst_HistoryPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    // Declared after the fixture, so it is destroyed first even without cleanup(); the page works
    // with pointers into the fixture.
    std::unique_ptr<HistoryPage> m_page;

    SettingsFixture &fixture() { return *m_fixture; }

    // Shows the page and waits for its first figures.
    HistoryPage &openPage()
    {
        // The spy is connected before show(), which starts the loading. wait() counts only signals
        // that arrive while it runs the event loop. A timeout ends the program, since this helper
        // must return a page and can't leave the test the way QVERIFY does.
        m_page = std::make_unique<HistoryPage>(fixture().context());
        QSignalSpy shown(m_page.get(), &HistoryPage::figuresShown);
        m_page->show();
        if (!shown.wait(60000))
            qFatal("the figures never arrived");
        return *m_page;
    }

    // Runs the event loop until the page reports no work, which also delivers the answers that
    // lower the count.
    void waitIdle(HistoryPage &page) { QTRY_COMPARE_WITH_TIMEOUT(page.pendingWork(), 0, 60000); }

    // Stops the whole run when no dialog is visible, so that callers can use the result without a
    // null check.
    QMessageBox *confirmation(HistoryPage &page)
    {
        QMessageBox *box = page.confirmation();
        if (!box || !box->isVisible())
            qFatal("no confirmation is open");
        return box;
    }

    // Picks the button by role, not by label: with `clear` true the destructive one, otherwise one
    // that is not destructive. This keeps the helper independent of the button texts.
    void answer(HistoryPage &page, bool clear)
    {
        QMessageBox *box = confirmation(page);
        QAbstractButton *button = nullptr;
        for (QAbstractButton *candidate : box->buttons()) {
            if ((box->buttonRole(candidate) == QMessageBox::DestructiveRole) == clear)
                button = candidate;
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }

    QList<qint64> storedIds()
    {
        QList<qint64> ids;
        for (const ClipRecord &record : fixture().repository().recentClips(1000))
            ids << *record.id;
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Sends one wheel notch downwards (120 units) straight to the widget, wherever the mouse
    // pointer is.
    void sendWheel(QWidget *widget)
    {
        const QPointF at = QRectF(widget->rect()).center();
        QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
    }

    void runSql(const QString &sql)
    {
        fixture().clips.database().pool().writeWithoutTransaction([&](Connection &db) { db.execute(sql); });
    }

private slots:
    void init() { m_fixture = std::make_unique<SettingsFixture>(); }
    void cleanup()
    {
        // The page is absent in a test that closed it itself or never opened one. Otherwise its
        // work must end while the store is still there, and the page must go before the fixture.
        if (m_page)
            waitIdle(*m_page);
        m_page.reset();
        m_fixture.reset();
    }

    void emptyHistoryShowsZerosAndNoApps()
    {
        HistoryPage &page = openPage();
        QCOMPARE(page.countText(), QStringLiteral("0 clips"));
        QCOMPARE(page.imageBytesText(), HistoryPage::bytesText(0));
        // An empty history still gives the menu one entry, disabled, which explains why there is
        // nothing to choose.
        QCOMPARE(page.appMenu()->actions().size(), 1);
        QCOMPARE(page.appMenu()->actions().first()->text(), QStringLiteral("No source apps in history"));
        QVERIFY(!page.appMenu()->actions().first()->isEnabled());
    }

    void figuresCountEveryClipAndListAppsByCount()
    {
        // Every third clip comes from the editor: i = 0, 3, ... 1233 gives 412 clips. With the
        // pinned one below, the total is 1235.
        for (int i = 0; i < 1234; ++i)
            fixture().addClip(QStringLiteral("clip %1").arg(i), 0, i % 3 == 0 ? std::optional<QString>("org.b.Editor")
                                                                               : std::nullopt);
        fixture().addClip(QStringLiteral("pinned"), 0, QStringLiteral("org.a.Term"), true);
        HistoryPage &page = openPage();
        // The number is formatted by the locale, so the expected text is too; in English it reads
        // "1,235 clips".
        QCOMPARE(page.countText(), QStringLiteral("%1 clips").arg(QLocale().toString(1235)));
        const QList<QAction *> apps = page.appMenu()->actions();
        QCOMPARE(apps.size(), 2);
        // The editor comes first with 412 clips against 1, although org.a.Term would lead in
        // alphabetical order.
        QCOMPARE(apps[0]->data().toString(), QStringLiteral("org.b.Editor"));
        // Only the ending is compared, so the test does not depend on the name shown for the
        // application.
        QVERIFY(apps[0]->text().endsWith(QStringLiteral(" \u00B7 ") + QLocale().toString(412)));
        // Not installed: listed under its identifier.
        QCOMPARE(apps[1]->text(), QStringLiteral("org.a.Term \u00B7 1"));
    }

    // `kept` lists the clips that must survive. The last hour removes "recent" and "reused", the
    // application row removes only "old from editor", and the last row removes all but the pinned
    // clips.
    void clearsDeleteExactlyTheirClipsAndKeepPinnedOnes_data()
    {
        QTest::addColumn<HistoryPage::PendingClear>("clear");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("last hour") << HistoryPage::PendingClear{HistoryPage::PendingClear::Kind::lastHour, {}}
                                   << QStringList{"old", "old from editor", "pinned recent", "pinned editor"};
        QTest::newRow("from app") << HistoryPage::PendingClear{HistoryPage::PendingClear::Kind::app, QStringLiteral("org.b.Editor")}
                                  << QStringList{"old", "recent", "reused", "pinned recent", "pinned editor"};
        QTest::newRow("all") << HistoryPage::PendingClear{HistoryPage::PendingClear::Kind::all, {}}
                             << QStringList{"pinned recent", "pinned editor"};
    }
    void clearsDeleteExactlyTheirClipsAndKeepPinnedOnes()
    {
        QFETCH(HistoryPage::PendingClear, clear);
        QFETCH(QStringList, kept);
        SettingsFixture &f = fixture();
        // Ages are in seconds: 7200 lies outside the last hour and 60 inside it.
        f.addClip(QStringLiteral("old"), 7200);
        f.addClip(QStringLiteral("old from editor"), 7200, QStringLiteral("org.b.Editor"));
        f.addClip(QStringLiteral("recent"), 60);
        f.addClip(QStringLiteral("pinned recent"), 60, {}, true);
        f.addClip(QStringLiteral("pinned editor"), 60, QStringLiteral("org.b.Editor"), true);
        // First copied a week ago, pasted ten minutes ago: used in the last hour.
        const qint64 reused = f.addClip(QStringLiteral("reused"), 7 * 86400);
        // The use 600 seconds ago moves the clip into the last hour, though it was added 604800
        // seconds ago.
        f.repository().markUsed(reused, f.clock.now().addSecs(-600));

        HistoryPage &page = openPage();
        QSignalSpy finished(&page, &HistoryPage::clearFinished);
        page.requestClear(clear);
        answer(page, true);
        QVERIFY(finished.wait(60000));
        // The count on the page is compared below, so the page's remaining work has to end first.
        waitIdle(page);

        QStringList texts;
        for (const ClipRecord &record : f.repository().recentClips(100))
            texts << record.text.value_or(QString());
        // Both lists are sorted because the table and the query need not agree on order.
        std::sort(texts.begin(), texts.end());
        std::sort(kept.begin(), kept.end());
        QCOMPARE(texts, kept);
        QCOMPARE(page.countText(), QStringLiteral("%1 clips").arg(kept.size()));
        QCOMPARE(page.errorText(), QString());
        // The erasing and its checkpoint follow the clear's commit.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(f.clips.database().path() + "-wal").size(), 0, 120000);
    }

    void cancelEscapeOrReturnDeletesNothing()
    {
        fixture().addClip(QStringLiteral("stay"));
        HistoryPage &page = openPage();
        QTest::mouseClick(page.clearAllButton(), Qt::LeftButton);
        answer(page, false);
        QTest::mouseClick(page.clearAllButton(), Qt::LeftButton);
        // The key goes to the dialog itself, which must treat Escape as a refusal.
        QTest::keyClick(confirmation(page), Qt::Key_Escape);
        // Return takes the default answer, the safe one.
        QTest::mouseClick(page.clearAllButton(), Qt::LeftButton);
        QMessageBox *box = confirmation(page);
        // Titled as the tray's alert: a long question would be cut in the title bar.
        QCOMPARE(box->windowTitle(), QStringLiteral("Clear History"));
        // Return goes to the widget that has the focus, as a real key press would, or to the box
        // when none has it.
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Return);
        // A clear started by mistake would run asynchronously. Waiting here makes sure that it
        // would show in the counts below.
        waitIdle(page);
        QCOMPARE(storedIds().size(), 1);
        QCOMPARE(page.countText(), QStringLiteral("1 clips"));
    }

    void theClearIsTheOneTheDialogWasOpenedFor()
    {
        SettingsFixture &f = fixture();
        f.addClip(QStringLiteral("editor"), 0, QStringLiteral("org.b.Editor"));
        f.addClip(QStringLiteral("terminal"), 0, QStringLiteral("org.a.Term"));
        HistoryPage &page = openPage();
        // The menu entry opens the dialog for its own application.
        QAction *editor = nullptr;
        // The entry is found by the identifier in its data, as its text also holds a count.
        for (QAction *action : page.appMenu()->actions()) {
            if (action->data() == QStringLiteral("org.b.Editor"))
                editor = action;
        }
        QVERIFY(editor);
        editor->trigger();
        QVERIFY(confirmation(page)->informativeText().contains(QStringLiteral("org.b.Editor")));
        QSignalSpy finished(&page, &HistoryPage::clearFinished);
        answer(page, true);
        QVERIFY(finished.wait(60000));
        // Had the dialog started a clear of another kind, the number of clips left or the text
        // checked below would differ.
        QCOMPARE(f.repository().recentClips(10).size(), 1);
        QCOMPARE(f.repository().recentClips(10).first().text, QStringLiteral("terminal"));
    }

    void aFailedClearIsShownAndReportsNothingCleared()
    {
        fixture().addClip(QStringLiteral("kept"));
        HistoryPage &page = openPage();
        // The trigger aborts any insert into clip_cleared, which makes the clear fail. It is added
        // once the page is open, so the first figures load normally.
        runSql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON clip_cleared BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QSignalSpy finished(&page, &HistoryPage::clearFinished);
        page.requestClear({HistoryPage::PendingClear::Kind::all, {}});
        answer(page, true);
        // The signal is expected after a failure too, so a listener can't take it as proof that
        // clips were deleted.
        QVERIFY(finished.wait(60000));
        waitIdle(page);
        QVERIFY(page.errorText().contains(QStringLiteral("Nothing was cleared")));
        QCOMPARE(page.countText(), QStringLiteral("1 clips"));
    }

    void unreadableFiguresShowADashNotZero()
    {
        fixture().addClip(QStringLiteral("a"), 0, QStringLiteral("org.b.Editor"));
        // With the table renamed before the page opens, reading the figures fails from the start.
        // openPage() still returns, so figuresShown has to come for a failed read as well.
        runSql(QStringLiteral("ALTER TABLE clip RENAME TO clip_elsewhere"));
        HistoryPage &page = openPage();
        QCOMPARE(page.countText(), QStringLiteral("\u2014"));
        QCOMPARE(page.appMenu()->actions().first()->text(), QStringLiteral("Source apps could not be read"));
        // The table gets its name back before cleanup() waits for the page and tears down the
        // store.
        runSql(QStringLiteral("ALTER TABLE clip_elsewhere RENAME TO clip"));
    }

    void aShorterRetentionShowsTheCountThatRemains()
    {
        SettingsFixture &f = fixture();
        // Three days is past a retention of one day, and 60 seconds is within it, so exactly one
        // clip must go.
        f.addClip(QStringLiteral("old"), 3 * 86400);
        f.addClip(QStringLiteral("new"), 60);
        // As the application wires it: the assignment prunes before it returns.
        QObject::connect(f.store.get(), &SettingsStore::assigned, [&f](SettingsKey key) {
            // Only the one-day choice is handled, as it is the only one this test selects.
            if (key == SettingsKey::retention && f.store->retention() == RetentionChoice::day1)
                f.repository().deleteOlder(f.clock.now().addSecs(-86400), true);
        });
        HistoryPage &page = openPage();
        QCOMPARE(page.countText(), QStringLiteral("2 clips"));
        RetentionTrack *track = page.retentionControl();
        // A new spy, so that the figures shown on opening are not taken for the ones read after
        // the prune.
        QSignalSpy shown(&page, &HistoryPage::figuresShown);
        // Stop 0 is the one-day choice. stopCentre() gives its x position; 8 is a height inside
        // the track.
        QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(int(track->stopCentre(0)), 8));
        QVERIFY(shown.wait(60000));
        QCOMPARE(f.stored(QStringLiteral("settings.retention")), QStringLiteral("day1"));
        QCOMPARE(page.countText(), QStringLiteral("1 clips"));
    }

    void figuresAreReadAfterAPruneStillRunning()
    {
        SettingsFixture &f = fixture();
        // These clips are 60 to 82 seconds old and stay. The one added after them is 40 days old,
        // past the 30-day limit, so the right count is 23 and a read that came too early would
        // give 24.
        for (int i = 0; i < 23; ++i)
            f.addClip(QStringLiteral("recent %1").arg(i), 60 + i);
        f.addClip(QStringLiteral("older than the retention"), 40 * 86400);
        // The launch prune is queued on the store behind a write that holds its writer,
        // as a busy disk would.
        QSemaphore release;
        // This write blocks the store's writer until the semaphore is released, so the delete
        // queued next can't start yet.
        f.clipStore.write("held", [&release] { release.acquire(); });
        f.clipStore.deleteOlder(f.clock.now().addSecs(-30 * 86400), true);

        // Built by hand, because openPage() would wait for figures that should not come while the
        // writer is held.
        m_page = std::make_unique<HistoryPage>(f.context());
        QSignalSpy shown(m_page.get(), &HistoryPage::figuresShown);
        m_page->show();
        // Figures read beside the prune would show up now, with the clip it deletes.
        QTest::qWaitFor([&] { return !shown.isEmpty(); }, 500);
        // Now the prune can run, and the page's read after it.
        release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 60000);
        QCOMPARE(m_page->countText(), QStringLiteral("23 clips"));
        QCOMPARE(f.repository().count(), 23);
        waitIdle(*m_page);
    }

    void closingThePageNeverWaitsForTheStore_data()
    {
        QTest::addColumn<bool>("clearing"); // a confirmed clear in flight, else a read of the figures
        QTest::newRow("figures") << false;
        QTest::newRow("clear") << true;
    }

    void closingThePageNeverWaitsForTheStore()
    {
        QFETCH(bool, clearing);
        SettingsFixture &f = fixture();
        f.addClip(QStringLiteral("a"));
        // The page opens before the writer is held, since openPage() needs its first figures to
        // arrive.
        HistoryPage &page = openPage();
        // The store's writer is held, as a busy disk would hold it, until a helper lets
        // it go much later; the page's work waits behind it.
        struct Hold {
            // `release` lets the writer go on and `closed` says that the page is gone. `released`
            // is set only when the helper gave up waiting for that, which is the failure the test
            // looks for.
            QSemaphore release;
            QSemaphore closed;
            std::atomic<bool> released = false;
        };
        // Shared between the queued write and the helper thread, both of which hold a copy, so the
        // semaphores live as long as either needs them.
        const auto hold = std::make_shared<Hold>();
        f.clipStore.write("held", [hold] { hold->release.acquire(); });
        if (clearing) {
            page.requestClear({HistoryPage::PendingClear::Kind::all, {}});
            answer(page, true);
        } else {
            page.reload();
        }
        // Without work in flight, closing the page would be quick anyway and the test would show
        // nothing.
        QVERIFY(page.pendingWork() > 0);
        // Lets the store go once the page is closed; should closing wait for the store,
        // it lets it go after a minute instead, so the test fails rather than hangs.
        std::thread helper([hold] {
            // Waits up to 60000 ms for the page to close. The flag is set before the writer is
            // released, so it is already there when a blocked close returns.
            if (!hold->closed.tryAcquire(1, 60000))
                hold->released = true;
            hold->release.release();
        });
        m_page.reset();
        hold->closed.release();
        // Joined before the check below: a failing QVERIFY returns at once, and destroying a
        // thread that can still be joined ends the program.
        helper.join();
        // Closed while the store was still held: nothing waited for it.
        QVERIFY(!hold->released);
        // The answers that come now have nowhere to go, and harm nothing.
        f.clipStore.drain();
        // Delivers what the finished work has queued for this thread, now that the page no longer
        // exists.
        QCoreApplication::processEvents();
        // A confirmed clear is carried out even though its page is closed, so no clip is left; a
        // mere read leaves the one clip.
        QCOMPARE(f.repository().count(), clearing ? 0 : 1);
    }

    void theWheelNeverChangesRetentionOrImageLimit()
    {
        SettingsFixture &f = fixture();
        // Counts assignments to the two settings, so even writing the same value again would be
        // noticed.
        int prunes = 0;
        QObject::connect(f.store.get(), &SettingsStore::assigned, [&](SettingsKey key) {
            if (key == SettingsKey::retention || key == SettingsKey::imageLimit)
                ++prunes;
        });
        HistoryPage &page = openPage();
        sendWheel(page.retentionControl());
        sendWheel(page.imageLimitControl());
        QCOMPARE(prunes, 0);
        // These are the values in force when nothing has been stored.
        QCOMPARE(f.store->retention(), RetentionChoice::forever);
        QCOMPARE(f.store->imageLimit(), ImageLimitChoice::gb1);
    }

    // The index is the stop or segment to click. The dedupe row has none to choose, so its index
    // is not used.
    void controlsWriteTheirSettings_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("retention 7 days") << "retention" << 1 << "settings.retention" << "day7";
        QTest::newRow("retention 1 year") << "retention" << 3 << "settings.retention" << "year1";
        QTest::newRow("image 500 MB") << "imageLimit" << 0 << "settings.history.imageLimit" << "mb500";
        QTest::newRow("image unlimited") << "imageLimit" << 3 << "settings.history.imageLimit" << "unlimited";
        QTest::newRow("dedupe off") << "dedupe" << 0 << "settings.history.dedupe" << "false";
    }
    void controlsWriteTheirSettings()
    {
        QFETCH(QString, control);
        QFETCH(int, index);
        QFETCH(QString, key);
        QFETCH(QString, text);
        HistoryPage &page = openPage();
        // The track is clicked at a stop's x position, the segments at the middle of a rectangle,
        // and the toggle at a fixed point.
        if (control == QLatin1String("retention")) {
            RetentionTrack *track = page.retentionControl();
            QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(int(track->stopCentre(index)), 8));
        } else if (control == QLatin1String("imageLimit")) {
            LedgerSegmented *segments = page.imageLimitControl();
            QTest::mouseClick(segments, Qt::LeftButton, {}, segments->segmentRect(index).center().toPoint());
        } else {
            QTest::mouseClick(page.dedupeToggle(), Qt::LeftButton, {}, QPoint(10, 10));
            // Dedupe is on with nothing stored, so a single click turns it off and the file must
            // hold "false".
            QCOMPARE(page.dedupeToggle()->text(), QStringLiteral("off"));
        }
        QCOMPARE(fixture().stored(key), text);
    }

    void controlsFollowChangesMadeElsewhere()
    {
        HistoryPage &page = openPage();
        // Set on the store while the page is open, with values other than the defaults, so the
        // controls have to follow the change.
        fixture().store->set(SettingsKey::retention, rawValue(RetentionChoice::day30));
        fixture().store->set(SettingsKey::imageLimit, rawValue(ImageLimitChoice::gb5));
        fixture().store->set(SettingsKey::dedupeEnabled, false);
        // The 30-day stop has index 2, between 7 days at 1 and one year at 3.
        QCOMPARE(page.retentionControl()->selectedIndex(), 2);
        // The options carry the enum value as an int, so the expected variant has to hold an int
        // as well.
        QCOMPARE(page.imageLimitControl()->selection(), QVariant(int(ImageLimitChoice::gb5)));
        QVERIFY(!page.dedupeToggle()->isChecked());
    }
};

QTEST_MAIN(tst_HistoryPage)
#include "tst_HistoryPage.moc"
