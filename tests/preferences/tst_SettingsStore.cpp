#include "preferences/SettingsStore.h"
#include "shell/Theme.h"

#include "TestFiles.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

// One plain setting: its key, how its value reads as stored text, and how to assign
// its default and another value.
struct Setting
{
    QString name;
    QString key;
    QString defaultText;
    QString otherText;
    std::function<QString(const SettingsStore &)> text;
    std::function<void(SettingsStore &)> assignDefault;
    std::function<void(SettingsStore &)> assignOther;
    const char *signal; // none when nothing observes the setting
    std::function<void()> SettingsStore::*callback = nullptr;
};

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

const QList<Setting> &plainSettings()
{
    static const QList<Setting> settings = {
        {"retention", "settings.retention", "forever", "day7",
         [](const SettingsStore &s) { return rawValue(s.retention()); },
         [](SettingsStore &s) { s.setRetention(RetentionChoice::forever); },
         [](SettingsStore &s) { s.setRetention(RetentionChoice::day7); },
         SIGNAL(retentionChanged(RetentionChoice)), &SettingsStore::onRetentionChanged},
        {"panelPosition", "settings.panelPosition", "followCursor", "underMenuBar",
         [](const SettingsStore &s) { return rawValue(s.panelPosition()); },
         [](SettingsStore &s) { s.setPanelPosition(PanelPositionChoice::followCursor); },
         [](SettingsStore &s) { s.setPanelPosition(PanelPositionChoice::underMenuBar); },
         SIGNAL(panelPositionChanged(PanelPositionChoice))},
        {"appearance", "settings.appearance", "auto", "dark",
         [](const SettingsStore &s) { return rawValue(s.appearance()); },
         [](SettingsStore &s) { s.setAppearance(AppearanceChoice::automatic); },
         [](SettingsStore &s) { s.setAppearance(AppearanceChoice::dark); },
         SIGNAL(appearanceChanged(AppearanceChoice))},
        {"onboardingCompleted", "onboarding.completed", "false", "true",
         [](const SettingsStore &s) { return boolText(s.onboardingCompleted()); },
         [](SettingsStore &s) { s.setOnboardingCompleted(false); },
         [](SettingsStore &s) { s.setOnboardingCompleted(true); },
         nullptr}, // read at launch only: nothing observes it
        {"imageLimit", "settings.history.imageLimit", "gb1", "mb500",
         [](const SettingsStore &s) { return rawValue(s.imageLimit()); },
         [](SettingsStore &s) { s.setImageLimit(ImageLimitChoice::gb1); },
         [](SettingsStore &s) { s.setImageLimit(ImageLimitChoice::mb500); },
         SIGNAL(imageLimitChanged(ImageLimitChoice)), &SettingsStore::onImageLimitChanged},
        {"dedupeEnabled", "settings.history.dedupe", "true", "false",
         [](const SettingsStore &s) { return boolText(s.dedupeEnabled()); },
         [](SettingsStore &s) { s.setDedupeEnabled(true); },
         [](SettingsStore &s) { s.setDedupeEnabled(false); },
         SIGNAL(dedupeEnabledChanged(bool)), &SettingsStore::onDedupeChanged},
        {"timestampZone", "settings.developer.timestampZone", "local", "utc",
         [](const SettingsStore &s) { return s.timestampZone().rawValue(); },
         [](SettingsStore &s) { s.setTimestampZone(TimestampZone::local); },
         [](SettingsStore &s) { s.setTimestampZone(TimestampZone::utc); },
         SIGNAL(timestampZoneChanged(TimestampZone))},
        {"codeHighlight", "settings.developer.codeHighlight", "vault", "monochrome",
         [](const SettingsStore &s) { return rawValue(s.codeHighlight()); },
         [](SettingsStore &s) { s.setCodeHighlight(CodeHighlightChoice::vault); },
         [](SettingsStore &s) { s.setCodeHighlight(CodeHighlightChoice::monochrome); },
         SIGNAL(codeHighlightChanged(CodeHighlightChoice))},
        {"touchIDLockEnabled", "settings.privacy.touchIDLock", "false", "true",
         [](const SettingsStore &s) { return boolText(s.touchIDLockEnabled()); },
         [](SettingsStore &s) { s.setTouchIDLockEnabled(false); },
         [](SettingsStore &s) { s.setTouchIDLockEnabled(true); },
         SIGNAL(touchIDLockEnabledChanged(bool)), &SettingsStore::onLockSettingsChanged},
        {"relockInterval", "settings.privacy.relockInterval", "300", "900",
         [](const SettingsStore &s) { return QString::number(rawValue(s.relockInterval())); },
         [](SettingsStore &s) { s.setRelockInterval(RelockInterval::minutes5); },
         [](SettingsStore &s) { s.setRelockInterval(RelockInterval::minutes15); },
         SIGNAL(relockIntervalChanged(RelockInterval)), &SettingsStore::onLockSettingsChanged},
        {"togglePanelShortcut", "shortcuts.togglePanel", "Meta+Shift+V", "Ctrl+Alt+Space",
         [](const SettingsStore &s) {
             return s.togglePanelShortcut() ? shortcutStoredText(*s.togglePanelShortcut()) : QString();
         },
         [](SettingsStore &s) { s.setTogglePanelShortcut(defaultTogglePanelShortcut()); },
         [](SettingsStore &s) { s.setTogglePanelShortcut(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Space)); },
         SIGNAL(togglePanelShortcutChanged(std::optional<QKeyCombination>))},
        {"defaultAction.timestamp", "settings.developer.defaultAction.timestamp", "time.iso", "time.local",
         [](const SettingsStore &s) { return s.defaultAction(DefaultActionKey::timestamp); },
         [](SettingsStore &s) { s.setDefaultAction("time.iso", DefaultActionKey::timestamp); },
         [](SettingsStore &s) { s.setDefaultAction("time.local", DefaultActionKey::timestamp); },
         SIGNAL(defaultActionsChanged())},
    };
    return settings;
}

