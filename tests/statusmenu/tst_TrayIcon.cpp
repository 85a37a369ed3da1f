#include "statusmenu/StatusMenuController.h"
#include "statusmenu/RecentMenuBuilder.h"
#include "statusmenu/TrayIcon.h"
#include "store/ClipStore.h"

#include "storage/ClipRepository.h"
#include "records/NewClip.h"
#include "design/Theme.h"
#include "statusmenu/TrayGlyphInk.h"

#include "EventWaits.h"
#include "StatusMenuFixture.h"
#include "WindowManagerProcess.h"

#include <QGuiApplication>
#include "display/ClipItem.h"
#include "statusmenu/HoverCard.h"
#include "statusmenu/HoverPreviewController.h"
#include "statusmenu/RecentClipsMenu.h"

#include <QMouseEvent>
#include <QDeadlineTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

// A window under the hover card, recording the presses that reach it.
class Beneath : public QWidget
{
public:
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent *event) override { presses.append(event->globalPosition().toPoint()); }
};

// The tray icon on a real X server with a window manager: the program runs without a
// tray, the icon shows up once an XEmbed tray (trayer) starts, a click on it opens the
// recent clips, whose row pastes through the paste service (on the fake platform seams;
// the X11 paste itself is tested in tests/linux), and the menus keep the keys they show
// while they hold the keyboard. The hover card lets the pointer through, and between
// cards its window stays mapped with nothing of it on the screen.
class tst_TrayIcon : public QObject
{
    Q_OBJECT

    std::unique_ptr<StatusMenuFixture> m_menu;
    QProcess m_tray;
    WindowManagerProcess m_windowManager;

    // Waits until the clips stored so far are ready for the menu: it lists what the
    // store's observation last delivered.
    void waitForTheList()
    {
        const qint64 stored = std::min<qint64>(RecentMenuBuilder::recentRows,
                                                ClipRepository(*m_menu->capture.database).count());
        QTRY_COMPARE_WITH_TIMEOUT(m_menu->controller.recentBuilder().preparedRows(), stored, 60000);
    }

    static QImage screen(const QRect &area)
    {
        return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    }

    // The X server's map state of `window`, as xwininfo tells it ("IsViewable", "IsUnMapped").
    static QString mapState(WId window)
    {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
        if (!xwininfo.waitForFinished(60000))
            return {};
        for (const QByteArray &line : xwininfo.readAllStandardOutput().split('\n'))
            if (line.trimmed().startsWith("Map State:"))
                return QString::fromLatin1(line.trimmed().mid(10).trimmed());
        return {};
    }

    static bool xdotool(const QStringList &arguments)
    {
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    }

    static bool click(QPoint global)
    {
        return QProcess::execute(QStringLiteral("xdotool"),
                                 {QStringLiteral("mousemove"), QString::number(global.x()),
                                  QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")})
               == 0;
    }

    // Where the tray placed the icon, once it shows there: Qt cannot tell for an embedded
    // icon, so ask the X server for this program's only visible window.
    static std::optional<QPoint> trayCentre()
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                       QStringLiteral("^%1$").arg(QCoreApplication::applicationName()),
                       QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")});
        if (!xdotool.waitForFinished(60000) || xdotool.exitCode() != 0)
            return std::nullopt;
        QHash<QString, int> values;
        for (const QByteArray &line : xdotool.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> pair = line.split('=');
            if (pair.size() == 2)
                values.insert(QString::fromLatin1(pair.at(0)), pair.at(1).toInt());
        }
        if (values.value(QStringLiteral("WIDTH")) < 8)
            return std::nullopt;
        return QPoint(values.value(QStringLiteral("X")) + values.value(QStringLiteral("WIDTH")) / 2,
                      values.value(QStringLiteral("Y")) + values.value(QStringLiteral("HEIGHT")) / 2);
    }

    // Restarts the tray in `tint`; the icon moves into the new tray by itself.
    void startTray(const QString &tint = {})
    {
        if (m_tray.state() != QProcess::NotRunning) {
            m_tray.terminate();
            QVERIFY(m_tray.waitForFinished(60000));
            QTRY_VERIFY_WITH_TIMEOUT(!QSystemTrayIcon::isSystemTrayAvailable(), 60000);
        }
        QStringList arguments{QStringLiteral("--edge"),      QStringLiteral("top"),
                              QStringLiteral("--align"),     QStringLiteral("right"),
                              QStringLiteral("--widthtype"), QStringLiteral("request"),
                              QStringLiteral("--height"),    QStringLiteral("24"),
                              QStringLiteral("--SetDockType"), QStringLiteral("false")};
        if (!tint.isEmpty())
            arguments << QStringLiteral("--tint") << tint << QStringLiteral("--transparent") << QStringLiteral("true")
                      << QStringLiteral("--alpha") << QStringLiteral("0");
        m_tray.start(QStringLiteral("trayer"), arguments);
        QVERIFY2(m_tray.waitForStarted(60000), "trayer is needed for this test (scripts/install-deps.sh)");
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 60000);
    }

