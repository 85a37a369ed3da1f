#include "EventWaits.h"
#include "SettingsFixture.h"

#include "FakeDeviceOwnerAuthentication.h"
#include "FakePasteboardAccess.h"

#include "capture/ClipCaptureService.h"
#include "design/OutlineButton.h"
#include "guard/GuardEngine.h"
#include "design/TealToggle.h"
#include "design/ThemedLabel.h"
#include "linux/PamAuthenticator.h"
#include "settings/AppChip.h"
#include "settings/ApplicationChooser.h"
#include "settings/LedgerSegmented.h"
#include "settings/PrivacyPage.h"
#include "settings/RuleTestBench.h"
#include "lock/AppLock.h"
#include "lock/PasswordDeviceOwnerAuthentication.h"
#include "lock/PasswordDialog.h"
#include "storage/ExcludedAppRepository.h"
#include "storage/GuardLogRepository.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(SecretCategory)
Q_DECLARE_METATYPE(GuardAction)

namespace {

// The page's whole world: the settings fixture, a lock over a fake authentication and
// a real capture service (not started) over the same store, wired as the program does.
struct PrivacyFixture : SettingsFixture {
    FakeDeviceOwnerAuthentication authentication;
    AppLock lock{clock, authentication};
    std::shared_ptr<FakePasteboardAccess> access = std::make_shared<FakePasteboardAccess>();
    ClipCaptureService capture{clipStore, GuardSettings::defaults(), access, 500ms, 5000ms,
                               [] { return std::optional<QString>(); }, clock};

    PrivacyFixture()
    {
        lock.follow(*store);
    }

    SettingsContext privacyContext()
    {
        SettingsContext context = this->context();
        context.lock = &lock;
        context.capture = &capture;
        return context;
    }

    QStringList storedExcluded() { return ExcludedAppRepository(clips.database()).list(); }
};

QPoint segmentCentre(LedgerSegmented *control, const QVariant &value)
{
    const QList<ChoiceOption> &options = control->options();
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options[i].value == value)
            return control->segmentRect(i).center().toPoint();
    }
    qFatal("no such segment");
}

// Lists the installed applications only as often as the test lets it, as a scan of many
// desktop entries on a slow disk does; says when a listing starts and ends, and when it
// is destroyed.
class HeldCatalog final : public FakeApplicationCatalog
{
public:
    mutable QSemaphore release;
    mutable std::atomic<int> started = 0;
    mutable std::atomic<int> finished = 0;
    std::shared_ptr<std::atomic<bool>> destroyed = std::make_shared<std::atomic<bool>>(false);

    ~HeldCatalog() override { *destroyed = true; }

    QList<InstalledApplication> installed() const override
    {
        ++started;
        // Bounded, so a window that waits for the listing fails the test instead of
        // hanging it.
        release.tryAcquire(1, 60000);
        QList<InstalledApplication> result = FakeApplicationCatalog::installed();
        ++finished;
        return result;
    }
};

