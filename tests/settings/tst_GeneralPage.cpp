/*
 * Checks the general page's login toggle, position cards and appearance control. The toggle has to
 * mirror the status reported by the login item, even when a click asked for something else, while
 * the cards and the appearance control write to the settings file. The login tests steer the fake
 * through its current status, the status it takes after registering and an optional failure. The
 * appearance test also connects the store to the shared theme, because the page itself only
 * changes the setting.
 */
#include "SettingsFixture.h"

#include "design/TealToggle.h"
#include "settings/GeneralPage.h"
#include "settings/LedgerSegmented.h"
#include "settings/PositionCard.h"
#include "design/Theme.h"

#include <QApplication>
#include <QTest>

class tst_GeneralPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;

    // Clicks at a fixed point inside the toggle rather than calling a setter, so the page's own
    // handling of the click runs.
    void flip(GeneralPage &page) { QTest::mouseClick(page.launchAtLoginToggle(), Qt::LeftButton, {}, QPoint(10, 10)); }

private slots:
    void init() { m_fixture = std::make_unique<SettingsFixture>(); }
    void cleanup() { m_fixture.reset(); }

    // `before` is the status when the page opens, `afterRegister` the one the fake takes on
    // registering, and `failure` the error text, empty for success. `shownOn` is what the toggle
    // must show after one click.
    void launchAtLoginEndsShowingTheRealState_data()
    {
        QTest::addColumn<LoginItem::Status>("before");
        QTest::addColumn<LoginItem::Status>("afterRegister");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("shownOn");
        QTest::newRow("off, turned on") << LoginItem::Status::notRegistered << LoginItem::Status::enabled
                                        << QString() << true;
        QTest::newRow("on, turned off") << LoginItem::Status::enabled << LoginItem::Status::enabled << QString()
                                        << false;
        // Registering succeeds here but leaves the item waiting, so the toggle goes back to off
        // without an error. Only `enabled` counts as on.
        QTest::newRow("waits for approval") << LoginItem::Status::notRegistered
                                            << LoginItem::Status::requiresApproval << QString() << false;
        // In the two failing rows the toggle must return to where it was before the click, and the
        // error text must be shown.
        QTest::newRow("fails to turn on") << LoginItem::Status::notRegistered << LoginItem::Status::enabled
                                          << QStringLiteral("Permission denied") << false;
        QTest::newRow("fails to turn off") << LoginItem::Status::enabled << LoginItem::Status::enabled
                                           << QStringLiteral("Read-only file system") << true;
    }
    void launchAtLoginEndsShowingTheRealState()
    {
        QFETCH(LoginItem::Status, before);
        QFETCH(LoginItem::Status, afterRegister);
        QFETCH(QString, failure);
        QFETCH(bool, shownOn);
        SettingsFixture &f = *m_fixture;
        f.loginItem.current = before;
        f.loginItem.statusAfterRegister = afterRegister;
        // Left unset for an empty text, so that these rows run without a failure instead of
        // failing with an empty message.
        if (!failure.isEmpty())
            f.loginItem.failWith = failure;
        GeneralPage page(f.context());
        page.show();
        QCOMPARE(page.launchAtLoginToggle()->isChecked(), before == LoginItem::Status::enabled);

        flip(page);
        QCOMPARE(page.launchAtLoginToggle()->isChecked(), shownOn);
        QCOMPARE(page.launchAtLoginToggle()->text(), shownOn ? QStringLiteral("on") : QStringLiteral("off"));
        QCOMPARE(page.loginError(), failure);

        // The next successful change removes the error.
        f.loginItem.failWith.reset();
        flip(page);
        QCOMPARE(page.loginError(), QString());
    }

    void launchAtLoginIsReadAgainWhenThePageIsShown()
    {
        GeneralPage page(m_fixture->context());
        page.show();
        QVERIFY(!page.launchAtLoginToggle()->isChecked());
        page.hide();
        m_fixture->loginItem.current = LoginItem::Status::enabled; // changed outside the program
        // Nothing tells the page about the change above, so the toggle can turn on only if showing
        // the page reads the status again.
        page.show();
        QVERIFY(page.launchAtLoginToggle()->isChecked());
    }

    void positionCardsWriteAndFollowTheSetting_data()
    {
        QTest::addColumn<PanelPositionChoice>("position");
        QTest::addColumn<QString>("text");
        // This card is checked from the start. Clicking it must keep it checked and still write
        // the value, which the file does not hold yet.
        QTest::newRow("follow cursor") << PanelPositionChoice::followCursor << "followCursor";
        QTest::newRow("screen center") << PanelPositionChoice::screenCenter << "screenCenter";
        QTest::newRow("under menu bar") << PanelPositionChoice::underMenuBar << "underMenuBar";
    }
    void positionCardsWriteAndFollowTheSetting()
    {
        QFETCH(PanelPositionChoice, position);
        QFETCH(QString, text);
        GeneralPage page(m_fixture->context());
        page.show();
        QVERIFY(page.positionCard(PanelPositionChoice::followCursor)->isChecked());
        QTest::mouseClick(page.positionCard(position), Qt::LeftButton);
        QCOMPARE(m_fixture->stored(QStringLiteral("settings.panelPosition")), text);
        // Goes through all the choices, so that a card left checked beside the clicked one is
        // noticed.
        for (PanelPositionChoice other : panelPositionChoiceNames.allCases())
            QCOMPARE(page.positionCard(other)->isChecked(), other == position);
    }

    // The index is the segment's place in the control: 0 automatic, 1 light, 2 dark.
    void appearanceWritesTheSettingAndTurnsTheWindowsAtOnce_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::newRow("dark") << 2 << "dark";
        QTest::newRow("light") << 1 << "light";
        QTest::newRow("auto") << 0 << "auto";
    }
    void appearanceWritesTheSettingAndTurnsTheWindowsAtOnce()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        SettingsStore &store = *m_fixture->store;
        // As the application wires it: every assignment hands the choice to the theme.
        QObject::connect(&store, &SettingsStore::assigned, &store, [&store](SettingsKey key) {
            // The signal carries the key of any setting, and only the appearance concerns the
            // theme.
            if (key != SettingsKey::appearance)
                return;
            // Automatic becomes nullopt, which means nothing is forced; the other two force dark
            // or light.
            const AppearanceChoice choice = store.appearance();
            Theme::shared().setForcedAppearance(choice == AppearanceChoice::automatic ? std::nullopt
                                                : std::optional(choice == AppearanceChoice::dark ? Appearance::dark
                                                                                                   : Appearance::light));
        });
        // The starting value always differs from the clicked one: dark for the automatic row,
        // automatic for the others. It is set after the connection is made, so the theme, which is
        // shared by the whole process and keeps its state between rows, starts from this value
        // too.
        store.set(SettingsKey::appearance, rawValue(index == 0 ? AppearanceChoice::dark : AppearanceChoice::automatic));
        GeneralPage page(m_fixture->context());
        page.show();
        LedgerSegmented *control = page.appearanceControl();
        QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(index).center().toPoint());
        QCOMPARE(m_fixture->stored(QStringLiteral("settings.appearance")), text);
        if (text == QLatin1String("dark"))
            QVERIFY(Theme::shared().isDark());
        if (text == QLatin1String("light"))
            QVERIFY(!Theme::shared().isDark());
        // With nothing forced, dark or light depends on the system, so only the absence of a
        // forced appearance is checked.
        if (text == QLatin1String("auto"))
            QCOMPARE(Theme::shared().forcedAppearance(), std::nullopt);
    }
};

QTEST_MAIN(tst_GeneralPage)
#include "tst_GeneralPage.moc"