    // The icon's place on screen as the user sees it, and the glyph's contrast there: the
    // tray's colour at the corners against the pixel that stands out most from it.
    struct Measured
    {
        QColor tray;
        double contrast = 0;
    };
    static std::optional<Measured> measureIcon()
    {
        const std::optional<QPoint> centre = trayCentre();
        if (!centre)
            return std::nullopt;
        const QImage shot =
            QGuiApplication::primaryScreen()->grabWindow(0, centre->x() - 11, centre->y() - 11, 22, 22).toImage();
        const std::optional<QColor> tray = TrayGlyphInk::backgroundIn(shot);
        if (!tray)
            return std::nullopt;
        Measured measured{*tray, 1};
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                measured.contrast = std::max(measured.contrast, TrayGlyphInk::contrast(shot.pixelColor(x, y), *tray));
        return measured;
    }

    // Opens one of the menus with a click on the icon: the left button the recent
    // clips, the right one the management menu.
    QMenu *openMenu(bool management)
    {
        QMenu *menu = management ? static_cast<QMenu *>(m_menu->controller.managementMenu()) : m_menu->controller.recentMenu();
        const std::optional<QPoint> icon = trayCentre();
        if (!icon)
            return nullptr;
        // A tray that has just embedded the icon may not pass on the first click yet.
        for (QDeadlineTimer clicking(60000); !menu->isVisible() && !clicking.hasExpired();) {
            xdotool({QStringLiteral("mousemove"), QString::number(icon->x()), QString::number(icon->y()),
                     QStringLiteral("click"), management ? QStringLiteral("3") : QStringLiteral("1")});
            QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000);
        }
        return menu->isVisible() ? menu : nullptr;
    }