PasswordDialog *openPasswordDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<PasswordDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class tst_PrivacyPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivacyFixture> m_fixture;
    std::unique_ptr<PrivacyPage> m_page;

    PrivacyFixture &fixture() { return *m_fixture; }

    // Shows the page and waits until its figures, its excluded list and the installed
    // applications are shown.
    PrivacyPage &openPage(const SettingsContext &context)
    {
        m_page = std::make_unique<PrivacyPage>(context);
        m_page->resize(600, 1400);
        QSignalSpy figures(m_page.get(), &PrivacyPage::figuresLoaded);
        QSignalSpy excluded(m_page.get(), &PrivacyPage::excludedShown);
        QSignalSpy listed(m_page.get(), &PrivacyPage::applicationsListed);
        m_page->show();
        if (!QTest::qWaitFor([&] { return !figures.isEmpty() && !excluded.isEmpty() && !listed.isEmpty(); }, 60000))
            qFatal("the page never loaded");
        return *m_page;
    }
    PrivacyPage &openPage() { return openPage(fixture().privacyContext()); }

    void setExcluded(const QStringList &identifiers)
    {
        ExcludedAppRepository(fixture().clips.database()).resetToDefaults(identifiers);
    }

    // Runs a change of the excluded list and waits for its outcome on the page, then for
    // capture to have taken it over: capture compares the table with each set it is
    // handed and rewrites it, so the table holds the last set only once it is idle.
    void waitForExcluded(PrivacyPage &page, const std::function<void()> &change)
    {
        QSignalSpy shown(&page, &PrivacyPage::excludedShown);
        change();
        QVERIFY(shown.wait(60000));
        QTRY_VERIFY_WITH_TIMEOUT(!page.isStoringExcluded(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(fixture().capture.isIdle(), 60000);
    }

    QStringList chipIDs(PrivacyPage &page)
    {
        QStringList ids;
        for (AppChip *chip : page.chips())
            ids << chip->bundleID();
        return ids;
    }

    void record(const QList<GuardLogEntry> &entries)
    {
        GuardLogRepository(fixture().clips.database()).record(entries);
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<PrivacyFixture>();
        // The capture service seeds the table on its thread first.
        QTRY_VERIFY(fixture().capture.isIdle());
    }

    void cleanup()
    {
        m_page.reset();
        m_fixture.reset();
    }

    // Counters

    void countersAndToday()
    {
        const QDateTime now = fixture().clock.now(); // 12:00 UTC
        const QDateTime midnight = QDateTime(now.date(), QTime(0, 0), QTimeZone::utc());
        record({{midnight.addSecs(-1), QStringLiteral("jwt"), std::nullopt},
                {midnight, QStringLiteral("high-entropy-token"), std::nullopt},
                {now.addSecs(-60), QStringLiteral("jwt"), QStringLiteral("org.example.Editor")},
                {now.addSecs(-50), QStringLiteral("jwt"), std::nullopt},
                {now.addSecs(-40), QStringLiteral("aws-access-key-id"), std::nullopt},
                {now.addSecs(-30), QStringLiteral("otp"), std::nullopt},
                {now.addSecs(-20), QStringLiteral("excluded-app"), QStringLiteral("org.keepassxc.KeePassXC")},
                {now.addSecs(-10), QStringLiteral("concealed"), std::nullopt}});
        PrivacyPage &page = openPage();
        QCOMPARE(page.total(), 8);
        QCOMPARE(page.totalLabel()->text(), QStringLiteral("8"));
        QCOMPARE(page.todayCount(SecretCategory::jwt), 2);
        QCOMPARE(page.todayCount(SecretCategory::cloudKey), 1);
        QCOMPARE(page.todayCount(SecretCategory::highEntropy), 1);
        QCOMPARE(page.todayCount(SecretCategory::otp), 0);
        QCOMPARE(page.todayLabel(SecretCategory::jwt)->text(), QStringLiteral("2"));
        QCOMPARE(page.todayLabel(SecretCategory::jwt)->color(), Theme::ink);
        QCOMPARE(page.todayLabel(SecretCategory::aiKey)->text(), QStringLiteral("0"));
        QCOMPARE(page.todayLabel(SecretCategory::aiKey)->color(), Theme::inkTertiary);
        // A screen reader hears the figure with its category.
        QCOMPARE(QAccessible::queryAccessibleInterface(page.todayLabel(SecretCategory::jwt))->text(QAccessible::Name),
                 PrivacyPage::categoryName(SecretCategory::jwt) + QStringLiteral(" today: 2"));
        QCOMPARE(QAccessible::queryAccessibleInterface(page.todayLabel(SecretCategory::aiKey))->text(QAccessible::Name),
                 PrivacyPage::categoryName(SecretCategory::aiKey) + QStringLiteral(" today: 0"));
    }

    // The day starts at midnight where the user is, not in UTC.
    void todayFollowsTheTimeZone()
    {
        fixture().clock.setTimeZone(QTimeZone("Europe/Berlin"));
        // 23:30 UTC on the day before is 00:30 in Berlin: today there.
        const QDateTime lateUTC = QDateTime(fixture().clock.now().date().addDays(-1), QTime(23, 30), QTimeZone::utc());
        record({{lateUTC, QStringLiteral("jwt"), std::nullopt},
                {lateUTC.addSecs(-3600), QStringLiteral("jwt"), std::nullopt}});
        PrivacyPage &page = openPage();
        QCOMPARE(page.todayCount(SecretCategory::jwt), 1);
        QCOMPARE(page.total(), 2);
    }

    void unreadableGuardLogShowsNothing()
    {
        record({{fixture().clock.now(), QStringLiteral("jwt"), std::nullopt}});
        fixture().runSql(QStringLiteral("ALTER TABLE guard_log RENAME TO guard_log_elsewhere"));
        PrivacyPage &page = openPage();
        QCOMPARE(page.total(), 0);
        QCOMPARE(page.todayCount(SecretCategory::jwt), 0);
        // The excluded list is read all the same.
        QVERIFY(page.excluded());
    }

    // Guard rules

    void everySegmentStoresWhatItSays_data()
    {
        QTest::addColumn<SecretCategory>("category");
        QTest::addColumn<GuardAction>("action");
        for (const PrivacyPage::RuleRow &row : PrivacyPage::ruleRows()) {
            for (GuardAction action : {GuardAction::drop, GuardAction::selfDestruct, GuardAction::mask, GuardAction::allow})
                QTest::addRow("%s %d", qPrintable(rawValue(row.category)), rawValue(action)) << row.category << action;
        }
    }

    void everySegmentStoresWhatItSays()
    {
        QFETCH(SecretCategory, category);
        QFETCH(GuardAction, action);
        setExcluded({QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("com.bitwarden.desktop")});
        PrivacyPage &page = openPage();
        LedgerSegmented *control = page.actionControl(category);
        QVERIFY(control->isEnabled());
        QTest::mouseClick(control, Qt::LeftButton, {}, segmentCentre(control, rawValue(action)));

        const bool isDefault = action == SettingsStore::categoryDefaultAction(category);
        QCOMPARE(fixture().store->categoryActions().contains(category), !isDefault);
        QCOMPARE(PrivacyPage::currentAction(*fixture().store, category), action);
        QCOMPARE(control->selection(), QVariant(rawValue(action)));
        const QString stored = fixture().stored(QStringLiteral("settings.guard.categoryActions/") + rawValue(category));
        QCOMPARE(stored, isDefault ? QString() : QString::number(rawValue(action)));
        // Capture hears of it with the excluded set the page read.
        const GuardSettings pushed = fixture().capture.settings();
        QCOMPARE(pushed.categoryActions.value(category, SettingsStore::categoryDefaultAction(category)), action);
        QCOMPARE(pushed.excludedBundleIDs,
                 (QSet<QString>{QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("com.bitwarden.desktop")}));
        QTRY_VERIFY(fixture().capture.isIdle());
        QCOMPARE(fixture().storedExcluded(),
                 (QStringList{QStringLiteral("com.bitwarden.desktop"), QStringLiteral("org.keepassxc.KeePassXC")}));
    }

    // What a row shows is what capture does with every secret of its category, its
    // default included: a rule whose own default is milder follows the row too.
    void everyRuleOfARowTakesTheRowsAction_data()
    {
        QTest::addColumn<GuardAction>("action");
        QTest::addColumn<QString>("secret");
        const QStringList payment = {QStringLiteral("sk_live_4eC39HqLyjWDarjtT1zdp7dc"),
                                     QStringLiteral("sk_test_4eC39HqLyjWDarjtT1zdp7dc")};
        for (GuardAction action : {GuardAction::drop, GuardAction::selfDestruct, GuardAction::mask, GuardAction::allow}) {
            for (const QString &secret : payment)
                QTest::addRow("%d %s", rawValue(action), qPrintable(secret.left(7))) << action << secret;
        }
    }
    void everyRuleOfARowTakesTheRowsAction()
    {
        QFETCH(GuardAction, action);
        QFETCH(QString, secret);
        setExcluded({});
        PrivacyPage &page = openPage();
        LedgerSegmented *control = page.actionControl(SecretCategory::paymentKey);
        // Away and back, so the page pushes even the action it showed at first.
        const GuardAction other = action == GuardAction::drop ? GuardAction::allow : GuardAction::drop;
        QTest::mouseClick(control, Qt::LeftButton, {}, segmentCentre(control, rawValue(other)));
        QTest::mouseClick(control, Qt::LeftButton, {}, segmentCentre(control, rawValue(action)));
        QCOMPARE(PrivacyPage::currentAction(*fixture().store, SecretCategory::paymentKey), action);

        const GuardDecision decision = GuardEngine(fixture().capture.settings())
                                           .evaluate(GuardInput{{QStringLiteral("public.utf8-plain-text")}, secret, {}, {}},
                                                     QDateTime::currentDateTimeUtc());
        const QMap<GuardAction, GuardDecision::Case> expected = {
            {GuardAction::drop, GuardDecision::Case::drop},
            {GuardAction::selfDestruct, GuardDecision::Case::storeSensitive},
            {GuardAction::mask, GuardDecision::Case::storeMasked},
            {GuardAction::allow, GuardDecision::Case::store},
        };
        QCOMPARE(decision.kind, expected.value(action));
    }

    void choosingTheDefaultAgainRemovesTheOverride()
    {
        PrivacyPage &page = openPage();
        LedgerSegmented *control = page.actionControl(SecretCategory::highEntropy);
        QCOMPARE(control->selection(), QVariant(rawValue(GuardAction::mask)));
        QCOMPARE(page.actionControl(SecretCategory::jwt)->selection(), QVariant(rawValue(GuardAction::selfDestruct)));
        QTest::mouseClick(control, Qt::LeftButton, {}, segmentCentre(control, rawValue(GuardAction::drop)));
        QCOMPARE(fixture().store->categoryActions().value(SecretCategory::highEntropy), GuardAction::drop);
        QTest::mouseClick(control, Qt::LeftButton, {}, segmentCentre(control, rawValue(GuardAction::mask)));
        QVERIFY(fixture().store->categoryActions().isEmpty());
        QCOMPARE(fixture().stored(QStringLiteral("settings.guard.categoryActions/highEntropy")), QString());
        QTest::mouseClick(control, Qt::LeftButton, {}, segmentCentre(control, rawValue(GuardAction::allow)));
        QCOMPARE(fixture().stored(QStringLiteral("settings.guard.categoryActions/highEntropy")), QStringLiteral("0"));
    }

    // Panel lock

    void lockTurnsOnAfterAuthentication()
    {
        PrivacyPage &page = openPage();
        QVERIFY(!page.relockControl()->isEnabled());
        QCOMPARE(static_cast<QGraphicsOpacityEffect *>(page.relockControl()->graphicsEffect())->opacity(), 0.45);
        QTest::mouseClick(page.lockToggle(), Qt::LeftButton);
        // Nothing changes before the owner answers.
        QCOMPARE(fixture().authentication.openPrompts(), 1);
        QCOMPARE(fixture().authentication.reasons, QStringList{"Turn on the Quorvane panel lock"});
        QVERIFY(!page.lockToggle()->isChecked());
        QVERIFY(!fixture().store->touchIDLockEnabled());

        fixture().authentication.answer(DeviceOwnerAuthentication::Result::succeeded);
        QVERIFY(fixture().store->touchIDLockEnabled());
        QCOMPARE(fixture().stored(QStringLiteral("settings.privacy.touchIDLock")), QStringLiteral("true"));
        QVERIFY(page.lockToggle()->isChecked());
        QCOMPARE(page.lockToggle()->text(), QStringLiteral("on"));
        // This authentication counts as an unlock.
        fixture().lock.refreshOnShow();
        QVERIFY(!fixture().lock.isLocked());
        QVERIFY(page.relockControl()->isEnabled());
        QCOMPARE(static_cast<QGraphicsOpacityEffect *>(page.relockControl()->graphicsEffect())->opacity(), 1.0);

        LedgerSegmented *relock = page.relockControl();
        QTest::mouseClick(relock, Qt::LeftButton, {}, segmentCentre(relock, 0));
        QCOMPARE(fixture().store->relockInterval(), RelockInterval::immediately);
        QCOMPARE(fixture().stored(QStringLiteral("settings.privacy.relockInterval")), QStringLiteral("0"));
    }

    // The password typed to turn the lock on is the unlock: the panel opens unlocked
    // however long after, and the relock interval runs from the panel's next hide.
    void turningTheLockOnAsksOnce_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("shownAfter");

        for (RelockInterval interval : allRelockIntervals()) {
            const int seconds = rawValue(interval);
            QTest::addRow("%d s, shown at once", seconds) << seconds << 0;
            QTest::addRow("%d s, shown a day later", seconds) << seconds << 86400;
        }
    }

    void turningTheLockOnAsksOnce()
    {
        QFETCH(int, interval);
        QFETCH(int, shownAfter);

        QVERIFY(fixture().store->set(SettingsKey::relockInterval, interval));
        PrivacyPage &page = openPage();
        QTest::mouseClick(page.lockToggle(), Qt::LeftButton);
        fixture().authentication.answer(DeviceOwnerAuthentication::Result::succeeded);
        QVERIFY(fixture().store->touchIDLockEnabled());

        AppLock &lock = fixture().lock;
        fixture().clock.advance(std::chrono::seconds(shownAfter));
        QVERIFY(!lock.wouldRequireUnlock());
        lock.refreshOnShow();
        QVERIFY(!lock.isLocked());

        lock.logic().panelDidHide(fixture().clock.now());
        if (interval > 0) {
            fixture().clock.advance(std::chrono::seconds(interval - 1));
            QVERIFY(!lock.wouldRequireUnlock());
            fixture().clock.advance(1s);
        }
        QVERIFY(lock.wouldRequireUnlock());
        lock.refreshOnShow();
        QVERIFY(lock.isLocked());
        QCOMPARE(fixture().authentication.openPrompts(), 0);
    }

    void lockSwitchThroughAccessibilityAsksFirst_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("toggle") << QAccessibleActionInterface::toggleAction();
        QTest::newRow("press") << QAccessibleActionInterface::pressAction();
    }

    void lockSwitchThroughAccessibilityAsksFirst()
    {
        QFETCH(QString, action);
        PrivacyPage &page = openPage();
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(page.lockToggle());
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Require password to open panel"));
        QVERIFY(element->actionInterface()->actionNames().contains(action));
        element->actionInterface()->doAction(action);
        // The switch shows "on" only once the owner has answered.
        QTRY_COMPARE(fixture().authentication.openPrompts(), 1);
        QCOMPARE(fixture().authentication.reasons, QStringList{"Turn on the Quorvane panel lock"});
        QVERIFY(!page.lockToggle()->isChecked());
        QVERIFY(!element->state().checked);
        QVERIFY(!fixture().store->touchIDLockEnabled());
        fixture().authentication.answer(DeviceOwnerAuthentication::Result::succeeded);
        QVERIFY(fixture().store->touchIDLockEnabled());
        QVERIFY(element->state().checked);
    }

    void cancelledOrFailedAuthenticationChangesNothing_data()
    {
        QTest::addColumn<DeviceOwnerAuthentication::Result>("result");
        QTest::newRow("cancelled") << DeviceOwnerAuthentication::Result::cancelled;
        QTest::newRow("failed") << DeviceOwnerAuthentication::Result::failed;
    }

    void cancelledOrFailedAuthenticationChangesNothing()
    {
        QFETCH(DeviceOwnerAuthentication::Result, result);
        fixture().store->set(SettingsKey::touchIDLockEnabled, true);
        PrivacyPage &page = openPage();
        QTest::mouseClick(page.lockToggle(), Qt::LeftButton);
        QCOMPARE(fixture().authentication.reasons, QStringList{"Turn off the Quorvane panel lock"});
        fixture().authentication.answer(result);
        QVERIFY(fixture().store->touchIDLockEnabled());
        QVERIFY(page.lockToggle()->isChecked());
        QCOMPARE(page.lockNote(), QString());
    }

    void relockIgnoresClicksWhileTheLockIsOff()
    {
        PrivacyPage &page = openPage();
        LedgerSegmented *relock = page.relockControl();
        QTest::mouseClick(relock, Qt::LeftButton, {}, segmentCentre(relock, 3600));
        QCOMPARE(fixture().store->relockInterval(), RelockInterval::minutes5);
        QCOMPARE(relock->selection(), QVariant(300));
    }

    // The program's own authentication over a PAM service in a temporary folder.
    void lockOverPam()
    {
        QTemporaryDir pam;
        const QString script = pam.filePath(QStringLiteral("check"));
        {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\npassword=$(tr -d '\\000')\n[ \"$password\" = 'open sesame' ]\n");
            file.close();
            file.setPermissions(file.permissions() | QFile::ExeOwner);
            QFile service(pam.filePath(QStringLiteral("quorvane-settings-test")));
            QVERIFY(service.open(QIODevice::WriteOnly));
            service.write("auth required pam_exec.so quiet expose_authtok " + script.toUtf8() + "\n");
        }

        // Without the service: the note, and nothing changes.
        {
            PasswordDeviceOwnerAuthentication missing(std::make_unique<PamAuthenticator>(
                PamAuthenticator::Service{QStringLiteral("quorvane-missing"), pam.path()}));
            AppLock lock(fixture().clock, missing);
            SettingsContext context = fixture().privacyContext();
            context.lock = &lock;
            PrivacyPage &page = openPage(context);
            QTest::mouseClick(page.lockToggle(), Qt::LeftButton);
            QVERIFY2(page.lockNote().contains(QStringLiteral("PAM")), qPrintable(page.lockNote()));
            QVERIFY(!openPasswordDialog());
            QVERIFY(!fixture().store->touchIDLockEnabled());
            QVERIFY(!page.lockToggle()->isChecked());
            m_page.reset();
        }

        // With it: the password dialog, then the lock is on.
        PasswordDeviceOwnerAuthentication available(std::make_unique<PamAuthenticator>(
            PamAuthenticator::Service{QStringLiteral("quorvane-settings-test"), pam.path()}));
        AppLock lock(fixture().clock, available);
        SettingsContext context = fixture().privacyContext();
        context.lock = &lock;
        PrivacyPage &page = openPage(context);
        QTest::mouseClick(page.lockToggle(), Qt::LeftButton);
        QCOMPARE(page.lockNote(), QString());
        QTRY_VERIFY(openPasswordDialog());
        auto *field = openPasswordDialog()->findChild<QLineEdit *>();
        QTest::keyClicks(field, QStringLiteral("open sesame"));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(fixture().store->touchIDLockEnabled(), 60000);
        QVERIFY(page.lockToggle()->isChecked());
        QVERIFY(!lock.isLocked());
        m_page.reset();
    }

    // Excluded apps

    void chipsShowNamesAndState()
    {
        fixture().applications->entries.insert(QStringLiteral("org.example.Editor"),
                                               {QStringLiteral("Bearbeiter"), QStringLiteral("Editor"),
                                               QStringLiteral("accessories-text-editor")});
        setExcluded({QStringLiteral("org.example.Editor"), QStringLiteral("com.apple.keychainaccess"),
                     QStringLiteral("org.example.Unknown"), QStringLiteral("Org.KeePassXC.KeePassXC")});
        PrivacyPage &page = openPage();
        QCOMPARE(page.chips().size(), 4);
        // The table's order: identifiers ignoring case.
        QCOMPARE(chipIDs(page), (QStringList{"com.apple.keychainaccess", "org.example.Editor", "org.example.Unknown",
                                             "Org.KeePassXC.KeePassXC"}));
        const QList<AppChip *> chips = page.chips();
        QCOMPARE(chips[0]->name(), QStringLiteral("Keychain Access"));
        QVERIFY(!chips[0]->isInstalled());
        QCOMPARE(chips[1]->name(), QStringLiteral("Bearbeiter"));
        QVERIFY(chips[1]->isInstalled());
        QCOMPARE(chips[2]->name(), QStringLiteral("org.example.Unknown"));
        QCOMPARE(chips[3]->name(), QStringLiteral("KeePassXC"));
        QCOMPARE(chips[1]->toolTip(), QStringLiteral("org.example.Editor"));
        QVERIFY(page.addButton()->isEnabled());
        // The chips flow in rows, "Add app" last, none on top of another.
        QApplication::processEvents();
        QList<QWidget *> items(chips.cbegin(), chips.cend());
        items << page.addButton();
        for (qsizetype i = 0; i < items.size(); ++i) {
            for (qsizetype j = i + 1; j < items.size(); ++j)
                QVERIFY2(!items[i]->geometry().intersects(items[j]->geometry()),
                         qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
        }
        QVERIFY(page.addButton()->geometry().left() > chips.last()->geometry().left()
                || page.addButton()->geometry().top() > chips.last()->geometry().top());
    }

    void addingStoresSortedAndTellsCapture()
    {
        setExcluded({QStringLiteral("org.b.App"), QStringLiteral("org.d.App")});
        PrivacyPage &page = openPage();
        waitForExcluded(page, [&] { page.addExcludedApp(QStringLiteral("org.C.App")); });
        QCOMPARE(*page.excluded(), (QStringList{"org.b.App", "org.C.App", "org.d.App"}));
        QCOMPARE(chipIDs(page), *page.excluded());
        QCOMPARE(fixture().storedExcluded(), *page.excluded());
        QCOMPARE(fixture().capture.settings().excludedBundleIDs, (QSet<QString>{"org.b.App", "org.C.App", "org.d.App"}));
        QCOMPARE(page.excludedMessage(), QString());

        // Present in another letter case, blank: nothing is stored.
        const QStringList before = fixture().storedExcluded();
        page.addExcludedApp(QStringLiteral("ORG.B.APP"));
        page.addExcludedApp(QStringLiteral("   "));
        QVERIFY(!page.isStoringExcluded());
        QCOMPARE(fixture().storedExcluded(), before);
    }

    void removingDropsEveryCaseVariant()
    {
        setExcluded({QStringLiteral("org.a.App"), QStringLiteral("org.b.App")});
        PrivacyPage &page = openPage();
        waitForExcluded(page, [&] { page.removeExcludedApp(QStringLiteral("ORG.A.app")); });
        QCOMPARE(*page.excluded(), QStringList{"org.b.App"});
        QCOMPARE(fixture().storedExcluded(), QStringList{"org.b.App"});
        QCOMPARE(fixture().capture.settings().excludedBundleIDs, QSet<QString>{"org.b.App"});
    }

    void chipRemoveButtonAndDeleteKey()
    {
        setExcluded({QStringLiteral("org.a.App"), QStringLiteral("org.b.App"), QStringLiteral("org.c.App")});
        PrivacyPage &page = openPage();
        AppChip *chip = page.chips().at(0);
        QVERIFY(!chip->removeButton()->isVisible());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(chip, &enter);
        QVERIFY(chip->hovering());
        QVERIFY(chip->removeButton()->isVisible());
        waitForExcluded(page, [&] { QTest::mouseClick(chip->removeButton(), Qt::LeftButton); });
        QCOMPARE(*page.excluded(), (QStringList{"org.b.App", "org.c.App"}));

        AppChip *next = page.chips().at(1);
        waitForExcluded(page, [&] { QTest::keyClick(next, Qt::Key_Delete); });
        QCOMPARE(fixture().storedExcluded(), QStringList{"org.b.App"});
    }

    void emptyListStillOffersAddApp()
    {
        setExcluded({});
        PrivacyPage &page = openPage();
        QVERIFY(page.chips().isEmpty());
        QVERIFY(page.addButton()->isVisible());
        QVERIFY(page.addButton()->isEnabled());
    }

    // Closing the page, or the chooser, while the installed applications are still being
    // listed does not wait for the listing: it keeps the catalog alive until it ends, and
    // its answer reaches nobody.
    void closingNeverWaitsForTheListing_data()
    {
        QTest::addColumn<bool>("chooser");
        QTest::newRow("page") << false;
        QTest::newRow("chooser") << true;
    }

    void closingNeverWaitsForTheListing()
    {
        QFETCH(bool, chooser);
        auto catalog = std::make_shared<HeldCatalog>();
        catalog->entries.insert(QStringLiteral("org.example.Editor"), {std::nullopt, QStringLiteral("Editor"), QString()});
        const std::shared_ptr<std::atomic<bool>> destroyed = catalog->destroyed;
        SettingsContext context = fixture().privacyContext();
        context.applications = catalog;
        m_page = std::make_unique<PrivacyPage>(context);
        QSignalSpy excluded(m_page.get(), &PrivacyPage::excludedShown);
        QSignalSpy listed(m_page.get(), &PrivacyPage::applicationsListed);
        m_page->show();
        QTRY_VERIFY_WITH_TIMEOUT(catalog->started == 1, 60000);
        if (chooser) {
            catalog->release.release();
            QTRY_VERIFY_WITH_TIMEOUT(!excluded.isEmpty() && !listed.isEmpty(), 60000);
            m_page->addExcludedApps();
            QVERIFY(m_page->chooser());
            QTRY_VERIFY_WITH_TIMEOUT(catalog->started == 2, 60000);
        }
        // From here only the windows and the listing in flight hold the catalog.
        HeldCatalog *held = catalog.get();
        const int finishedBefore = held->finished;
        context.applications.reset();
        catalog.reset();

        if (chooser) {
            delete m_page->chooser();
            QCOMPARE(int(held->finished), finishedBefore);
        }
        m_page.reset();
        QCOMPARE(int(held->finished), finishedBefore);
        QVERIFY(!*destroyed);

        // The listing ends after its window: the catalog goes with it, and nothing lands.
        held->release.release();
        QTRY_VERIFY_WITH_TIMEOUT(*destroyed, 60000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // The chooser lists the installed applications by name; the chosen one is added by
    // its identifier.
    void addingThroughTheChooser()
    {
        fixture().applications->entries.insert(QStringLiteral("org.example.Editor"),
                                               {std::nullopt, QStringLiteral("Editor"), QString()});
        fixture().applications->entries.insert(QStringLiteral("org.example.Mail"),
                                               {std::nullopt, QStringLiteral("Mail"), QString()});
        setExcluded({});
        PrivacyPage &page = openPage();
        page.addExcludedApps();
        ApplicationChooser *chooser = page.chooser();
        QVERIFY(chooser);
        QSignalSpy listed(chooser, &ApplicationChooser::listed);
        QVERIFY(listed.size() > 0 || listed.wait(60000));
        QCOMPARE(chooser->list()->count(), 2);
        QTest::keyClicks(chooser->filterField(), QStringLiteral("mail"));
        QCOMPARE(chooser->chosenIdentifier(), std::optional<QString>(QStringLiteral("org.example.Mail")));
        waitForExcluded(page, [&] { QTest::mouseClick(chooser->excludeButton(), Qt::LeftButton); });
        QCOMPARE(*page.excluded(), QStringList{"org.example.Mail"});

        // Cancelled: nothing happens.
        page.addExcludedApps();
        QSignalSpy listedAgain(page.chooser(), &ApplicationChooser::listed);
        QVERIFY(listedAgain.size() > 0 || listedAgain.wait(60000));
        page.chooser()->reject();
        QVERIFY(!page.isStoringExcluded());
        QCOMPARE(fixture().storedExcluded(), QStringList{"org.example.Mail"});
    }

    // A list that could not be read is never pushed: every change that would hand
    // capture an excluded set waits until the list has been read.
    void anUnreadListBlocksEveryChange()
    {
        const QStringList managers = {QStringLiteral("com.bitwarden.desktop"), QStringLiteral("org.keepassxc.KeePassXC")};
        setExcluded(managers);
        fixture().runSql(QStringLiteral("ALTER TABLE excluded_app RENAME TO excluded_app_elsewhere"));
        PrivacyPage &page = openPage();
        QVERIFY(!page.excluded());
        QVERIFY(page.chips().isEmpty());
        QVERIFY2(page.excludedMessage().contains(QStringLiteral("couldn’t be read")), qPrintable(page.excludedMessage()));
        QVERIFY(!page.actionsNote().isEmpty());
        QVERIFY(!page.addButton()->isEnabled());
        QVERIFY(page.retryButton()->isVisible());

        page.addExcludedApp(QStringLiteral("org.example.Editor"));
        page.removeExcludedApp(QStringLiteral("com.bitwarden.desktop"));
        LedgerSegmented *control = page.actionControl(SecretCategory::jwt);
        QVERIFY(!control->isEnabled());
        QTest::mouseClick(control, Qt::LeftButton, {}, segmentCentre(control, rawValue(GuardAction::drop)));
        QVERIFY(!page.isStoringExcluded());
        QCOMPARE(fixture().capture.settings(), GuardSettings::defaults()); // capture heard nothing
        QVERIFY(fixture().store->categoryActions().isEmpty());

        fixture().runSql(QStringLiteral("ALTER TABLE excluded_app_elsewhere RENAME TO excluded_app"));
        QCOMPARE(fixture().storedExcluded(), managers);
        waitForExcluded(page, [&] { QTest::mouseClick(page.retryButton(), Qt::LeftButton); });
        QCOMPARE(page.excluded(), std::optional(managers));
        QCOMPARE(page.excludedMessage(), QString());
        QCOMPARE(page.actionsNote(), QString());
        QVERIFY(control->isEnabled());
        QTest::mouseClick(control, Qt::LeftButton, {}, segmentCentre(control, rawValue(GuardAction::drop)));
        QCOMPARE(fixture().capture.settings().excludedBundleIDs, QSet<QString>(managers.cbegin(), managers.cend()));
        QCOMPARE(fixture().capture.settings().categoryActions.value(SecretCategory::jwt), GuardAction::drop);
        QTRY_VERIFY(fixture().capture.isIdle());
        QCOMPARE(fixture().storedExcluded(), managers);
    }

    // A change that cannot be stored is shown as failed, and the page shows the table.
    void aFailedStoreIsShownAndTheListReloaded_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::newRow("adding") << true;
        QTest::newRow("removing") << false;
    }

    void aFailedStoreIsShownAndTheListReloaded()
    {
        QFETCH(bool, adding);
        const QStringList managers = {QStringLiteral("com.bitwarden.desktop"), QStringLiteral("org.keepassxc.KeePassXC")};
        setExcluded(managers);
        PrivacyPage &page = openPage();
        fixture().runSql(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON excluded_app "
                                        "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
        const GuardSettings before = fixture().capture.settings();
        waitForExcluded(page, [&] {
            if (adding)
                page.addExcludedApp(QStringLiteral("org.example.Editor"));
            else
                page.removeExcludedApp(QStringLiteral("com.bitwarden.desktop"));
        });
        QVERIFY2(page.excludedMessage().contains(QStringLiteral("disk says no")), qPrintable(page.excludedMessage()));
        QCOMPARE(page.excluded(), std::optional(managers));
        QCOMPARE(chipIDs(page), managers);
        QCOMPARE(fixture().storedExcluded(), managers);
        QCOMPARE(fixture().capture.settings(), before);

        // Once the store takes changes again, the next one goes through and the note goes.
        fixture().runSql(QStringLiteral("DROP TRIGGER refuse"));
        waitForExcluded(page, [&] { page.addExcludedApp(QStringLiteral("org.example.Editor")); });
        QCOMPARE(page.excludedMessage(), QString());
        QCOMPARE(fixture().storedExcluded().size(), 3);
    }

    void theBenchIsOnThePage()
    {
        PrivacyPage &page = openPage();
        QSignalSpy shown(page.bench(), &RuleTestBench::resultShown);
        page.bench()->field()->setText(QStringLiteral("AKIAIOSFODNN7EXAMPLE"));
        QVERIFY(shown.wait(60000));
        QCOMPARE(page.bench()->ruleText(), QStringLiteral("rule aws-access-key-id"));
    }

    // The bench tells the action the secret's row of the rule table shows, its default
    // included: a Stripe test key, whose own rule only masks, under the Payment keys row.
    void theBenchTellsTheActionItsRowShows_data()
    {
        QTest::addColumn<int>("chosen"); // the action clicked on the row; -1: none
        QTest::newRow("default") << -1;
        for (GuardAction action : {GuardAction::drop, GuardAction::selfDestruct, GuardAction::mask, GuardAction::allow})
            QTest::addRow("chosen %d", rawValue(action)) << rawValue(action);
    }

    void theBenchTellsTheActionItsRowShows()
    {
        QFETCH(int, chosen);
        PrivacyPage &page = openPage();
        LedgerSegmented *row = page.actionControl(SecretCategory::paymentKey);
        if (chosen >= 0)
            QTest::mouseClick(row, Qt::LeftButton, {}, segmentCentre(row, chosen));
        QSignalSpy shown(page.bench(), &RuleTestBench::resultShown);
        page.bench()->field()->setText(QStringLiteral("sk_test_4eC39HqLyjWDarjtT1zdp7dc"));
        QVERIFY(shown.wait(60000));
        QTRY_VERIFY(!page.bench()->isScanning());

        const std::optional<GuardAction> onRow = guardActionFromRawValue(row->selection().toInt());
        QVERIFY(onRow);
        QCOMPARE(page.bench()->ruleText(), QStringLiteral("rule stripe-test-key"));
        QCOMPARE(page.bench()->resultText(), QStringLiteral("Matched \u00B7 Stripe Test Key \u2192 %1")
                                                 .arg(RuleTestResult::actionDescription(*onRow, 30)));
        if (chosen < 0)
            QCOMPARE(page.bench()->resultText(), QStringLiteral("Matched \u00B7 Stripe Test Key \u2192 30s self-destruct"));
    }

    void sortedIdentifiersIgnoreCase()
    {
        QCOMPARE(PrivacyPage::sortedIdentifiers({"org.b", "ORG.A", "org.c", "Org.a"}),
                 (QStringList{"ORG.A", "Org.a", "org.b", "org.c"}));
    }
};

QTEST_MAIN(tst_PrivacyPage)
#include "tst_PrivacyPage.moc"
