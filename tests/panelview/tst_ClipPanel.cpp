// The panel window and its controller: where it opens, that it keeps the user's size,
// fades in, hides when another window takes the focus (but not for an authentication
// prompt), and comes back for the model's refocus.
#include "panel/PanelPlacement.h"

#include "EventWaits.h"
#include "PanelFixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

class tst_ClipPanel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PanelFixture> f;

    // Where the controller should put a card of size `current`. It asks PanelPlacement with the
    // same screenCenter choice that the fixture gives its controller, so the tests hold on a
    // screen of any size.
    QRect expectedCard(QSize current)
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        return PanelPlacement::place({{screen->geometry(), screen->availableGeometry()}}, QPoint(1, 1), current,
                                     PanelPositionChoice::screenCenter)
            .frame;
    }

private slots:
    // Every test gets its own store, lock and panel with exactly one clip, which is why the tests
    // wait with show(1).
    void init()
    {
        f = std::make_unique<PanelFixture>();
        f->addText(QStringLiteral("one"));
    }
    void cleanup() { f.reset(); }

    void opensCentredWithinTheScreenAndFadesIn()
    {
        QVERIFY(!f->panel().isVisible());
        QVERIFY(f->show(1));
        QCOMPARE(f->panel().cardGeometry(), expectedCard(PanelPlacement::defaultSize));
        // The card is never larger than 80 % of the working area.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(f->panel().cardGeometry().width() <= area.width() * 0.8);
        QCOMPARE(f->panel().cardMaximumSize(), QSize(int(area.width() * 0.8), int(area.height() * 0.8)));
        QVERIFY(f->panel().windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(f->panel().windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(f->panel().windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        // The opacity is polled because show() returns once the panel is active and filled, which
        // may be before the fade has ended.
        QTRY_COMPARE(f->panel().windowOpacity(), 1.0);
        QVERIFY(!f->panel().isFading());
    }

    void keepsTheUsersSizeAndMovesBackOnEachShow()
    {
        QVERIFY(f->show(1));
        // Both the position and the size differ from the default. After the next show only 630 x
        // 410 may survive: the corner (3, 4) has to give way to the centred place.
        f->panel().setCardGeometry(QRect(3, 4, 630, 410));
        f->controller->hidePanel();
        QVERIFY(f->show(1));
        QCOMPARE(f->panel().cardGeometry(), expectedCard(QSize(630, 410)));
    }

    void showingAgainWhileVisibleRunsTheWholeShow()
    {
        QVERIFY(f->show(1));
        // The token tells a full show from a mere raise: a second showPanel() on a visible panel
        // must raise it by exactly one and place the card again.
        const int token = f->model.openToken();
        f->panel().setCardGeometry(QRect(0, 0, 620, 400));
        f->controller->showPanel();
        QCOMPARE(f->model.openToken(), token + 1);
        QCOMPARE(f->panel().cardGeometry(), expectedCard(QSize(620, 400)));
        QVERIFY(f->panel().isVisible());
    }

    void theShortcutToggles()
    {
        f->controller->togglePanel();
        QVERIFY(f->panel().isVisible());
        f->controller->togglePanel();
        QVERIFY(!f->panel().isVisible());
    }

    void anotherWindowTakingTheFocusHidesThePanel()
    {
        QVERIFY(f->show(1));
        // The open palette is the witness: hiding just the window would leave it open in the
        // model.
        f->model.openPalette();
        QVERIFY(f->model.paletteOpen());
        QWidget other;
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        QTRY_VERIFY(!f->panel().isVisible());
        // Hidden through the model: the palette is closed with it.
        QVERIFY(!f->model.paletteOpen());
    }

    void anAuthenticationPromptKeepsItUpAndRefocusBringsItBack()
    {
        // Locked before the show, so that Return asks for authentication instead of acting on a
        // clip.
        f->lock.configure(true, RelockInterval::immediately);
        QVERIFY(f->show(1));
        QVERIFY(f->lock.isLocked());
        f->key(Qt::Key_Return);
        QTRY_VERIFY(f->lock.isAuthenticating());
        QWidget prompt;
        prompt.resize(100, 100);
        prompt.show();
        prompt.activateWindow();
        // Wait until the prompt really has the focus. Checked earlier, the panel would be visible
        // simply because it had not lost the focus yet.
        QTRY_VERIFY(prompt.isActiveWindow());
        QVERIFY(f->panel().isVisible());

        // The answer comes first and the prompt goes next, so the refocus meets a finished
        // authentication and no window competing for the focus.
        f->authentication.answer(DeviceOwnerAuthentication::Result::succeeded);
        prompt.hide();
        f->model.onRefocus();
        QTRY_VERIFY(f->panel().isActiveWindow());
    }

    void escapeHidesAndTellsTheModel()
    {
        QVERIFY(f->show(1));
        // The lock is on but open, with a five-minute interval, so the time of hiding counts and
        // must be stored.
        f->lock.configure(true, RelockInterval::minutes5);
        f->lock.markUnlocked();
        f->key(Qt::Key_Escape);
        QVERIFY(!f->panel().isVisible());
        // The hide was recorded for the relock rule.
        QVERIFY(f->lock.logic().hiddenAt.has_value());
    }
};

QTEST_MAIN(tst_ClipPanel)
#include "tst_ClipPanel.moc"