private slots:
    void initTestCase()
    {
        m_menu = std::make_unique<StatusMenuFixture>();
        QVERIFY2(m_windowManager.ensureRunning(), "openbox is needed for this test (scripts/install-deps.sh)");
    }

    void cleanupTestCase()
    {
        m_menu.reset();
        if (m_tray.state() != QProcess::NotRunning) {
            m_tray.terminate();
            m_tray.waitForFinished(5000);
        }
    }

    void runsWithoutATray()
    {
        QVERIFY2(!QSystemTrayIcon::isSystemTrayAvailable(), "a tray already runs on the test display");
        m_menu->controller.installTrayIcon();
        QVERIFY(!m_menu->controller.trayIcon());
        // Notices and menus work all the same.
        m_menu->controller.showNotice(QStringLiteral("Copied"));
        QCOMPARE(m_menu->notices.shown.size(), 1);
        m_menu->controller.buildRecentMenu();
        QVERIFY(!m_menu->controller.recentMenu()->actions().isEmpty());
        // It keeps looking.
        m_menu->capture.clock.advance(TrayIcon::retryInterval);
        QVERIFY(!m_menu->controller.trayIcon());
    }

    void iconAppearsOnceATrayStarts()
    {
        startTray();
        QVERIFY(!m_menu->controller.trayIcon());
        m_menu->capture.clock.advance(TrayIcon::retryInterval);
        QVERIFY(m_menu->controller.trayIcon());
        QVERIFY(m_menu->controller.trayIcon()->isVisible());
        // Embedded and shown in the tray, at the top right of the screen.
        QTRY_VERIFY_WITH_TIMEOUT(trayCentre(), 60000);
        QVERIFY(trayCentre()->x() > 1000);
        QVERIFY(trayCentre()->y() < 30);
        QCOMPARE(m_menu->controller.trayIcon()->toolTip(), QStringLiteral("Quorvane"));

        // A notice is the tooltip for 4 s; a newer one restarts the 4 s.
        const QString notice = QStringLiteral("Copied. Press Ctrl+V to paste · Turn on XTest to paste automatically");
        m_menu->controller.showNotice(notice);
        QCOMPARE(m_menu->controller.trayIcon()->toolTip(), notice);
        m_menu->capture.clock.advance(std::chrono::seconds(2));
        m_menu->controller.showNotice(QStringLiteral("Copied"));
        m_menu->capture.clock.advance(std::chrono::seconds(3));
        QCOMPARE(m_menu->controller.trayIcon()->toolTip(), QStringLiteral("Copied"));
        m_menu->capture.clock.advance(std::chrono::seconds(1));
        QCOMPARE(m_menu->controller.trayIcon()->toolTip(), QStringLiteral("Quorvane"));
    }

    void clickOpensTheRecentClipsAndARowPastes()
    {
        QVERIFY(m_menu->controller.trayIcon());
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = QStringLiteral("from the tray");
        const qint64 id = *ClipRepository(*m_menu->capture.database).insert(clip, m_menu->capture.now(), false).id;
        waitForTheList();

        const std::optional<QPoint> icon = trayCentre();
        QVERIFY(icon);
        // The window in front before the click is where the clip goes.
        m_menu->fakes.windows.frontmost = PasteTarget{0x4200, QStringLiteral("org.example.Editor")};
        m_menu->fakes.windows.existing.insert(0x4200);
        RecentClipsMenu *menu = m_menu->controller.recentMenu();
        // A tray that has just embedded the icon may not pass on the first click yet.
        for (QDeadlineTimer clicking(60000); !menu->isVisible() && !clicking.hasExpired();) {
            QVERIFY(click(*icon));
            QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000);
        }
        QVERIFY(menu->isVisible());
        QAction *row = nullptr;
        for (QAction *action : menu->rowActions())
            if (action->data().toLongLong() == id)
                row = action;
        QVERIFY(row);
        QVERIFY(click(menu->mapToGlobal(menu->actionGeometry(row).center())));
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 60000);
        // The paste's own waits run on the fake platform's clock.
        QTRY_VERIFY((m_menu->fakes.finishPastes(), !m_menu->fakes.keystrokes.posts.isEmpty()));
        QCOMPARE(m_menu->fakes.pasteboard.writes.size(), 1);
        QCOMPARE(m_menu->fakes.pasteboard.writes.first().string, std::optional<QString>(QStringLiteral("from the tray")));
        // Pasted into the window that was in front: activated, then the keystroke.
        QCOMPARE(m_menu->fakes.windows.activations, QList<quint64>{0x4200});
        QCOMPARE(m_menu->fakes.keystrokes.posts.size(), 1);
    }

    // The glyph stands out from trays of either colour, whatever the desktop's own
    // appearance: it is drawn for the tray it sits in.
    void glyphStandsOutAgainstTheTray_data()
    {
        QTest::addColumn<QString>("tint");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<Appearance>("desktop");
        // Each tray in the colour the desktop's appearance does not suggest.
        QTest::newRow("dark tray, light desktop") << QStringLiteral("0x1f1f1f") << true << Appearance::light;
        QTest::newRow("light tray, dark desktop") << QStringLiteral("0xdcdad5") << false << Appearance::dark;
    }

    void glyphStandsOutAgainstTheTray()
    {
        QFETCH(QString, tint);
        QFETCH(bool, dark);
        QFETCH(Appearance, desktop);
        QVERIFY(m_menu->controller.trayIcon());
        Theme::shared().setForcedAppearance(desktop);
        startTray(tint);
        const auto trayName = [] {
            const std::optional<Measured> measured = measureIcon();
            return measured ? measured->tray.name() : QString();
        };
        const auto contrast = [this] {
            // The icon reads the tray again on the program's clock while the tray settles.
            m_menu->capture.clock.advance(TrayIcon::settleInterval);
            const std::optional<Measured> measured = measureIcon();
            return measured ? measured->contrast : 0.0;
        };
        // The tray has the colour asked for, give or take the tray's blending (this tray,
        // not the previous one).
        const QColor asked(QStringLiteral("#") + tint.mid(2));
        const auto isAsked = [&asked](const QColor &seen) {
            return std::abs(seen.red() - asked.red()) <= 3 && std::abs(seen.green() - asked.green()) <= 3
                   && std::abs(seen.blue() - asked.blue()) <= 3;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(isAsked(QColor(trayName())), qPrintable(trayName()), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(contrast() >= 3.0,
                                  qPrintable(QStringLiteral("glyph contrast %1:1 on %2")
                                                 .arg(contrast(), 0, 'f', 2).arg(trayName())), 60000);
        QCOMPARE(QColor(trayName()).lightnessF() < 0.5, dark);
    }

    void altRetitlesTheOpenMenuAndItsRowPastesPlainText_data()
    {
        QTest::addColumn<QStringList>("held");
        QTest::newRow("Alt") << QStringList{QStringLiteral("alt")};
        QTest::newRow("Ctrl, then Alt") << QStringList{QStringLiteral("ctrl"), QStringLiteral("alt")};
    }

    void altRetitlesTheOpenMenuAndItsRowPastesPlainText()
    {
        QFETCH(QStringList, held);
        NewClip clip;
        clip.kind = QStringLiteral("html");
        clip.text = QStringLiteral("rich words %1").arg(held.join(u'+'));
        clip.richBlob = QByteArray("<p><b>rich</b> words</p>");
        const qint64 id = *ClipRepository(*m_menu->capture.database).insert(clip, m_menu->capture.now(), false).id;
        waitForTheList();
        m_menu->fakes.pasteboard.writes.clear();

        QMenu *opened = openMenu(false);
        QVERIFY(opened);
        RecentClipsMenu *menu = m_menu->controller.recentMenu();
        QAction *row = nullptr;
        for (QAction *action : menu->rowActions())
            if (action->data().toLongLong() == id)
                row = action;
        QVERIFY(row);
        QCOMPARE(menu->mode(), RecentClipsMenu::Mode::paste);
        const QPoint onRow = menu->mapToGlobal(menu->actionGeometry(row).center());
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(onRow.x()), QString::number(onRow.y())}));
        QTRY_COMPARE_WITH_TIMEOUT(menu->activeAction(), row, 60000);

        // Pressing the keys while the menu is open retitles every row, and the menu stays.
        for (const QString &key : std::as_const(held))
            QVERIFY(xdotool({QStringLiteral("keydown"), key}));
        QTRY_COMPARE_WITH_TIMEOUT(menu->mode(), RecentClipsMenu::Mode::plainText, 60000);
        QVERIFY(menu->isVisible());
        QVERIFY2(row->text().startsWith(QStringLiteral("Paste as Plain Text: rich words")), qPrintable(row->text()));

        // Chosen with the keys held, the row pastes the text without its formatting.
        QVERIFY(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
        for (const QString &key : std::as_const(held))
            QVERIFY(xdotool({QStringLiteral("keyup"), key}));
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 60000);
        QTRY_VERIFY((m_menu->fakes.finishPastes(), !m_menu->fakes.pasteboard.writes.isEmpty()));
        QCOMPARE(m_menu->fakes.pasteboard.writes.last().string, clip.text);
        QVERIFY(m_menu->fakes.pasteboard.writes.last().data.isEmpty());
    }

    void keysTheMenusShowWorkWhileTheyAreOpen_data()
    {
        QTest::addColumn<bool>("management");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("row");
        QTest::newRow("Settings…") << true << QStringLiteral("ctrl+comma") << QStringLiteral("Settings…");
        QTest::newRow("Show Panel") << true << QStringLiteral("super+shift+v") << QStringLiteral("Show Panel");
        QTest::newRow("Open Panel") << false << QStringLiteral("super+shift+v") << QStringLiteral("Open Panel");
    }

    void keysTheMenusShowWorkWhileTheyAreOpen()
    {
        QFETCH(bool, management);
        QFETCH(QString, keys);
        QFETCH(QString, row);
        QMenu *menu = openMenu(management);
        QVERIFY(menu);
        // The row shows the key it answers to.
        QAction *shown = nullptr;
        for (QAction *action : menu->actions())
            if (action->text().startsWith(row))
                shown = action;
        QVERIFY(shown);
        const QString shownKeys = shown->text().contains(u'\t') ? shown->text().section(u'\t', 1)
                                                                : shown->shortcut().toString(QKeySequence::NativeText);
        QCOMPARE(shownKeys, row == QStringLiteral("Settings…") ? QStringLiteral("Ctrl+,") : QStringLiteral("Super+Shift+V"));

        const int panels = m_menu->panelShown;
        const int settings = m_menu->settingsShown;
        QVERIFY(xdotool({QStringLiteral("key"), keys}));
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 60000);
        QTRY_COMPARE(m_menu->panelShown + m_menu->settingsShown, panels + settings + 1);
        QCOMPARE(m_menu->settingsShown - settings, row == QStringLiteral("Settings…") ? 1 : 0);
    }

    // The card goes once the pointer leaves the clip rows for an item that cannot be
    // chosen: nothing is highlighted then, so nothing is previewed.
    void theCardGoesWhenThePointerLeavesTheClipRows_data()
    {
        QTest::addColumn<QString>("onto");
        QTest::newRow("status line") << QStringLiteral("status");
        QTest::newRow("hint line") << QStringLiteral("hint");
        QTest::newRow("section header") << QStringLiteral("header");
        QTest::newRow("expired row") << QStringLiteral("expired");
    }

    void theCardGoesWhenThePointerLeavesTheClipRows()
    {
        QFETCH(QString, onto);
        ClipRepository clips(*m_menu->capture.database);
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = QStringLiteral("a secret that destroys itself while the menu is open");
        clip.expiresAt = m_menu->capture.now().addSecs(30);
        const qint64 expiring = *clips.insert(clip, m_menu->capture.now(), false).id;
        RecentClipsMenu *menu = m_menu->controller.recentMenu();
        // The next tests count on every stored clip being listed, and on a closed menu.
        const auto cleanUp = qScopeGuard([&] {
            menu->hide();
            clips.deleteClip(expiring);
        });
        clip.text = QStringLiteral("a clip to rest on until its card shows");
        clip.expiresAt.reset();
        const qint64 restedOn = *clips.insert(clip, m_menu->capture.now(), false).id;
        waitForTheList();

        QVERIFY(openMenu(false));
        const auto actionWhere = [menu](const std::function<bool(const QAction *)> &matches) -> QAction * {
            for (QAction *action : menu->actions())
                if (matches(action))
                    return action;
            return nullptr;
        };
        QAction *row = actionWhere([restedOn](const QAction *action) { return action->data().toLongLong() == restedOn; });
        QAction *secret = actionWhere([expiring](const QAction *action) { return action->data().toLongLong() == expiring; });
        QVERIFY(row && secret);
        m_menu->capture.clock.advance(std::chrono::seconds(30));
        QTRY_VERIFY_WITH_TIMEOUT(!secret->isEnabled(), 60000);

        const QString status = m_menu->controller.statusLine(m_menu->capture.now());
        const QHash<QString, QAction *> targets{
            {QStringLiteral("status"), actionWhere([&status](const QAction *action) { return action->text() == status; })},
            {QStringLiteral("hint"),
             actionWhere([](const QAction *action) { return action->text() == RecentMenuBuilder::hintText(); })},
            {QStringLiteral("header"), actionWhere([](const QAction *action) {
                 return action->isSeparator() && action->text() == QStringLiteral("Recent");
             })},
            {QStringLiteral("expired"), secret}};
        QAction *target = targets.value(onto);
        QVERIFY(target);

        const auto moveOnto = [menu](QAction *action) {
            const QPoint point = menu->mapToGlobal(menu->actionGeometry(action).center());
            return xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
        };
        QVERIFY(moveOnto(row));
        QTRY_COMPARE_WITH_TIMEOUT(menu->activeAction(), row, 60000);
        QSignalSpy shown(&m_menu->controller.preview(), &HoverPreviewController::cardShown);
        m_menu->capture.clock.advance(HoverPreviewController::delay);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 60000);
        HoverCard *card = m_menu->controller.preview().card();
        QVERIFY(card && card->isPresented());

        QVERIFY(moveOnto(target));
        QTRY_VERIFY_WITH_TIMEOUT(!menu->activeAction(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!card->isPresented(), 60000);
        // Nor does it come back once the pause has passed.
        m_menu->capture.clock.advance(HoverPreviewController::delay);
        QCoreApplication::processEvents();
        QVERIFY(!card->isPresented());
        QVERIFY(menu->isVisible());
    }

    void hoverCardLetsThePointerThrough()
    {
        Beneath beneath;
        beneath.setWindowTitle(QStringLiteral("beneath the card"));
        beneath.resize(500, 400);
        beneath.show();
        QVERIFY(QTest::qWaitForWindowExposed(&beneath, 60000));

        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = QStringLiteral("a clip whose card covers the window beneath it");
        const ClipRecord record = ClipRepository(*m_menu->capture.database).insert(clip, m_menu->capture.now(), false);
        HoverCard card;
        card.setContent(HoverCardContent::make(*ClipItem::make(record, std::nullopt, false, m_menu->capture.now()),
                                               std::nullopt, m_menu->capture.now()));
        const QRect area(beneath.mapToGlobal(QPoint(0, 0)), beneath.size());
        card.move(area.center() - QPoint(card.width() / 2, card.height() / 2));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card, 60000));
        const QPoint target = card.geometry().center();
        QVERIFY(area.contains(target));

        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE_WITH_TIMEOUT(beneath.presses.size(), 1, 60000);
        QCOMPARE(beneath.presses.first(), target);
        QVERIFY(card.isVisible());

        // Hidden and shown again with another clip, as the next hover does: still let through.
        card.hide();
        clip.text = QStringLiteral("another clip, longer, whose card is wider than the first one's was");
        const ClipRecord other = ClipRepository(*m_menu->capture.database).insert(clip, m_menu->capture.now(), false);
        card.setContent(HoverCardContent::make(*ClipItem::make(other, std::nullopt, false, m_menu->capture.now()),
                                               std::nullopt, m_menu->capture.now()));
        card.move(area.center() - QPoint(card.width() / 2, card.height() / 2));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card, 60000));
        const QPoint again = card.geometry().center() + QPoint(3, 0);
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(again.x()), QString::number(again.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE_WITH_TIMEOUT(beneath.presses.size(), 2, 60000);
        QCOMPARE(beneath.presses.last(), again);
        QVERIFY(card.isVisible());
    }

    void aStowedCardShowsNothingLetsThePointerThroughAndKeepsItsWindow()
    {
        Beneath beneath;
        beneath.setWindowTitle(QStringLiteral("beneath the stowed card"));
        beneath.resize(500, 400);
        beneath.show();
        QVERIFY(QTest::qWaitForWindowExposed(&beneath, 60000));
        const QRect area(beneath.mapToGlobal(QPoint(0, 0)), beneath.size());
        const auto cardFor = [&](const QString &text) {
            NewClip clip;
            clip.kind = QStringLiteral("text");
            clip.text = text;
            const ClipRecord record = ClipRepository(*m_menu->capture.database).insert(clip, m_menu->capture.now(), false);
            return HoverCardContent::make(*ClipItem::make(record, std::nullopt, false, m_menu->capture.now()),
                                          std::nullopt, m_menu->capture.now());
        };

        HoverCard card;
        card.setContent(cardFor(QStringLiteral("the first card, over the window beneath")));
        const QRect first(area.center() - QPoint(card.sizeHint().width() / 2, card.sizeHint().height() / 2),
                          card.sizeHint());
        QVERIFY(area.contains(first));
        const QImage bare = screen(first);
        card.present(first.topLeft());
        QVERIFY(QTest::qWaitForWindowExposed(&card, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(screen(first) != bare, 60000);
        QVERIFY(card.isPresented());
        const WId window = card.winId();

        // Stowed: still mapped, yet the screen shows what lies beneath, the pointer reaches
        // it, and the card never took the focus.
        card.stow();
        QVERIFY(!card.isPresented());
        QCOMPARE(mapState(window), QStringLiteral("IsViewable"));
        QTRY_VERIFY_WITH_TIMEOUT(screen(first) == bare, 60000);
        const QPoint target = first.center();
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_COMPARE_WITH_TIMEOUT(beneath.presses.size(), 1, 60000);
        QCOMPARE(beneath.presses.first(), target);
        QVERIFY(QGuiApplication::focusWindow() != card.windowHandle());

        // The next card, of another size elsewhere, shows in the same window, and only itself.
        card.setContent(cardFor(QStringLiteral("a second card, longer than the first, placed higher up and "
                                               "further left, so that it covers other pixels")));
        const QRect second(area.topLeft() + QPoint(20, 20), card.sizeHint());
        QVERIFY(area.contains(second) && second.size() != first.size());
        const QImage bareSecond = screen(second);
        card.present(second.topLeft());
        QTRY_VERIFY_WITH_TIMEOUT(screen(second) != bareSecond && card.geometry() == second, 60000);
        QCOMPARE(card.winId(), window);
        QVERIFY(QGuiApplication::focusWindow() != card.windowHandle());
        // Where the first card was and the second is not, the window beneath shows again.
        const QRect below = first.intersected(QRect(QPoint(first.left(), second.bottom() + 1), first.bottomRight()));
        if (!below.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(screen(below) == bare.copy(below.translated(-first.topLeft())), 60000);

        // Hidden for good, as when the menu closes: unmapped.
        card.hide();
        QTRY_COMPARE_WITH_TIMEOUT(mapState(window), QStringLiteral("IsUnMapped"), 60000);
    }
};

QTEST_MAIN(tst_TrayIcon)
#include "tst_TrayIcon.moc"
