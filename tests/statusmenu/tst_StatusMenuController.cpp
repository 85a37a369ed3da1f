/*
 * Checks what the two tray menus list and what choosing an entry does, down to the database row,
 * the fake pasteboard and the notices shown. Tests seed clips straight into the database with
 * add(), then call openRecent(), which builds a new controller and waits until its rows are
 * prepared. Lock state, confirmation and shortcut problem are plain members that the controller
 * reads through callbacks, so a test changes them by assignment. Store work finishes later, so
 * results are awaited with QTRY macros or signal spies, and settle() comes before checks that
 * nothing happened. Time moves only when a test advances the fixture's clock.
 */
#include "statusmenu/StatusMenuController.h"
#include "statusmenu/RecentMenuBuilder.h"
#include "statusmenu/TrayIcon.h"

#include "display/LocalizedRuleName.h"
#include "display/MenuRowLayout.h"
#include "display/MenuTextFit.h"
#include "design/SymbolPainter.h"
#include "design/Theme.h"
#include "statusmenu/MenuThumbnails.h"

#include "paste/PasteCoordinator.h"
#include "storage/ClipRepository.h"
#include "store/ClipStore.h"
#include "storage/GuardLogRepository.h"
#include "records/NewClip.h"

#include "../capture/CaptureServiceFixture.h"
#include "EventWaits.h"
#include "FakeLoginItem.h"
#include "FakeNotices.h"
#include "FakePastePlatform.h"
#include "SessionLog.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QTest>

// The two tray menus over a real store, a real capture service on a fake pasteboard and
// the paste coordinator on fake platform seams.
class tst_StatusMenuController : public QObject
{
    Q_OBJECT

    std::unique_ptr<CaptureServiceFixture> m_capture;
    // Reads the database owned by m_capture, so it is made after the fixture and destroyed before
    // it.
    std::unique_ptr<ClipStore> m_clipStore;
    // Stays alive through cleanup() and is replaced in init(), by which time the paste service
    // built on its platform is gone.
    std::unique_ptr<FakePastePlatform> m_fakes;
    std::unique_ptr<PasteService> m_service;
    std::unique_ptr<PasteCoordinator> m_coordinator;
    std::unique_ptr<StatusMenuController> m_controller;
    // The controller works on this very object: the tests read the result of a menu click from it
    // and set its failures after the controller exists.
    FakeLoginItem m_login;
    FakeNotices m_notices;
    // Kept apart from m_notices so that a notice from the paste coordinator is not mistaken for
    // one from the controller.
    FakeNotices m_pasteNotices;
    // Asked for through a callback, so a change counts without a new controller.
    bool m_locked = false;
    // Read once, in makeController(): a test must set it before that call, since it decides
    // whether the controller gets an update callback.
    bool m_updates = false;
    // While true, makeController() leaves the program's own message boxes in place. init() does
    // not reset it, so whoever sets it must clear it again.
    bool m_ownAlerts = false;
    int m_statusChanges = 0;
    int m_panelShown = 0;
    // The answer to the next confirmation. It is used up by one question, and an unset value
    // answers no, so an unexpected question cannot clear anything.
    std::optional<bool> m_confirm;
    QStringList m_warnings;
    QString m_shortcutProblem;

    // Works on the database directly, past the ClipStore, so tests can seed and check rows without
    // waiting for the store's answers.
    ClipRepository repository() { return ClipRepository(*m_capture->database); }
    QDateTime now() const { return m_capture->clock.now(); }

    // Stores one text clip and returns its id. A masked preview also makes the clip sensitive
    // under the "otp" rule, so the one argument yields a protected row; minutesAgo sets its age
    // and with it its place in the list.
    qint64 add(const QString &text, bool pinned = false, int minutesAgo = 0, std::optional<QDateTime> expires = {},
               std::optional<QString> masked = {})
    {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = text;
        clip.sourceBundle = QStringLiteral("org.example.Editor");
        clip.expiresAt = expires;
        clip.maskedPreview = masked;
        clip.sensitive = masked.has_value();
        if (masked)
            clip.guardRuleID = QStringLiteral("otp");
        // Counted back from the fake clock: minutesAgo = 5 stores a time 300 seconds before now().
        const ClipRecord record = repository().insert(clip, now().addSecs(-60 * minutesAgo), false);
        if (pinned)
            repository().setPinned(*record.id, true);
        return *record.id;
    }

