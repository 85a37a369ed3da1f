#include "AtSpiSteps.h"
#include "EventWaits.h"
#include "FakeDeviceOwnerAuthentication.h"
#include "SettingsFixture.h"

#include "settings/PrivacyPage.h"
#include "settings/SettingsWindowController.h"
#include "settings/VersionText.h"
#include "lock/AppLock.h"

#include "design/OutlineButton.h"
#include "settings/AppChip.h"
#include "preferences/SettingsStore.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// Two password managers stored as excluded, then the page shown with their chips.
bool showWithTwoExcludedApps(SettingsFixture &f, PrivacyPage &page)
{
    const QFuture<void> stored =
        f.clipStore.resetExcludedApps({QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("com.bitwarden.desktop")});
    if (!QTest::qWaitFor([&] { return stored.isFinished(); }, 60000))
        return false;
    QSignalSpy shown(&page, &PrivacyPage::excludedShown);
    page.show();
    return shown.wait(60000) && page.chips().size() == 2;
}

} // namespace

// The settings window driven through the desktop's accessibility bus by a separate
// program (pyatspi), as a screen reader drives it.
class tst_SettingsAtSpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (!AtSpiSteps::available())
            QFAIL("python3-pyatspi is missing (scripts/install-deps.sh test)");
    }

    void switchesCardsAndEntriesActAsClicksOverAtSpi()
    {
        SettingsFixture f;
        FakeDeviceOwnerAuthentication authentication;
        AppLock lock{f.clock, authentication};
        lock.follow(*f.store);
        SettingsContext context = f.context();
        context.lock = &lock;
        SettingsWindowController controller(context);
        controller.show();
        QVERIFY(f.store->dedupeEnabled());

        QString output;
        const bool ran = AtSpiSteps::run(
            {
                // The page tab opens its page, as a click does.
                "act|History|page tab|Press",
                "state|History|page tab|selected",
                "state|General|page tab|!selected",
                "act|Merge duplicates|check box|Toggle",
                "state|Merge duplicates|check box|!checked",
                "act|General|page tab|Press",
                "act|Screen center|radio button|Toggle",
                "state|Screen center|radio button|checked",
                "state|Follow cursor|radio button|!checked",
                "act|Launch at login|check box|Toggle",
                "state|Launch at login|check box|checked",
                "act|Privacy & Guard|page tab|Press",
                "act|Require password to open panel|check box|Toggle",
            },
            &output);
        QVERIFY2(ran, qPrintable(output));

        QVERIFY(!f.store->dedupeEnabled());
        QCOMPARE(f.stored(QStringLiteral("settings.history.dedupe")), QStringLiteral("false"));
        QCOMPARE(f.store->panelPosition(), PanelPositionChoice::screenCenter);
        QCOMPARE(f.loginItem.current, LoginItem::Status::enabled);
        QCOMPARE(controller.navigation().page(), SettingsPage::privacy);
        // The lock asks first and stays off until the owner answers.
        QTRY_COMPARE(authentication.openPrompts(), 1);
        QVERIFY(!f.store->touchIDLockEnabled());
        authentication.answer(DeviceOwnerAuthentication::Result::succeeded);
        QVERIFY(f.store->touchIDLockEnabled());
        QVERIFY2(AtSpiSteps::run({"state|Require password to open panel|check box|checked"}, &output), qPrintable(output));
    }
    void aScreenReaderHearsWhatTheScreenShows()
    {
        SettingsFixture f;
        f.addClip(QStringLiteral("first"));
        f.addClip(QStringLiteral("second"));
        SettingsWindowController controller(f.context());
        controller.navigation().setPage(SettingsPage::history);
        controller.show();
        const SecretCategory category = PrivacyPage::ruleRows().first().category;

        QString output;
        const bool ran = AtSpiSteps::run(
            {
                // A row's control is heard by its own words, not only the row's title.
                "find|2 clips|label|",
                "describe|History retention|slider|Forever",
                "act|About|page tab|Press",
                "find|" + versionText() + "|label|",
                "find|Replay onboarding|push button|",
                "act|Privacy & Guard|page tab|Press",
                "find|" + PrivacyPage::todayName(category, 0) + "|label|",
                "act|Permissions|page tab|Press",
                "find|Clipboard access: allowed|*|",
                // The button's name follows its text.
                "act|Copy diagnostics|push button|Press",
                "find|Copied|push button|",
            },
            &output);
        QVERIFY2(ran, qPrintable(output));
        QCOMPARE(f.pasteboard.writes.size(), 1);
    }

    void everySegmentIsAChoiceHeardWithItsState()
    {
        SettingsFixture f;
        f.store->set(SettingsKey::touchIDLockEnabled, true);
        SettingsWindowController controller(f.context());
        controller.show();
        const SecretCategory category = PrivacyPage::ruleRows().first().category;
        const QString rule = PrivacyPage::categoryName(category);

        QString output;
        const bool ran = AtSpiSteps::run(
            {
                "children|Appearance|panel|Auto;Light;Dark",
                "state|Appearance » Auto|radio button|checked",
                "act|Appearance » Dark|radio button|Press",
                "state|Appearance » Dark|radio button|checked",
                "state|Appearance » Auto|radio button|!checked",
                "act|History|page tab|Press",
                "act|Image storage limit » 5 GB|radio button|Toggle",
                "act|Privacy & Guard|page tab|Press",
                // The excluded apps are read first: until then the actions do not change.
                "state|Add app|push button|enabled",
                "act|" + rule + " » Off|radio button|Press",
                "act|Lock again after » 15 min|radio button|Press",
                "act|Developer|page tab|Press",
                "act|Code highlighting » Monochrome|radio button|Press",
                "act|JSON » Minify|radio button|Press",
            },
            &output);
        QVERIFY2(ran, qPrintable(output));

        QCOMPARE(f.store->appearance(), AppearanceChoice::dark);
        QCOMPARE(f.store->imageLimit(), ImageLimitChoice::gb5);
        QCOMPARE(PrivacyPage::currentAction(*f.store, category), GuardAction::allow);
        QCOMPARE(f.store->relockInterval(), RelockInterval::minutes15);
        QCOMPARE(f.store->codeHighlight(), CodeHighlightChoice::monochrome);
        QCOMPARE(f.store->defaultAction(DefaultActionKey::json), allowedDefaultActions(DefaultActionKey::json).at(1));
    }

    // A click on the recorder takes the next keys: the screen reader is told so, and
    // told again when recording ends.
    void theRecorderTellsTheScreenReaderItRecords()
    {
        SettingsFixture f;
        SettingsWindowController controller(f.context());
        controller.navigation().setPage(SettingsPage::general);
        controller.show();

        QString output;
        const bool ran = AtSpiSteps::run(
            {
                "describe|Global shortcut|push button|Super+Shift+V",
                "state|Global shortcut|push button|!checked",
                "listen|Global shortcut|push button|",
                "act|Global shortcut|push button|Press",
                "heard|Global shortcut|push button|description Press shortcut…",
                "heard|Global shortcut|push button|checked",
                "describe|Global shortcut|push button|Press shortcut…",
                "state|Global shortcut|push button|checked",
                // A second click ends recording with the shortcut as it was.
                "act|Global shortcut|push button|Press",
                "heard|Global shortcut|push button|description Super+Shift+V",
                "heard|Global shortcut|push button|!checked",
                "state|Global shortcut|push button|!checked",
            },
            &output);
        QVERIFY2(ran, qPrintable(output));
        QCOMPARE(f.globalShortcut.registered, QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_V));
    }

    // Away from the pointer and the focus the chip's remove button is not drawn; the
    // chip itself offers the removal to a screen reader.
    void anExcludedAppIsRemovedThroughTheScreenReader()
    {
        SettingsFixture f;
        PrivacyPage page(f.context());
        QVERIFY(showWithTwoExcludedApps(f, page));
        AppChip *chip = page.chips().first();
        const QString bundleID = chip->bundleID();
        QVERIFY(!chip->hovering() && !chip->hasFocus());

        QString output;
        const bool ran = AtSpiSteps::run({"act|" + chip->accessibleName() + "|*|Remove"}, &output);
        QVERIFY2(ran, qPrintable(output));
        QTRY_VERIFY_WITH_TIMEOUT(page.excluded() && !page.excluded()->contains(bundleID), 60000);
        QTRY_COMPARE(page.chips().size(), 1);
    }

    void theExcludedAppsAreHeardInTheOrderDrawn()
    {
        SettingsFixture f;
        PrivacyPage page(f.context());
        QVERIFY(showWithTwoExcludedApps(f, page));

        QString output;
        const bool ran = AtSpiSteps::run({"before|" + page.chips().last()->accessibleName() + "|*|Add app"}, &output);
        QVERIFY2(ran, qPrintable(output));
        // Tab goes the same way.
        QList<QWidget *> tabStops;
        for (QWidget *w = page.chips().first(); tabStops.size() < 3; w = w->nextInFocusChain()) {
            if (w->focusPolicy() & Qt::TabFocus)
                tabStops.append(w);
        }
        QCOMPARE(tabStops, (QList<QWidget *>{page.chips().first(), page.chips().last(), page.addButton()}));
    }
};

int main(int argc, char **argv)
{
    // Qt joins the accessibility bus whether or not a screen reader has asked for it.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    tst_SettingsAtSpi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SettingsAtSpi.moc"