const Setting &settingByKey(const QString &key)
{
    for (const Setting &setting : plainSettings()) {
        if (setting.key == key)
            return setting;
    }
    qFatal("no setting %s", qPrintable(key));
}

} // namespace

class tst_SettingsStore : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

    std::unique_ptr<SettingsStore> openStore(const QString &path)
    {
        return std::make_unique<SettingsStore>(std::make_unique<QSettings>(path, QSettings::IniFormat));
    }
    std::unique_ptr<SettingsStore> openStore() { return openStore(m_path); }
    QVariant storedValue(const QString &key) const
    {
        return QSettings(m_path, QSettings::IniFormat).value(key);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
    }

    void init()
    {
        static int run = 0;
        m_path = m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++run));
    }

    void defaults_data()
    {
        QTest::addColumn<QString>("key");
        for (const Setting &setting : plainSettings())
            QTest::newRow(qPrintable(setting.name)) << setting.key;
    }

    void defaults()
    {
        QFETCH(QString, key);
        const Setting &setting = settingByKey(key);
        const auto store = openStore();
        QCOMPARE(setting.text(*store), setting.defaultText);
        QVERIFY(store->defaultActions().isEmpty());
        QVERIFY(store->categoryActions().isEmpty());
        QVERIFY(!QFile::exists(m_path)); // reading writes nothing
    }

    void defaultActionFallsBackToFirstAllowedId_data()
    {
        QTest::addColumn<DefaultActionKey>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("json") << DefaultActionKey::json << "json.pretty";
        QTest::newRow("timestamp") << DefaultActionKey::timestamp << "time.iso";
        QTest::newRow("jwt") << DefaultActionKey::jwt << "jwt.payload";
    }

    void defaultActionFallsBackToFirstAllowedId()
    {
        QFETCH(DefaultActionKey, key);
        QFETCH(QString, expected);
        QCOMPARE(openStore()->defaultAction(key), expected);
    }

    // Each assignment writes its key and runs its callback, also with the value the
    // setting already has; observers hear only of real changes.
    void assignment_data() { defaults_data(); }

    void assignment()
    {
        QFETCH(QString, key);
        const Setting &setting = settingByKey(key);
        const auto store = openStore();
        std::optional<QSignalSpy> changed;
        if (setting.signal)
            changed.emplace(store.get(), setting.signal);
        const auto heard = [&] { return changed ? changed->count() : qsizetype(0); };
        const int signalStep = setting.signal ? 1 : 0;
        int calls = 0;
        if (setting.callback)
            (store.get()->*setting.callback) = [&] { ++calls; };
        const int callbackStep = setting.callback ? 1 : 0;

        setting.assignDefault(*store);
        // The default action's first assignment adds an entry to an empty map: a change.
        const int base = setting.key.contains("defaultAction") ? 1 : 0;
        QCOMPARE(heard(), base);
        QCOMPARE(calls, callbackStep);
        QCOMPARE(storedValue(key).toString(), setting.defaultText); // written although unchanged

        setting.assignOther(*store);
        QCOMPARE(setting.text(*store), setting.otherText);
        QCOMPARE(heard(), base + signalStep);
        QCOMPARE(calls, 2 * callbackStep);

        setting.assignOther(*store);
        QCOMPARE(heard(), base + signalStep);
        QCOMPARE(calls, 3 * callbackStep);

    }

    // Every setting set to another value reads back from the INI file, stored as text.
    void roundTrip()
    {
        {
            const auto store = openStore();
            for (const Setting &setting : plainSettings())
                setting.assignOther(*store);
        }
        const QByteArray file = readFile(m_path);
        const auto reopened = openStore();
        for (const Setting &setting : plainSettings()) {
            QCOMPARE(setting.text(*reopened), setting.otherText);
            QVERIFY2(file.contains(QString("\n%1=%2\n").arg(setting.key, setting.otherText).toUtf8()),
                     qPrintable(setting.key));
        }
    }

    // A stored value is read as the setting's value only in its exact stored form;
    // anything else reads as the default and stays in the file as it was.
    void storedValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *key, const char *stored, const char *expected) {
            QTest::newRow(name) << QString(key) << QByteArray(stored) << QString(expected);
        };
        row("retention day30", "settings.retention", "day30", "day30");
        row("retention capitalised", "settings.retention", "Day1", "forever");
        row("retention empty", "settings.retention", "", "forever");
        row("retention bytes", "settings.retention", "@ByteArray(day1)", "forever");
        row("retention list", "settings.retention", "day1, day7", "forever");
        row("position", "settings.panelPosition", "screenCenter", "screenCenter");
        row("position unknown", "settings.panelPosition", "center", "followCursor");
        row("appearance dark", "settings.appearance", "dark", "dark");
        row("appearance capitalised", "settings.appearance", "Dark", "auto");
        row("onboarding true", "onboarding.completed", "true", "true");
        row("onboarding yes", "onboarding.completed", "yes", "false");
        row("onboarding number", "onboarding.completed", "1", "false");
        row("image limit", "settings.history.imageLimit", "unlimited", "unlimited");
        row("image limit unknown", "settings.history.imageLimit", "2gb", "gb1");
        row("dedupe false", "settings.history.dedupe", "false", "false");
        row("dedupe text", "settings.history.dedupe", "no", "true");
        row("dedupe number", "settings.history.dedupe", "0", "true");
        row("zone utc", "settings.developer.timestampZone", "utc", "utc");
        row("zone capitalised", "settings.developer.timestampZone", "UTC", "local");
        row("highlight", "settings.developer.codeHighlight", "monochrome", "monochrome");
        row("highlight unknown", "settings.developer.codeHighlight", "mono", "vault");
        row("lock true", "settings.privacy.touchIDLock", "true", "true");
        row("lock capitalised", "settings.privacy.touchIDLock", "TRUE", "false");
        row("relock 0", "settings.privacy.relockInterval", "0", "0");
        row("relock 60", "settings.privacy.relockInterval", "60", "60");
        row("relock 900", "settings.privacy.relockInterval", "900", "900");
        row("relock 3600", "settings.privacy.relockInterval", "3600", "3600");
        row("relock 300", "settings.privacy.relockInterval", "300", "300");
        row("relock 42", "settings.privacy.relockInterval", "42", "300");
        row("relock negative", "settings.privacy.relockInterval", "-60", "300");
        row("relock fraction", "settings.privacy.relockInterval", "60.0", "300");
        row("relock text", "settings.privacy.relockInterval", "five", "300");
        row("relock bool", "settings.privacy.relockInterval", "true", "300");
        row("relock bytes", "settings.privacy.relockInterval", "@ByteArray(60)", "300");
        row("relock huge", "settings.privacy.relockInterval", "99999999999999999999", "300");
        row("shortcut", "shortcuts.togglePanel", "Ctrl+Alt+F5", "Ctrl+Alt+F5");
        row("shortcut cleared", "shortcuts.togglePanel", "", "");
        row("shortcut without Ctrl, Alt or Super", "shortcuts.togglePanel", "Shift+V", "Meta+Shift+V");
        row("shortcut plain Ctrl+V", "shortcuts.togglePanel", "Ctrl+V", "Meta+Shift+V");
        row("shortcut modifier alone", "shortcuts.togglePanel", "Ctrl+Alt", "Meta+Shift+V");
        row("shortcut of two chords", "shortcuts.togglePanel", "\"Ctrl+K, Ctrl+V\"", "Meta+Shift+V");
        row("shortcut garbage", "shortcuts.togglePanel", "Hyperspace+Q", "Meta+Shift+V");
        row("shortcut bytes", "shortcuts.togglePanel", "@ByteArray(Ctrl+Alt+V)", "Meta+Shift+V");
        row("default action", "settings.developer.defaultAction.timestamp", "time.local", "time.local");
        row("default action of another key", "settings.developer.defaultAction.timestamp", "json.minify",
            "time.iso");
    }

    void storedValues()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        writeFile(m_path, "[General]\n" + key.toUtf8() + "=" + stored + "\n");
        const QVariant before = storedValue(key);

        auto store = openStore();
        QCOMPARE(settingByKey(key).text(*store), expected);
        // Another setting written: the file is rewritten, the bad value kept as it was.
        store->setDefaultAction("jwt.header", DefaultActionKey::jwt);
        store.reset();
        QVERIFY(readFile(m_path).contains("jwt.header"));
        QCOMPARE(storedValue(key), before);
    }

    // One bad entry of the per-category guard actions is skipped on its own, and the
    // next change keeps the user's other choices.
    void categoryActionsSkipOnlyBadEntries()
    {
        writeFile(m_path, "[settings.guard.categoryActions]\n"
                          "cloudKey=3\naiKey=two\nbogus=1\njwt=7\napiKey=1\n"
                          "highEntropy=@ByteArray(2)\notp=-1\n");
        const QMap<SecretCategory, GuardAction> read = {
            {SecretCategory::cloudKey, GuardAction::drop}, {SecretCategory::apiKey, GuardAction::mask}};
        {
            const auto store = openStore();
            QCOMPARE(store->categoryActions(), read);
            QSignalSpy changed(store.get(), &SettingsStore::categoryActionsChanged);
            std::optional<GuardSettings> handed;
            store->onGuardSettingsChanged = [&](const GuardSettings &settings) { handed = settings; };

            QVERIFY(store->setCategoryAction(GuardAction::allow, SecretCategory::jwt, {"org.example.Vault"}));
            QMap<SecretCategory, GuardAction> expected = read;
            expected.insert(SecretCategory::jwt, GuardAction::allow);
            QCOMPARE(store->categoryActions(), expected);
            QCOMPARE(changed.count(), 1);
            GuardSettings guard = GuardSettings::defaults();
            guard.excludedBundleIDs = {"org.example.Vault"};
            guard.categoryActions = expected;
            QCOMPARE(handed, guard);

            // Back to its default: the entry goes from the map and the file.
            QVERIFY(store->setCategoryAction(GuardAction::selfDestruct, SecretCategory::cloudKey, {}));
            expected.remove(SecretCategory::cloudKey);
            QCOMPARE(store->categoryActions(), expected);
            QCOMPARE(changed.count(), 2);
            QCOMPARE(handed->categoryActions, expected);

            // Saved at once, before the store goes.
            const QByteArray file = readFile(m_path);
            QVERIFY(file.contains("jwt=0"));
            QVERIFY(file.contains("apiKey=1"));
            QVERIFY(!file.contains("cloudKey"));
            QVERIFY(!file.contains("bogus"));
        }
        QCOMPARE(openStore()->categoryActions(),
                 (QMap<SecretCategory, GuardAction>{{SecretCategory::apiKey, GuardAction::mask},
                                                     {SecretCategory::jwt, GuardAction::allow}}));
    }

    void setDefaultActionIgnoresIdsOfOtherKeys()
    {
        const auto store = openStore();
        QSignalSpy changed(store.get(), &SettingsStore::defaultActionsChanged);
        store->setDefaultAction("json.minify", DefaultActionKey::timestamp);
        QCOMPARE(store->defaultAction(DefaultActionKey::timestamp), "time.iso");
        QVERIFY(store->defaultActions().isEmpty());
        QCOMPARE(changed.count(), 0);
        QVERIFY(!storedValue("settings.developer.defaultAction.timestamp").isValid());
    }

    void replacingAMapWritesNothing()
    {
        const auto store = openStore();
        QSignalSpy changed(store.get(), &SettingsStore::categoryActionsChanged);
        int calls = 0;
        store->onGuardSettingsChanged = [&](const GuardSettings &) { ++calls; };
        store->setCategoryActions({{SecretCategory::otp, GuardAction::drop}});
        store->setCategoryActions({{SecretCategory::otp, GuardAction::drop}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(calls, 0);
        QVERIFY(QSettings(m_path, QSettings::IniFormat).allKeys().isEmpty());
    }

    void categoryDefaultAction_data()
    {
        QTest::addColumn<SecretCategory>("category");
        QTest::addColumn<GuardAction>("expected");
        for (SecretCategory category : allSecretCategories()) {
            QTest::newRow(qPrintable(rawValue(category)))
                << category
                << (category == SecretCategory::highEntropy ? GuardAction::mask : GuardAction::selfDestruct);
        }
    }

    void categoryDefaultAction()
    {
        QFETCH(SecretCategory, category);
        QFETCH(GuardAction, expected);
        QCOMPARE(SettingsStore::categoryDefaultAction(category), expected);
    }

    // The lock and guard settings are saved at once; a settings file that cannot be
    // written is reported, so the user is not left believing the lock is on.
    void failedSaveIsReported()
    {
        writeFile(m_dir.filePath("blocker"), "a file where a folder should be");
        const auto store = openStore(m_dir.filePath("blocker/settings.ini"));
        QSignalSpy failed(store.get(), &SettingsStore::saveFailed);
        int lockCalls = 0;
        store->onLockSettingsChanged = [&] { ++lockCalls; };

        QVERIFY(!store->setTouchIDLockEnabled(true));
        QVERIFY(!store->setRelockInterval(RelockInterval::hour1));
        QVERIFY(!store->setCategoryAction(GuardAction::drop, SecretCategory::otp, {}));
        QCOMPARE(failed.count(), 3);
        QCOMPARE(failed.at(0).at(0).toString(), "settings.privacy.touchIDLock");
        QCOMPARE(failed.at(1).at(0).toString(), "settings.privacy.relockInterval");
        QCOMPARE(failed.at(2).at(0).toString(), "settings.guard.categoryActions");
        // The change still applies for this run.
        QVERIFY(store->touchIDLockEnabled());
        QCOMPARE(lockCalls, 2);
    }

    void lockSettingsAreOnDiskAtOnce()
    {
        const auto store = openStore();
        QSignalSpy failed(store.get(), &SettingsStore::saveFailed);
        QVERIFY(store->setTouchIDLockEnabled(true));
        QVERIFY(readFile(m_path).contains("settings.privacy.touchIDLock=true"));
        QVERIFY(store->setRelockInterval(RelockInterval::immediately));
        QVERIFY(readFile(m_path).contains("settings.privacy.relockInterval=0"));
        QCOMPARE(failed.count(), 0);
    }

    void monochromeFlagFollowsCodeHighlight()
    {
        writeFile(m_path, "[General]\nsettings.developer.codeHighlight=monochrome\n");
        const auto store = openStore();
        QVERIFY(jsonHighlightMonochrome());
        store->setCodeHighlight(CodeHighlightChoice::vault);
        QVERIFY(!jsonHighlightMonochrome());
        store->setCodeHighlight(CodeHighlightChoice::monochrome);
        QVERIFY(jsonHighlightMonochrome());
        const auto fresh = openStore(m_dir.filePath("empty.ini"));
        QVERIFY(!jsonHighlightMonochrome());
    }

    void appearanceChoiceForcesTheTheme()
    {
        const auto store = openStore();
        store->setAppearance(AppearanceChoice::dark);
        QCOMPARE(Theme::shared().forcedAppearance(), Appearance::dark);
        QCOMPARE(Theme::shared().appearance(), Appearance::dark);
        store->setAppearance(AppearanceChoice::light);
        QCOMPARE(Theme::shared().appearance(), Appearance::light);
        store->setAppearance(AppearanceChoice::automatic);
        QCOMPARE(Theme::shared().forcedAppearance(), std::nullopt);
    }

    void defaultStoreIsTheUsersQuorvaneSettings()
    {
        {
            SettingsStore store;
            store.setPanelPosition(PanelPositionChoice::screenCenter);
        }
        QVERIFY(readFile(m_dir.filePath("config/Quorvane/Quorvane.conf"))
                    .contains("settings.panelPosition=screenCenter"));
    }
};

QTEST_MAIN(tst_SettingsStore)
#include "tst_SettingsStore.moc"