    // Replaces the controller and what it stands on, then returns once its rows and today's block
    // count are in. Tests can therefore look at a menu directly after it.
    void makeController()
    {
        // The old controller goes first, then the coordinator it refers to. Assigning m_service
        // below destroys the old service, which the old coordinator would otherwise still refer
        // to.
        m_controller.reset();
        m_coordinator.reset();
        m_service = std::make_unique<PasteService>(m_fakes->platform(), PasteService::defaultKeyDelay,
                                                   PasteService::ImageLoader());
        m_coordinator = std::make_unique<PasteCoordinator>(*m_service, *m_clipStore, m_fakes->windows,
                                                           m_pasteNotices, m_capture->clock);
        // The callbacks capture the test object and read its members when called. The update
        // callback is the exception: m_updates picks it here, and an empty function is what
        // switches "Check for Updates…" off.
        StatusMenuController::Dependencies deps{*m_clipStore,
                                                *m_capture->service,
                                                *m_coordinator,
                                                m_login,
                                                m_notices,
                                                m_capture->clock,
                                                [this] { ++m_panelShown; },
                                                [] {},
                                                [this] { ++m_statusChanges; },
                                                [this] { return m_locked; },
                                                m_updates ? std::function<void()>([] {}) : std::function<void()>(),
                                                [] { return QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_V); },
                                                [this] { return m_shortcutProblem; }};
        m_controller = std::make_unique<StatusMenuController>(deps);
        // The rows come from the store's observation, made ready before any click.
        QSignalSpy prepared(&m_controller->recentBuilder(), &RecentMenuBuilder::rowsPrepared);
        // The signal is awaited from the event loop, so the spy has to exist before control
        // returns to that loop; the long limit leaves room for a slow machine.
        QVERIFY(prepared.wait(60000));
        // Today's blocks are counted once the list is in.
        QTRY_VERIFY(m_controller->statusLine(now()) != QStringLiteral("Guarding"));
        // Leaves before the test's answers are installed, so clearHistory() will open a real,
        // blocking message box.
        if (m_ownAlerts)
            return;
        // The first function answers confirmations from m_confirm and empties it; the second keeps
        // a warning's message and drops its detail text, which is why the tests compare headlines
        // alone.
        m_controller->setAlerts({[this] {
                                     const bool answer = m_confirm.value_or(false);
                                     m_confirm.reset();
                                     return answer;
                                 },
                                 [this](const QString &message, const QString &) { m_warnings.append(message); }});
    }

    // Each entry as the user sees it: "---" for a separator, "[x]" for a check mark,
    // "(off)" for a disabled entry, a submenu's entries in braces, the key after "|".
    static QStringList describe(const QMenu *menu)
    {
        // Yields exactly one string per action, in menu order. recentMenu() depends on this when
        // it matches a string to the action at the same index.
        QStringList rows;
        for (const QAction *action : menu->actions()) {
            // A separator that has a text is a section heading and falls through, to be written as
            // "== Pinned".
            if (action->isSeparator() && action->text().isEmpty()) {
                rows.append(QStringLiteral("---"));
                continue;
            }
            // Cuts at the first tab, as the text after it is the key or time drawn at the right:
            // "Show Panel\tSuper+Shift+V" becomes "Show Panel".
            QString row = action->text().section(QLatin1Char('\t'), 0, 0);
            if (action->isSeparator())
                row = QStringLiteral("== ") + row;
            if (action->isChecked())
                row += QStringLiteral(" [x]");
            if (!action->isEnabled())
                row += QStringLiteral(" (off)");
            // Portable text reads the same on every desktop, so the Super key appears here as
            // "Meta" whatever the menu itself shows.
            if (!action->shortcut().isEmpty())
                row += QStringLiteral(" |") + action->shortcut().toString(QKeySequence::PortableText);
            // Calls itself for a submenu, giving for example "Pause Recording {5 Minutes, 1 Hour,
            // Until Resumed}".
            if (action->menu())
                row += QStringLiteral(" {") + describe(action->menu()).join(QStringLiteral(", ")) + QLatin1Char('}');
            rows.append(row);
        }
        return rows;
    }

    // Clip rows are told from headings and commands by their data, which holds the clip's id. The
    // result is null when the clip is not listed, so a test that is not sure of the row checks it
    // before use.
    QAction *rowFor(qint64 id)
    {
        for (QAction *action : m_controller->recentMenu()->actions())
            if (action->data().isValid() && action->data().toLongLong() == id)
                return action;
        return nullptr;
    }

    // The clip rows of both sections, pinned ones first, in the order they stand in the menu.
    QList<QAction *> rows()
    {
        QList<QAction *> found;
        for (QAction *action : m_controller->recentMenu()->actions())
            if (action->data().isValid())
                found.append(action);
        return found;
    }

    // Matches the beginning of the text, because labels may go on with a tab and a key or with a
    // remark such as "(paused until …)". The first match wins, so the text given must be long
    // enough to tell entries apart.
    QAction *entry(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions())
            if (action->text().startsWith(text))
                return action;
        return nullptr;
    }

    // Raises the flag for this one call only; a makeController() later in the run installs the
    // test's answers again.
    void makeControllerWithOwnAlerts()
    {
        m_ownAlerts = true;
        makeController();
        m_ownAlerts = false;
    }

    // Sends the menu's hovered signal by hand, which is what the controller takes its highlighted
    // clip from. The clip must be listed, or the signal would carry a null action.
    void highlight(qint64 id) { emit m_controller->recentMenu()->hovered(rowFor(id)); }

    // Opens the recent menu over the store as it is now: a new controller observes it
    // from the start.
    void openRecent()
    {
        makeController();
        m_controller->buildRecentMenu();
    }

    // Lets every store call made so far finish and its continuations run.
    void settle()
    {
        // Draining finishes the store's work, but its answers still have to be delivered on this
        // thread. Several rounds are run because one continuation may queue another. Used where a
        // test expects no effect and so has nothing to wait for.
        m_clipStore->drain();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

private slots:
    // Gives each test, and each data row, a new database, store and set of platform fakes. Capture
    // is started here, so "recording" is the state a test begins with.
    void init()
    {
        m_capture = std::make_unique<CaptureServiceFixture>();
        m_capture->service->start();
        m_clipStore = std::make_unique<ClipStore>(*m_capture->database);
        m_fakes = std::make_unique<FakePastePlatform>();
        // A fresh value clears both the login state and a failure left by the previous test.
        m_login = FakeLoginItem();
        m_notices.shown.clear();
        m_locked = false;
        m_updates = false;
        m_statusChanges = 0;
        m_panelShown = 0;
        m_confirm.reset();
        m_warnings.clear();
        m_shortcutProblem.clear();
        // Comes last, because it uses the objects made above and waits for the store to deliver
        // its first list.
        makeController();
    }

    // Takes things down in the reverse of their building order: each object is gone before the one
    // it refers to, and the fixture with the database goes last.
    void cleanup()
    {
        m_controller.reset();
        m_coordinator.reset();
        m_service.reset();
        m_clipStore.reset();
        m_capture.reset();
    }

    // Four entries of the menu vary with the state; the rows below give the whole menu each time,
    // so a missing, added or moved entry fails as well.
    void managementMenu_data()
    {
        QTest::addColumn<int>("pause"); // 0 recording, 1 paused, 2 paused until 10:30, 3 not started
        QTest::addColumn<bool>("loginEnabled");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("updates");
        QTest::addColumn<QStringList>("expected");

        const QString pauseRow = QStringLiteral("Pause Recording {5 Minutes, 1 Hour, Until Resumed}");
        // Holds the fixed entries and their order, with gaps for the pause, login, accessibility
        // and update entries.
        auto menu = [](const QString &pause, const QString &login, const QString &access, const QString &updates) {
            return QStringList{QStringLiteral("Show Panel |Meta+Shift+V"), QStringLiteral("---"), pause,
                               QStringLiteral("Clear History…"), QStringLiteral("---"), login, access,
                               QStringLiteral("---"), QStringLiteral("Settings… |Ctrl+,"), updates,
                               QStringLiteral("Quit Quorvane |Ctrl+Q")};
        };
        const QString loginOff = QStringLiteral("Launch at Login");
        const QString loginOn = QStringLiteral("Launch at Login [x]");
        const QString granted = QStringLiteral("Accessibility: Granted [x] (off)");
        const QString missing = QStringLiteral("Accessibility: Not Available — Clips Are Copied Only (off)");
        const QString updatesOn = QStringLiteral("Check for Updates…");
        const QString updatesOff = QStringLiteral("Check for Updates… (off)");
        // Formatted with the running locale, so the expected text is "10:30" or "10:30 AM" as the
        // machine's settings have it.
        const QString until = QLocale().toString(QTime(10, 30), QLocale::ShortFormat);

        QTest::newRow("recording") << 0 << false << true << false << menu(pauseRow, loginOff, granted, updatesOff);
        QTest::newRow("paused") << 1 << true << true << true
                                << menu(QStringLiteral("Resume Recording"), loginOn, granted, updatesOn);
        QTest::newRow("paused until") << 2 << false << false << false
                                      << menu(QStringLiteral("Resume Recording (paused until %1)").arg(until),
                                              loginOff, missing, updatesOff);
        // Before the first walkthrough ends capture has not started: shown as paused,
        // with nothing that could pause or resume it.
        QTest::newRow("not started") << 3 << false << true << false
                                     << menu(QStringLiteral("Resume Recording (off)"), loginOff, granted, updatesOff);
    }

    void managementMenu()
    {
        QFETCH(int, pause);
        QFETCH(bool, loginEnabled);
        QFETCH(bool, trusted);
        QFETCH(bool, updates);
        QFETCH(QStringList, expected);

        // The deadline below is built in local time; a fixed zone makes it the same instant on
        // every machine.
        qputenv("TZ", "UTC");
        // Must precede makeController(), which reads it once. The trust and login states are set
        // after it, so the rows pass only if the menu asks for them when it is built.
        m_updates = updates;
        makeController();
        m_fakes->trust.trusted = trusted;
        // The off case is a login item still waiting for approval, not one that was never
        // registered: that too must show no check mark.
        m_login.current = loginEnabled ? LoginItem::Status::enabled : LoginItem::Status::requiresApproval;
        if (pause == 1)
            m_capture->service->pause();
        if (pause == 2)
            m_capture->service->pause(QDateTime(QDate(2024, 3, 1), QTime(10, 30), Qt::LocalTime));
        // Stopping the service stands for a capture that has not started; both leave it neither
        // recording nor paused by the user.
        if (pause == 3)
            m_capture->service->stop();
        m_controller->buildManagementMenu();
        QCOMPARE(describe(m_controller->managementMenu()), expected);
        // "Show Panel" names the global shortcut that shows the panel.
        QCOMPARE(m_controller->managementMenu()->actions().first()->text(), QStringLiteral("Show Panel\tSuper+Shift+V"));
    }

    // The problem is set after the controller was made, so this also shows that each build of a
    // menu asks for it anew.
    void aRefusedShortcutShowsAsUnavailable()
    {
        const QString problem = QStringLiteral("Super+Shift+V is already used by another application.");
        m_shortcutProblem = problem;
        m_controller->buildManagementMenu();
        m_controller->buildRecentMenu();
        // The casts give both menus one type, which the braced list needs. The same entry is
        // called "Show Panel" in one menu and "Open Panel" in the other.
        for (QMenu *menu : {static_cast<QMenu *>(m_controller->managementMenu()), static_cast<QMenu *>(m_controller->recentMenu())}) {
            QAction *show = entry(menu, menu == m_controller->managementMenu() ? QStringLiteral("Show Panel")
                                                                             : QStringLiteral("Open Panel"));
            QVERIFY(show);
            // Looks at the part after the tab, which describe() throws away.
            QCOMPARE(show->text().section(QLatin1Char('\t'), 1), QStringLiteral("Super+Shift+V (unavailable)"));
            QCOMPARE(show->toolTip(), problem);
            // QMenu shows no tooltips on its entries unless told to, so without this the
            // explanation would be set but not seen.
            QVERIFY(menu->toolTipsVisible());
            // The panel still opens from the menu.
            QVERIFY(show->isEnabled());
        }

        // Once the shortcut works again the menus name it plainly.
        m_shortcutProblem.clear();
        m_controller->buildManagementMenu();
        QCOMPARE(m_controller->managementMenu()->actions().first()->text(), QStringLiteral("Show Panel\tSuper+Shift+V"));
        // Compared with the problem and not with an empty string, because a QAction without a
        // tooltip of its own returns one made from its text.
        QVERIFY(m_controller->managementMenu()->actions().first()->toolTip() != problem);
    }

    // Goes through the entries themselves rather than the service, so it covers their wiring and
    // the status callback that follows a change.
    void pauseAndResumeFromTheMenu()
    {
        // Building refills this same menu object, so the pointer stays good over both builds; the
        // entries are looked up again after the second.
        QMenu *menu = m_controller->managementMenu();
        m_controller->buildManagementMenu();
        QAction *hour = entry(entry(menu, QStringLiteral("Pause Recording"))->menu(), QStringLiteral("1 Hour"));
        hour->trigger();
        QVERIFY(m_capture->service->isPaused());
        // Can be compared exactly, since the fake clock stands still between the click and the
        // check.
        QCOMPARE(m_capture->service->pausedUntil(), now().addSecs(3600));
        QCOMPARE(m_statusChanges, 1);

        // The resume entry takes the place of the pause submenu only when the menu is built while
        // paused, so the menu must be built again here.
        m_controller->buildManagementMenu();
        entry(menu, QStringLiteral("Resume Recording"))->trigger();
        QVERIFY(!m_capture->service->isPaused());
        QCOMPARE(m_statusChanges, 2);
    }

    void launchAtLogin()
    {
        m_controller->buildManagementMenu();
        entry(m_controller->managementMenu(), QStringLiteral("Launch at Login"))->trigger();
        QCOMPARE(m_login.current, LoginItem::Status::enabled);
        // The check mark is set when the menu is built, so the new state needs a new build to
        // show.
        m_controller->buildManagementMenu();
        QVERIFY(entry(m_controller->managementMenu(), QStringLiteral("Launch at Login"))->isChecked());

        // A failed change is shown, and the state stays as it was.
        m_login.failWith = QStringLiteral("autostart folder is read-only");
        // Called directly, as the failure is the same whichever way the toggle is reached. The
        // state was enabled, so this attempt tries to switch it off, and enabled is what must
        // remain.
        m_controller->toggleLaunchAtLogin();
        QCOMPARE(m_warnings, QStringList{QStringLiteral("Couldn’t change Launch at Login")});
        QCOMPARE(m_login.current, LoginItem::Status::enabled);
    }

    void clearHistoryKeepsPinnedAndCancelDoesNothing()
    {
        const qint64 pinned = add(QStringLiteral("pinned"), true);
        add(QStringLiteral("ordinary"));

        // A refused confirmation ends the call without any store work, so the two checks after it
        // need no wait.
        m_confirm = false;
        m_controller->clearHistory();
        QCOMPARE(repository().count(), 2);
        QCOMPARE(m_statusChanges, 0);

        m_confirm = true;
        // The clear runs in the store and is reported later; the spy must be listening before the
        // call is made.
        QSignalSpy cleared(m_controller.get(), &StatusMenuController::historyCleared);
        m_controller->clearHistory();
        QVERIFY(cleared.wait(60000));
        // Two clips were stored and the pinned one survives, which leaves one.
        QCOMPARE(repository().count(), 1);
        QVERIFY(repository().record(pinned));
        // One status change for the confirmed clear and none for the cancelled one before it.
        QCOMPARE(m_statusChanges, 1);
        QVERIFY(m_warnings.isEmpty());
    }

    // Drives the real message box. clearHistory() does not return until the box is answered, so
    // the answer has to come from a timer that fires inside the box's own event loop.
    void clearHistoryAlertNamesTheQuestionAndItsConsequence()
    {
        add(QStringLiteral("ordinary"));
        // The program's own alert, not the test's answer.
        makeControllerWithOwnAlerts();
        QString title;
        QString message;
        QString informative;
        QHash<QString, QMessageBox::ButtonRole> buttons;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            // The timer may fire before the box is up, in which case there is no modal widget or
            // not a visible one, and the next tick tries again.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Stopped before the click, so that no further tick runs while the box is closing.
            answer.stop();
            title = box->windowTitle();
            message = box->text();
            informative = box->informativeText();
            QAbstractButton *cancel = nullptr;
            for (QAbstractButton *button : box->buttons()) {
                // Keyed by label, so the comparison below does not depend on the order in which
                // the desktop style arranges the buttons.
                buttons.insert(button->text(), box->buttonRole(button));
                // The cancelling button is found by its role, which keeps the box closable even if
                // the label is what is wrong.
                if (box->buttonRole(button) == QMessageBox::RejectRole)
                    cancel = button;
            }
            QVERIFY(cancel);
            cancel->click();
        });
        // Has to be running before clearHistory() blocks, or nothing would ever answer the box.
        answer.start(10);
        m_controller->clearHistory();
        QCOMPARE(message, QStringLiteral("Clear clipboard history?"));
        // The window's title names the alert in a few words; the question is its message.
        QCOMPARE(title, QStringLiteral("Clear History"));
        QCOMPARE(informative,
                 QStringLiteral("All items except pinned ones will be permanently deleted. This can’t be undone."));
        // The extra parentheses keep the commas inside the braces from being taken as further
        // macro arguments.
        QCOMPARE(buttons, (QHash<QString, QMessageBox::ButtonRole>{{QStringLiteral("Clear"), QMessageBox::DestructiveRole},
                                                                   {QStringLiteral("Cancel"), QMessageBox::RejectRole}}));
        // "Cancel" keeps everything.
        QCOMPARE(repository().count(), 1);
        QCOMPARE(m_statusChanges, 0);
    }

    // Presses Return without choosing a button, to prove that the default answer does not delete.
    void returnOnTheClearHistoryAlertKeepsEverything()
    {
        add(QStringLiteral("ordinary"));
        makeControllerWithOwnAlerts();
        QString focused;
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            answer.stop();
            // Return as typed: to the widget with the focus.
            QWidget *focus = box->focusWidget() ? box->focusWidget() : box;
            // Read as a property, so no cast to a button type is needed; a widget without a text
            // gives an empty string and fails the comparison below.
            focused = focus->property("text").toString();
            QTest::keyClick(focus, Qt::Key_Return);
        });
        answer.start(10);
        m_controller->clearHistory();
        // As on the History page: the safe answer is the default one.
        QCOMPARE(focused, QStringLiteral("Cancel"));
        QCOMPARE(repository().count(), 1);
        QCOMPARE(m_statusChanges, 0);
    }

    void failedClearIsShown()
    {
        add(QStringLiteral("AKIA secret that must go"));
        // The trigger makes any insert into clip_cleared fail, and the clear with it. The clip
        // must still be there afterwards, so a delete may not outlast the failed insert.
        m_capture->sql(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON clip_cleared BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        m_confirm = true;
        QSignalSpy cleared(m_controller.get(), &StatusMenuController::historyCleared);
        m_controller->clearHistory();
        // historyCleared is sent after a failed clear too, so it means the attempt is over and not
        // that the history is empty.
        QVERIFY(cleared.wait(60000));
        QCOMPARE(m_warnings, QStringList{QStringLiteral("Couldn’t clear the history")});
        QCOMPARE(repository().count(), 1);
    }

    // The expected lists give everything around the clips, with each clip reduced to "row", so
    // that these cases test sections, limits and fixed entries but not titles.
    void recentMenu_data()
    {
        QTest::addColumn<int>("pinned");
        QTest::addColumn<int>("ordinary");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QStringList>("frame"); // every entry but the rows, rows as "row"

        const QString status = QStringLiteral("Guarding · 0 blocked today (off)");
        const QString hint = RecentMenuBuilder::hintText() + QStringLiteral(" (off)");
        // The entries below the clips, shared by the three unlocked cases. The locked case spells
        // out its own, as it offers neither clearing nor the hint.
        const QStringList tail{QStringLiteral("---"), status, QStringLiteral("Open Panel |Meta+Shift+V"),
                               QStringLiteral("Clear History…"), hint};
        QTest::newRow("empty") << 0 << 0 << false << (QStringList{QStringLiteral("Nothing here yet (off)")} + tail);
        QStringList both{QStringLiteral("== Pinned")};
        // At most 5 pinned and 15 recent rows are listed: of the 7 pinned and 30 ordinary clips
        // stored, 2 and 15 are left out.
        for (int i = 0; i < 5; ++i)
            both.append(QStringLiteral("row"));
        both.append(QStringLiteral("== Recent"));
        for (int i = 0; i < 15; ++i)
            both.append(QStringLiteral("row"));
        QTest::newRow("seven pinned, thirty recent") << 7 << 30 << false << (both + tail);
        QStringList recentOnly{QStringLiteral("== Recent"), QStringLiteral("row"), QStringLiteral("row")};
        QTest::newRow("no pinned") << 0 << 2 << false << (recentOnly + tail);
        // Clips exist here but not one of them is listed, nor are the section headings that would
        // show there are any.
        QTest::newRow("locked") << 2 << 2 << true
                                << QStringList{QStringLiteral("Locked — open panel to unlock (off)"),
                                               QStringLiteral("---"), status, QStringLiteral("Open Panel |Meta+Shift+V")};
    }

    void recentMenu()
    {
        QFETCH(int, pinned);
        QFETCH(int, ordinary);
        QFETCH(bool, locked);
        QFETCH(QStringList, frame);

        // Clip 0 is the newest, and each following one is a minute older.
        for (int i = 0; i < ordinary; ++i)
            add(QStringLiteral("clip %1").arg(i), false, i);
        // Pinned clips are 100 minutes old and more, older than all ordinary ones, so they can
        // stand at the top only because they are pinned.
        for (int i = 0; i < pinned; ++i)
            add(QStringLiteral("pinned %1").arg(i), true, 100 + i);
        // Set before the menu is built, since the lock decides what that build may list.
        m_locked = locked;
        openRecent();

        QStringList seen;
        QStringList keys;
        for (const QAction *action : m_controller->recentMenu()->actions()) {
            if (action->data().isValid()) {
                seen.append(QStringLiteral("row"));
                keys.append(action->shortcut().toString(QKeySequence::PortableText));
            }
        }
        // The strings and the menu's actions run in step, one string for each action, so the loop
        // can pick out the clip rows by index and blank their titles.
        QStringList described = describe(m_controller->recentMenu());
        for (int i = 0, r = 0; i < described.size(); ++i)
            if (m_controller->recentMenu()->actions().at(i)->data().isValid())
                described[i] = QStringLiteral("row"), ++r;
        QCOMPARE(described, frame);
        // Ctrl-1 to Ctrl-9 go to the first nine rows of both sections, in order.
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(keys.at(i), i < 9 ? QStringLiteral("Ctrl+%1").arg(i + 1) : QString());
        // Among the pinned clips too, the newest comes first.
        if (pinned && !locked)
            QVERIFY(rows().first()->text().startsWith(QStringLiteral("pinned 0")));
    }

    // Uses one protected clip with 27 seconds to live and one with an empty text, the two whose
    // painted text differs most from what a screen reader should say.
    void rowsShowTitleCountdownAndTime()
    {
        const qint64 otp = add(QStringLiteral("123456"), false, 2, now().addSecs(27),
                               QStringLiteral("••••••••"));
        const qint64 text = add(QString(), false, 5);
        openRecent();

        QAction *secret = rowFor(otp);
        QVERIFY(secret);
        // The stored text is "123456" and the row must show the mask instead, in no part of its
        // painted text giving the code away.
        QVERIFY(!secret->text().contains(QStringLiteral("123456")));
        // The countdown stands between the title and the tab, so it belongs to the left part of
        // the row, and the time follows the tab.
        QVERIFY2(secret->text().contains(QStringLiteral("  · 0:27\t")), qPrintable(secret->text()));
        QCOMPARE(secret->toolTip(),
                 QStringLiteral("Sensitive item, %1, destroys in 27 seconds").arg(localizedRuleName(QStringLiteral("otp"))));
        // A screen reader hears the rows' labels, not the painted text with its tab and time.
        QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(m_controller->recentMenu());
        QStringList heard;
        QAccessibleInterface *secretRow = nullptr;
        // The menu's children include headings, separators and commands, so the loop keeps the
        // children whose action carries a clip id.
        for (int i = 0; i < menu->childCount(); ++i) {
            QAccessibleInterface *row = menu->child(i);
            if (auto *action = qobject_cast<QAction *>(row->object()); !action || !action->data().isValid())
                continue;
            heard << row->text(QAccessible::Name);
            if (row->object() == secret)
                secretRow = row;
        }
        QVERIFY(secretRow);
        QCOMPARE(secretRow->role(), QAccessible::MenuItem);
        QCOMPARE(secretRow->text(QAccessible::Name), secret->toolTip());
        QCOMPARE(heard.size(), 2);
        // Looks for a whole entry, not a part of one: the empty clip is announced as its kind
        // followed by nothing.
        QVERIFY2(heard.contains(QStringLiteral("Text, ")), qPrintable(heard.join(u'|')));
        // No spoken label may hold the tab or the ticking clock form; the protected row says its
        // remaining time in words.
        for (const QString &name : std::as_const(heard))
            QVERIFY2(!name.contains(u'\t') && !name.contains(QStringLiteral("0:27")), qPrintable(name));
        // Its Press chooses the row as a click does: the menu closes and the row runs.
        QSignalSpy chosen(m_controller->recentMenu(), &QMenu::triggered);
        secretRow->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Awaited, because the press may be carried out after doAction() has returned.
        QTRY_COMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().value<QAction *>(), secret);
        QVERIFY(!m_controller->recentMenu()->isVisible());

        // An empty title still makes a row that can be chosen.
        QAction *empty = rowFor(text);
        QVERIFY(empty);
        // A single space stands in for the missing title in front of the tab.
        QVERIFY(empty->text().startsWith(QStringLiteral(" \t")));
    }

    // Follows one row through all its forms: first by setting the mode directly, then by key
    // events, ending in the plain form it began with.
    void alternatesFollowTheModifiers()
    {
        const qint64 id = add(QStringLiteral("hello"));
        openRecent();
        RecentClipsMenu *menu = m_controller->recentMenu();
        QVERIFY(rowFor(id)->text().startsWith(QStringLiteral("hello\t")));

        menu->setMode(RecentClipsMenu::Mode::copyOnly);
        QVERIFY(rowFor(id)->text().startsWith(QStringLiteral("Copy Only: hello\t")));
        // The events go straight to the menu, so the test depends on neither a real keyboard nor
        // the window focus. Alt wins over the copy-only mode set just before.
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        QApplication::sendEvent(menu, &alt);
        QVERIFY2(rowFor(id)->text().startsWith(QStringLiteral("Paste as Plain Text: hello\t")), qPrintable(rowFor(id)->text()));
        QKeyEvent altUp(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
        QApplication::sendEvent(menu, &altUp);
        QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QApplication::sendEvent(menu, &shift);
        QVERIFY(rowFor(id)->text().startsWith(QStringLiteral("Copy Only: hello\t")));
        // The release still carries ShiftModifier, so the menu has to go by the key that was let
        // go; judged by the modifiers alone the row would stay in its copy-only form.
        QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
        QApplication::sendEvent(menu, &shiftUp);
        QVERIFY(rowFor(id)->text().startsWith(QStringLiteral("hello\t")));
    }

    // A text longer than the head the menu's list holds arrives whole all the same.
    void choosingRows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("pasteboardText");
        // "word " has 5 letters, so limit / 5 + 10 repeats run past the limit by about 50
        // characters. Were the limit 1000, that would be 210 repeats, 1050 characters. The last
        // word lies beyond the listed head, so a cut text cannot pass.
        const QString longText = QStringLiteral("word ").repeated(ClipRecord::listedTextLimit / 5 + 10)
                                 + QStringLiteral("zanzibar");
        // Three modes with two texts each give six cases; all of them must put the full text on
        // the pasteboard.
        for (const auto &[name, mode] : {std::pair("paste", RecentClipsMenu::Mode::paste),
                                         std::pair("plain text", RecentClipsMenu::Mode::plainText),
                                         std::pair("copy only", RecentClipsMenu::Mode::copyOnly)}) {
            QTest::addRow("%s", name) << int(mode) << QStringLiteral("hello");
            QTest::addRow("%s, longer than the listed head", name) << int(mode) << longText;
        }
    }

    void choosingRows()
    {
        QFETCH(int, mode);
        QFETCH(QString, pasteboardText);

        // Stored as 30 minutes old, so a last-used time equal to now can come only from the paste.
        const qint64 id = add(pasteboardText, false, 30);
        openRecent();
        m_controller->recentMenu()->setMode(RecentClipsMenu::Mode(mode));
        rowFor(id)->trigger();
        // The paste starts once the clip has come from the store.
        QTRY_COMPARE(m_fakes->pasteboard.writes.size(), 1);
        m_fakes->finishPastes();
        // Sizes are compared first so that a cut text fails with two numbers instead of two very
        // long strings.
        QCOMPARE(m_fakes->pasteboard.writes.first().string->size(), pasteboardText.size());
        QCOMPARE(m_fakes->pasteboard.writes.first().string, std::optional<QString>(pasteboardText));
        // Choosing a row also records its use. That is written after the paste, hence the wait;
        // the column counts whole seconds.
        QTRY_COMPARE(repository().record(id)->lastUsedAt, double(now().toSecsSinceEpoch()));
    }

    // A desktop session's log keeps no line per opening of the menu or per paste.
    void openingAndPastingLeaveNoLineInTheSessionLog()
    {
        const qint64 id = add(QStringLiteral("hello"));
        // Begins after the clip is stored and before the menu is built, so it covers just the
        // opening and the paste.
        SessionLog log;
        openRecent();
        QVERIFY(rowFor(id));
        rowFor(id)->trigger();
        QTRY_COMPARE(m_fakes->pasteboard.writes.size(), 1);
        m_fakes->finishPastes();
        // Waits for the last write a paste causes, so that a line logged late in the paste would
        // still be caught.
        QTRY_COMPARE(repository().record(id)->lastUsedAt, double(now().toSecsSinceEpoch()));
        // The platform's own complaints (offscreen windows) are not the program's lines.
        const QStringList ours = log.lines().filter(QRegularExpression(QStringLiteral("^app\\.quorvane\\.")));
        QVERIFY2(ours.isEmpty(), qPrintable(ours.join(u'\n')));
    }

    void expiredRowIsNeverWritten()
    {
        const qint64 id = add(QStringLiteral("932014"), false, 0, now().addSecs(10), QStringLiteral("••••••"));
        openRecent();
        QVERIFY(rowFor(id));
        // Exactly the clip's lifetime: at the very moment of expiry, and not just after it, the
        // clip already counts as expired.
        m_capture->clock.advance(std::chrono::seconds(10));
        rowFor(id)->trigger();
        // The row was listed while it was still valid, so the expiry has to be noticed when it is
        // chosen. Store and events are run out before concluding that nothing was written.
        settle();
        m_fakes->finishPastes();
        QCoreApplication::processEvents();
        QVERIFY(m_fakes->pasteboard.writes.isEmpty());
        // Nor does a new opening list it.
        m_controller->buildRecentMenu();
        QVERIFY(!rowFor(id));
    }

    void pinAndDeleteTheHighlightedRow()
    {
        const qint64 id = add(QStringLiteral("hello"));
        const qint64 other = add(QStringLiteral("other"));
        openRecent();
        RecentClipsMenu *menu = m_controller->recentMenu();

        // Nothing highlighted: no effect.
        QTest::keyClick(menu, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(!repository().record(id)->pinned);

        // The controller learns of the highlight from the hovered signal, while the menu itself
        // goes by its active action; both are set so that they agree.
        highlight(id);
        menu->setActiveAction(rowFor(id));
        // Ctrl+Shift+P is a different key: the pin shortcut must match its modifiers exactly.
        QTest::keyClick(menu, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        settle();
        QVERIFY(!repository().record(id)->pinned);
        QTest::keyClick(menu, Qt::Key_P, Qt::ControlModifier);
        // Polled, as the pin is changed by the store after the key event has returned.
        QTRY_VERIFY(repository().record(id)->pinned);
        QTest::keyClick(menu, Qt::Key_D, Qt::ControlModifier);
        QTRY_VERIFY(!repository().record(id));
        QVERIFY(repository().record(other));
        // Success is silent; notices are kept for failures.
        QVERIFY(m_notices.shown.isEmpty());
    }

    void failedDeleteAndPinAreShown()
    {
        const qint64 id = add(QStringLiteral("hello"));
        openRecent();
        highlight(id);
        // Deleting writes to clip_cleared, as clearing does, so refusing that insert is enough to
        // make the delete fail.
        m_capture->sql(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON clip_cleared BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // A pin is an update of the clip's row, which this second trigger refuses.
        m_capture->sql(QStringLiteral(
            "CREATE TRIGGER refusePin BEFORE UPDATE ON clip BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // Both are requested before either has answered; the notices must then come in the order
        // of the requests.
        m_controller->deleteHighlighted();
        m_controller->pinHighlighted();
        QTRY_COMPARE(m_notices.shown.size(), 2);
        QCOMPARE(m_notices.shown.at(0).first, QStringLiteral("Couldn’t delete the clip"));
        QCOMPARE(m_notices.shown.at(1).first, QStringLiteral("Couldn’t change the pin"));
        QVERIFY(repository().record(id));
    }

    void failedCopyOnlyIsShown()
    {
        const qint64 id = add(QStringLiteral("hello"));
        // The clip is still read from the store without trouble; it is the write to the pasteboard
        // that fails.
        m_fakes->pasteboard.refuses = true;
        openRecent();
        m_controller->recentMenu()->setMode(RecentClipsMenu::Mode::copyOnly);
        rowFor(id)->trigger();
        // Expected among the controller's notices, not the coordinator's, because a copy-only
        // choice ends at the pasteboard and has no paste to report on.
        QTRY_COMPARE(m_notices.shown.size(), 1);
        QCOMPARE(m_notices.shown.first().first, QStringLiteral("Couldn’t copy the clip"));
    }

    // "Today" is a calendar day in local time, so the zone is fixed before entries are placed
    // around it.
    void statusLineCountsTodaysBlocks()
    {
        qputenv("TZ", "UTC");
        GuardLogRepository log(*m_capture->database);
        const QString rule = QStringLiteral("otp");
        // Three blocks at 0, 1 and 2 minutes ago count as today's; the two from a day earlier must
        // not, so the line says 3 and not 5.
        for (int i = 0; i < 3; ++i)
            log.append({now().addSecs(-60 * i), rule, std::nullopt});
        for (int i = 0; i < 2; ++i)
            log.append({now().addDays(-1), rule, std::nullopt});
        // Each opening shows the last count at once and asks the store for today's; the
        // open menu's line follows when it comes.
        m_controller->buildRecentMenu();
        // Checked before any event runs, so this is still the count from before the entries were
        // added.
        QCOMPARE(m_controller->statusLine(now()), QStringLiteral("Guarding · 0 blocked today"));
        const QString counted = QStringLiteral("Guarding · 3 blocked today");
        QTRY_COMPARE(m_controller->statusLine(now()), counted);
        // The entry in the menu already built has changed as well, without another build.
        QVERIFY(entry(m_controller->recentMenu(), counted));
        m_capture->service->pause();
        QCOMPARE(m_controller->statusLine(now()), QStringLiteral("Paused"));
    }

    // Before the first walkthrough ends capture has not started: nothing is recorded,
    // and the menu does not claim it guards.
    void statusLineSaysPausedWhileCaptureHasNotStarted()
    {
        // Waiting for the count first shows that the line did say "Guarding", so the later
        // "Paused" comes from stopping the service.
        m_controller->buildRecentMenu();
        QTRY_COMPARE(m_controller->statusLine(now()), QStringLiteral("Guarding · 0 blocked today"));
        m_capture->service->stop();
        QCOMPARE(m_controller->statusLine(now()), QStringLiteral("Paused"));
    }

    // Stores seven pictures, 60 to 66 pixels wide, and follows their thumbnails from a possible
    // placeholder to the cached image, then to the sizes named in the log.
    void imageRowsAreDecodedAheadOfTheClick()
    {
        QList<qint64> ids;
        for (int i = 0; i < 7; ++i) {
            QImage image(60 + i, 40, QImage::Format_RGB32);
            image.fill(QColor(30 * i, 100, 200));
            NewClip clip;
            clip.kind = QStringLiteral("image");
            clip.imagePath = m_capture->database->imageStore().save(encodeImage(image, "PNG"));
            // The pixel size is stored with the clip, which lets a row reserve its final width
            // before the picture has been decoded.
            clip.tags = QStringLiteral("%1×40").arg(60 + i);
            // Clip i is i seconds old and is put in front, so ids.first() is the oldest, 66 pixels
            // wide.
            ids.prepend(*repository().insert(clip, now().addSecs(-i), false).id);
        }
        // The list arrives and its thumbnails are decoded on workers; an opening meanwhile
        // waits for none of them: a row still on its way shows a placeholder.
        openRecent();
        RecentClipsMenu *menu = m_controller->recentMenu();
        // The oldest clip is the seventh row.
        QAction *last = rowFor(ids.first());
        QVERIFY(last);
        QVERIFY(menu->row(last)->thumbnail);
        // May be the size of a placeholder. It is compared again once the image has landed, since
        // a row that changed size would shift an open menu.
        const QSize firstSize = menu->row(last)->thumbnail->size();
        // Placeholder or image, the row has the final size, from the stored dimensions.
        QVERIFY(menu->row(last)->thumbnail->deviceIndependentSize().width()
                > menu->row(last)->thumbnail->deviceIndependentSize().height());
        QTRY_COMPARE(m_controller->thumbnails().count(), 7);
        // Every open row shows its image once it has landed.
        auto showsItsImage = [&](QAction *row) {
            const std::optional<QImage> cached =
                m_controller->thumbnails().cachedImage(*repository().record(row->data().toLongLong())->imagePath);
            // Equal cache keys mean the row holds the cached image itself; comparing pixels would
            // not tell it from another decode of the same file.
            return cached && menu->row(row)->thumbnail->cacheKey() == cached->cacheKey();
        };
        for (QAction *row : menu->rowActions())
            QTRY_VERIFY(showsItsImage(row));
        QCOMPARE(menu->row(last)->thumbnail->size(), firstSize);
        // Image rows show the source's icon, the thumbnail and the pixel size.
        QVERIFY(!menu->row(last)->icon.isNull());
        // An image row has its pixel size as its title; the oldest clip is the one with width 66.
        QCOMPARE(menu->row(last)->fitted.at(0), QStringLiteral("66×40"));

        // The next opening finds them all cached; its log line, for debugging, names
        // each inline thumbnail's size, in row order.
        SessionLog log(SessionLog::Lines::debuggingToo);
        m_controller->buildRecentMenu();
        for (QAction *row : menu->rowActions())
            QVERIFY(showsItsImage(row));
        const double lineHeight = m_controller->thumbnails().lineHeight();
        QStringList thumbs;
        // Writes a number in its shortest form with at least one decimal, as the log line does: 24
        // becomes "24.0" and 23.5 stays "23.5".
        const auto number = [](double value) {
            const QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
            return text.contains(u'.') ? text : text + QStringLiteral(".0");
        };
        // Rows run from the newest to the oldest, so row i is the picture 60 + i pixels wide. At a
        // line height of 16 the first, 60 by 40, would be 24 wide.
        for (int i = 0; i < 7; ++i) {
            const QSizeF size = MenuRowLayout::thumbnailSize(60 + i, 40, lineHeight);
            thumbs.append(number(size.width()) + u'x' + number(size.height()));
        }
        QCOMPARE(log.lines().filter(QStringLiteral("recent menu opened")),
                 QStringList(QStringLiteral("app.quorvane.Quorvane.menu: recent menu opened: rows=7 lineHeight=%1 "
                                            "iconSlot=16.000000 inlineThumbs=[%2] maxThumbWidth=72.000000")
                                 .arg(lineHeight, 0, 'f', 6)
                                 .arg(thumbs.join(u','))));
    }

    void aClickListsWhatTheStoreLastDelivered()
    {
        const qint64 first = add(QStringLiteral("first"));
        openRecent();
        QVERIFY(rowFor(first));
        // A clip stored a moment ago is not read at the click: it is listed once the
        // store's observation has delivered it.
        const qint64 second = add(QStringLiteral("second"));
        // Built again before any event has run, so the store has had no chance to deliver the
        // second clip.
        m_controller->buildRecentMenu();
        QVERIFY(rowFor(first));
        QVERIFY(!rowFor(second));
        // The wait is on the number of prepared rows, because preparing them is what makes a clip
        // available to the next build.
        QTRY_VERIFY_WITH_TIMEOUT(m_controller->recentBuilder().preparedRows() == 2, 60000);
        m_controller->buildRecentMenu();
        QVERIFY(rowFor(second));
        // Both clips bear the same time, as the clock has not moved; the one stored later is
        // listed first.
        QCOMPARE(rows().first(), rowFor(second));
    }

    void countdownsTickWhileTheMenuIsOpen()
    {
        // The three clips cover a countdown that runs out, one that crosses a minute and one that
        // has none.
        const qint64 otp = add(QStringLiteral("123456"), false, 0, now().addMSecs(2500), QStringLiteral("••••••"));
        const qint64 later = add(QStringLiteral("654321"), false, 0, now().addSecs(61), QStringLiteral("••••••"));
        const qint64 plain = add(QStringLiteral("plain"));
        openRecent();
        RecentClipsMenu *menu = m_controller->recentMenu();
        // Looks the row up at every call, so it reports what the open menu shows at that moment.
        auto countdown = [&](qint64 id) { return menu->row(rowFor(id))->countdown; };
        QCOMPARE(countdown(otp), QStringLiteral("  · 0:03"));
        QCOMPARE(countdown(later), QStringLiteral("  · 1:01"));
        QVERIFY(countdown(plain).isEmpty());

        // Whole seconds shown are rounded up: 2.5 s left still reads 0:03 until 2.0 s.
        m_capture->clock.advance(std::chrono::milliseconds(499));
        QCOMPARE(countdown(otp), QStringLiteral("  · 0:03"));
        // Now 500 ms have passed and exactly 2.0 s are left, so the display changes here and not
        // at a full second of the clock. The other clip has 60.5 s, which still rounds up to 1:01.
        m_capture->clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(countdown(otp), QStringLiteral("  · 0:02"));
        QCOMPARE(countdown(later), QStringLiteral("  · 1:01"));
        // The painted text has to follow the countdown field, not just the field itself.
        QVERIFY2(rowFor(otp)->text().contains(QStringLiteral("  · 0:02\t")), qPrintable(rowFor(otp)->text()));

        // At its expiry the row is switched off and its highlight dropped.
        highlight(otp);
        QVERIFY(m_controller->highlightedID());
        // 2.5 s in all: the first clip has nothing left, the other 58.5 s, shown as 0:59.
        m_capture->clock.advance(std::chrono::seconds(2));
        QCOMPARE(countdown(otp), QStringLiteral("  · 0:00"));
        QVERIFY(!rowFor(otp)->isEnabled());
        QVERIFY(!m_controller->highlightedID());
        QCOMPARE(countdown(later), QStringLiteral("  · 0:59"));
        QVERIFY(rowFor(later)->isEnabled());

        // Closing the menu stops the ticking.
        emit menu->aboutToHide();
        // With 53.5 s left a ticking row would read 0:54; staying at 0:59 shows that the updates
        // have stopped.
        m_capture->clock.advance(std::chrono::seconds(5));
        QCOMPARE(countdown(later), QStringLiteral("  · 0:59"));
    }

    // Both texts are too long for the menu, so each form of each row has to be shortened and can
    // be measured against the room it has.
    void rowsFollowTheRowLayout()
    {
        const qint64 path = add(QStringLiteral("/home/ada/projects/quorvane/src/statusmenu/a/very/deep/folder/"
                                               "with/a/long/name/RecentClipsMenu.cpp"));
        const qint64 words = add(QStringLiteral("The quick brown fox jumps over the lazy dog and keeps on running "
                                                "far beyond the edge of the menu"));
        openRecent();
        RecentClipsMenu *menu = m_controller->recentMenu();
        const ClipMenuRow::Fonts &fonts = menu->rowFonts();
        for (qint64 id : {path, words}) {
            const ClipMenuRow *row = menu->row(rowFor(id));
            QVERIFY(!row->icon.isNull());
            for (int form = 0; form < ClipMenuRow::formCount; ++form) {
                // Form 0 is the plain row without a prefix. The others, such as "Copy Only: ",
                // spend part of the line on theirs, measured in the menu's font.
                const double prefix = form ? MenuTextFit::width(row->prefix(form), fonts.menu) : 0;
                // The ellipsis proves that the text was really cut; without it the width check
                // could pass on a text that simply fits.
                QVERIFY(row->fitted.at(form).contains(QChar(0x2026)));
                QVERIFY(MenuTextFit::width(row->fitted.at(form), row->textFont(fonts))
                        <= MenuRowLayout::textWidth(16, prefix, 0) - 2);
            }
        }
        // Paths lose their middle, other texts their end.
        QVERIFY(menu->row(rowFor(path))->fitted.at(0).endsWith(QStringLiteral("RecentClipsMenu.cpp")));
        QVERIFY(menu->row(rowFor(words))->fitted.at(0).startsWith(QStringLiteral("The quick")));
        QVERIFY(menu->row(rowFor(words))->fitted.at(0).endsWith(QChar(0x2026)));
        // The prefix of an alternate leaves less room for the text.
        QVERIFY(menu->row(rowFor(words))->fitted.at(1).size() < menu->row(rowFor(words))->fitted.at(0).size());
        // The menu is as wide as the tab stop, the widest time and the allowance.
        double time = 0;
        for (QAction *action : menu->rowActions())
            time = std::max(time, MenuTextFit::width(menu->row(action)->time, fonts.small));
        // Widths are fractions of a point but a widget's width is whole, so it is rounded up;
        // rounding down could clip the widest time.
        QCOMPARE(menu->minimumWidth(), int(std::ceil(MenuRowLayout::menuWidth(time))));
        // The later of two clips of the same age is the first row, so it gets Ctrl-1. This label
        // is painted for the user and therefore uses the desktop's own key names.
        QCOMPARE(menu->row(rowFor(words))->shortcut, QKeySequence(Qt::ControlModifier | Qt::Key_1).toString(QKeySequence::NativeText));
    }

    void typingJumpsToARowAndNeverChoosesOne()
    {
        // The ages put the rows in the order bravo, beta release, Tom &Jerry, which decides what a
        // search meets first.
        add(QStringLiteral("Tom &Jerry"), false, 3);
        const qint64 beta = add(QStringLiteral("beta release"), false, 2);
        const qint64 bravo = add(QStringLiteral("bravo"), false, 1);
        openRecent();
        RecentClipsMenu *menu = m_controller->recentMenu();
        // A clip's ampersand is no mnemonic: typing "j" chooses nothing.
        QTest::keyClick(menu, Qt::Key_J);
        QCoreApplication::processEvents();
        QVERIFY(m_fakes->pasteboard.writes.isEmpty());

        // Long enough for the search begun with "j" to lapse; otherwise the next letters would be
        // added to it.
        m_capture->clock.advance(std::chrono::seconds(2));
        QTest::keyClicks(menu, QStringLiteral("b"));
        // Both remaining rows begin with "b", and the upper one is taken.
        QCOMPARE(menu->activeAction(), rowFor(bravo));
        // Follows without a pause, so the search is now "be" and moves on to the row that still
        // matches.
        QTest::keyClicks(menu, QStringLiteral("e"));
        QCOMPARE(menu->activeAction(), rowFor(beta));
        // After a pause, typing starts a new search.
        m_capture->clock.advance(std::chrono::seconds(1));
        QTest::keyClicks(menu, QStringLiteral("br"));
        // Had the earlier letters been kept, the search would be "bebr" and match no row.
        QCOMPARE(menu->activeAction(), rowFor(bravo));
        QVERIFY(m_fakes->pasteboard.writes.isEmpty());
    }

    void expiredClipCannotBePinned()
    {
        const qint64 id = add(QStringLiteral("932014"), false, 0, now().addSecs(10), QStringLiteral("••••••"));
        openRecent();
        highlight(id);
        emit m_controller->recentMenu()->aboutToHide(); // no ticking: the pin must check itself
        // Highlighted once more in case closing dropped it: with no row highlighted the pin would
        // do nothing and the test would prove nothing.
        highlight(id);
        m_capture->clock.advance(std::chrono::seconds(10));
        m_controller->pinHighlighted();
        settle();
        // The expired clip is still in the database at this point, so its pin can be read. The
        // refusal is silent.
        QVERIFY(!repository().record(id)->pinned);
        QVERIFY(m_notices.shown.isEmpty());
    }

    void menusAreDrawnInTheProgramsAppearance_data()
    {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("dark") << Appearance::dark;
        QTest::newRow("light") << Appearance::light;
    }

    // Forces one appearance, draws the recent menu into an image and counts pixels in the colours
    // of both appearances.
    void menusAreDrawnInTheProgramsAppearance()
    {
        QFETCH(Appearance, appearance);
        const Appearance other = appearance == Appearance::dark ? Appearance::light : Appearance::dark;
        Theme::shared().setForcedAppearance(appearance);
        // The theme is shared by the whole run. The guard puts it back even when a failed check
        // returns early, so later tests are not left with a forced appearance.
        const auto restore = qScopeGuard([] { Theme::shared().setForcedAppearance(std::nullopt); });
        const qint64 secret = add(QStringLiteral("932014"), false, 0, now().addSecs(27), QStringLiteral("••••••••"));
        openRecent();
        m_controller->buildManagementMenu();

        // Every menu, submenus included, takes the appearance's colours, whatever the
        // desktop's palette.
        QMenu *pause = entry(m_controller->managementMenu(), QStringLiteral("Pause Recording"))->menu();
        for (QMenu *menu : {static_cast<QMenu *>(m_controller->recentMenu()),
                            static_cast<QMenu *>(m_controller->managementMenu()), pause}) {
            QCOMPARE(menu->palette().color(QPalette::Window), Theme::surfaceRaised.resolve(appearance));
            QCOMPARE(menu->palette().color(QPalette::WindowText), Theme::ink.resolve(appearance));
        }

        // The protected row: its shield, masked text and countdown all in this
        // appearance's amber, none in the other's.
        RecentClipsMenu *menu = m_controller->recentMenu();
        // Gives the menu its size and lays out its rows, so that the picture and the row geometry
        // below agree without showing the menu.
        menu->adjustSize();
        const QImage image = menu->grab().toImage();
        const QRect row = menu->actionGeometry(rowFor(secret));
        const QColor own = Theme::shieldSymbolProvider.resolve(appearance);
        const QColor wrong = Theme::shieldSymbolProvider.resolve(other);
        // Adds up the differences in red, green and blue and allows less than 24, which takes in
        // slightly blended pixels: 5 + 5 + 10 = 20 is near, 10 + 10 + 10 = 30 is not.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
        };
        // Splits the row between shield and text, so that each can be shown to have the colour
        // rather than one making up for the other.
        const int iconColumnEnd = row.left() + RecentClipsMenu::rowInset + int(MenuRowLayout::iconColumnWidth);
        int ownInIcon = 0;
        int ownInText = 0;
        int wrongAnywhere = 0;
        for (int y = row.top(); y <= row.bottom(); ++y) {
            for (int x = row.left(); x <= row.right(); ++x) {
                // Row geometry is in points and the image in device pixels; at a ratio of 2 this
                // samples every second pixel in both directions.
                const QColor pixel = image.pixelColor(x * image.devicePixelRatio(), y * image.devicePixelRatio());
                // The wrong colour is tested first, so a pixel near both counts against the menu.
                if (near(pixel, wrong))
                    ++wrongAnywhere;
                else if (near(pixel, own))
                    ++(x < iconColumnEnd ? ownInIcon : ownInText);
            }
        }
        QVERIFY(ownInIcon > 10);
        QVERIFY(ownInText > 10);
        QCOMPARE(wrongAnywhere, 0);
        // The row's inset, left of its icon, shows the menu's own background.
        QVERIFY(near(image.pixelColor(QPoint(row.left() + 2, row.top() + 1) * image.devicePixelRatio()),
                     Theme::surfaceRaised.resolve(appearance)));

        // The shield is the one every window draws, a pixel inside the icon's square.
        QImage shield(32, 32, QImage::Format_ARGB32_Premultiplied);
        // A new QImage starts with undefined pixels, which would spoil the exact comparison below.
        shield.fill(Qt::transparent);
        // 32 pixels at a ratio of 2 make a square of 16 points. The shield's 14 points leave one
        // point free on each side.
        shield.setDevicePixelRatio(2);
        QPainter painter(&shield);
        SymbolPainter::paint(painter, Symbol::shieldLefthalfFilled, QRectF(1, 1, 14, 14), own);
        painter.end();
        // Compares the images pixel by pixel, so size, inset, colour and format must all be the
        // same.
        QCOMPARE(menu->row(rowFor(secret))->icon, shield);
    }

    void trayGlyphSuitsThePanel()
    {
        // Returns how many pixels are fully opaque and the colour of the last one found. Blended
        // edge pixels are passed over, as their colour is not a clean sample of the ink.
        auto coverage = [](Appearance panel) {
            const QImage image = TrayIcon::statusIcon(panel).pixmap(QSize(18, 18)).toImage();
            QColor ink;
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).alpha() == 255)
                        ++opaque, ink = image.pixelColor(x, y);
            return std::pair(opaque, ink);
        };
        // The argument is the panel's appearance, so a dark panel gives the light ink. Equal
        // counts mean both icons have the same shape and differ in colour alone.
        const auto [darkCoverage, lightInk] = coverage(Appearance::dark);
        const auto [lightCoverage, darkInk] = coverage(Appearance::light);
        QCOMPARE(darkCoverage, lightCoverage);
        QVERIFY(darkCoverage > 40);
        QVERIFY(lightInk.lightnessF() > 0.9);
        QVERIFY(darkInk.lightnessF() < 0.2);
        // The lantern's window is cut out of the glyph.
        QVERIFY(!TrayIcon::statusGlyph().contains(QPointF(7.5, 7)));
        // 1.5 units above the window's point the glyph is solid, so the check before it has found
        // a hole and not the outside of the outline.
        QVERIFY(TrayIcon::statusGlyph().contains(QPointF(7.5, 5.5)));
    }

    void noticeGoesToTheDesktop()
    {
        // The part in front of " · " becomes the notice's title, so the hint about automatic
        // pasting must not be in it.
        m_controller->showNotice(QStringLiteral("Copied. Press Ctrl+V to paste · Turn on XTest to paste automatically"));
        QCOMPARE(m_notices.shown.size(), 1);
        QCOMPARE(m_notices.shown.first().first, QStringLiteral("Copied. Press Ctrl+V to paste"));
    }
};

// Starts the tests with a QApplication, which the menus and message boxes here need because they
// are widgets.
QTEST_MAIN(tst_StatusMenuController)
#include "tst_StatusMenuController.moc"
