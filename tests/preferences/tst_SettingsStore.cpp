/*
 * Checks how a settings store reads, writes and announces its settings, using real INI files in a
 * temporary directory. One table of settings drives the tests of defaults, assignment and round
 * trips: their data rows carry just the stored key, and the test finds the table entry again by
 * that key. Tests of stored text write the file first and open the store afterwards, since the
 * store is to read what is already there. Signal spies count the announcements, and the file is
 * read back separately to see what was saved. Each data row gets a fresh path, so no row meets
 * another's file.
 */
#include "preferences/SettingsStore.h"
#include "preferences/ShortcutCombination.h"

#include "TestFiles.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

namespace {

// One setting: its key, its stored name, how its value reads as stored text, and its
// default and another value in the form handed to set.
struct Setting
{
    QString name;
    // The key used in calls to the store, while key below is the text under which the value stands
    // in the file.
    SettingsKey settingsKey;
    QString key;
    // The text form is compared with what is read, the QVariant form is passed to set. They differ
    // in type for some settings: the relock interval has the text "300" and the number 300.
    QString defaultText;
    QString otherText;
    QVariant defaultValue;
    // Must differ from defaultValue, because assignment() expects exactly one change when going
    // from one to the other.
    QVariant otherValue;
    // Reads through the setting's own getter where that yields text or a raw value. The panel
    // shortcut goes through value() instead, as its getter returns an optional key combination.
    std::function<QString(const SettingsStore &)> text;
};

// Gives the same words QSettings writes for a bool in an INI file, so one text serves for both the
// getter and the stored value.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The stored names and defaults of the users' settings files, written out here rather
// than taken from the code: a change to one must fail this table.
const QList<Setting> &plainSettings()
{
    // Built on the first call and kept until the program ends, which lets settingByKey hand out
    // references into it. An entry added here is picked up by defaults, assignment and roundTrip.
    // The per-category guard actions have no entry: they are a map with a group of its own in the
    // file, and set refuses their key.
    static const QList<Setting> settings = {
        {"retention", SettingsKey::retention, "settings.retention", "forever", "day7", "forever", "day7",
         [](const SettingsStore &s) { return rawValue(s.retention()); }},
        {"panelPosition", SettingsKey::panelPosition, "settings.panelPosition", "followCursor", "underMenuBar",
         "followCursor", "underMenuBar", [](const SettingsStore &s) { return rawValue(s.panelPosition()); }},
        {"appearance", SettingsKey::appearance, "settings.appearance", "auto", "dark", "auto", "dark",
         [](const SettingsStore &s) { return rawValue(s.appearance()); }},
        {"onboardingCompleted", SettingsKey::onboardingCompleted, "onboarding.completed", "false", "true", false, true,
         [](const SettingsStore &s) { return boolText(s.onboardingCompleted()); }},
        {"imageLimit", SettingsKey::imageLimit, "settings.history.imageLimit", "gb1", "mb500", "gb1", "mb500",
         [](const SettingsStore &s) { return rawValue(s.imageLimit()); }},
        {"dedupeEnabled", SettingsKey::dedupeEnabled, "settings.history.dedupe", "true", "false", true, false,
         [](const SettingsStore &s) { return boolText(s.dedupeEnabled()); }},
        {"timestampZone", SettingsKey::timestampZone, "settings.developer.timestampZone", "local", "utc", "local", "utc",
         [](const SettingsStore &s) { return s.timestampZone().rawValue(); }},
        {"codeHighlight", SettingsKey::codeHighlight, "settings.developer.codeHighlight", "vault", "monochrome", "vault",
         "monochrome", [](const SettingsStore &s) { return rawValue(s.codeHighlight()); }},
        {"touchIDLockEnabled", SettingsKey::touchIDLockEnabled, "settings.privacy.touchIDLock", "false", "true", false,
         true, [](const SettingsStore &s) { return boolText(s.touchIDLockEnabled()); }},
        {"relockInterval", SettingsKey::relockInterval, "settings.privacy.relockInterval", "300", "900", 300, 900,
         [](const SettingsStore &s) { return QString::number(rawValue(s.relockInterval())); }},
        {"togglePanelShortcut", SettingsKey::togglePanelShortcut, "shortcuts.togglePanel", "Meta+Shift+V",
         "Ctrl+Alt+Space", "Meta+Shift+V", "Ctrl+Alt+Space",
         [](const SettingsStore &s) { return s.value(SettingsKey::togglePanelShortcut).toString(); }},
        {"defaultAction.json", SettingsKey::defaultActionJson, "settings.developer.defaultAction.json", "json.pretty",
         "json.minify", "json.pretty", "json.minify",
         [](const SettingsStore &s) { return s.defaultAction(DefaultActionKey::json); }},
        {"defaultAction.timestamp", SettingsKey::defaultActionTimestamp, "settings.developer.defaultAction.timestamp",
         "time.iso", "time.local", "time.iso", "time.local",
         [](const SettingsStore &s) { return s.defaultAction(DefaultActionKey::timestamp); }},
        {"defaultAction.jwt", SettingsKey::defaultActionJwt, "settings.developer.defaultAction.jwt", "jwt.payload",
         "jwt.header", "jwt.payload", "jwt.header",
         [](const SettingsStore &s) { return s.defaultAction(DefaultActionKey::jwt); }},
    };
    return settings;
}

const Setting &settingByKey(const QString &key)
{
    for (const Setting &setting : plainSettings()) {
        if (setting.key == key)
            return setting;
    }
    // qFatal does not return, so no value is needed after the loop; a row whose key is not in the
    // table ends the whole run.
    qFatal("no setting %s", qPrintable(key));
}

// How often the spy heard the key.
qsizetype heard(const QSignalSpy &spy, SettingsKey key)
{
    // Works for both changed and assigned, as each carries the settings key as its first argument.
    // Comparing this count with spy.count() shows whether another key was announced too.
    return std::count_if(spy.cbegin(), spy.cend(),
                         [key](const QList<QVariant> &arguments) { return arguments.at(0).value<SettingsKey>() == key; });
}

} // namespace

class tst_SettingsStore : public QObject
{
    Q_OBJECT

private:
    // Holds every file the tests write and is removed together with the test object.
    QTemporaryDir m_dir;
    // Set anew by init() before each test function and each data row; openStore() and
    // storedValue() both work on it.
    QString m_path;

    std::unique_ptr<SettingsStore> openStore(const QString &path)
    {
        // The store takes ownership of the QSettings, so destroying the store also destroys it and
        // thereby flushes pending values to the file.
        return std::make_unique<SettingsStore>(std::make_unique<QSettings>(path, QSettings::IniFormat));
    }
    std::unique_ptr<SettingsStore> openStore() { return openStore(m_path); }
    QVariant storedValue(const QString &key) const
    {
        // QSettings objects on the same path within one process share their data, so this sees a
        // value set by an open store even before it is on disk. Tests that must prove the bytes
        // are in the file use readFile instead.
        return QSettings(m_path, QSettings::IniFormat).value(key);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Set before the first test runs, so that a store opened at its default place, as in the
        // last test, writes below the temporary directory and not into the configuration of
        // whoever runs the tests.
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
    }

    void init()
    {
        // Static, so the number keeps rising over all tests and rows: settings-1.ini,
        // settings-2.ini and so on. A reused name could bring back values from an earlier row.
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
        // The generic value() must agree with the typed getter when nothing is stored, so the
        // default may not live in the getter alone.
        QCOMPARE(store->value(setting.settingsKey).toString(), setting.defaultText);
        QCOMPARE(SettingsStore::storedName(setting.settingsKey), setting.key);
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

    // Each assignment writes its key and is announced as assigned, also with the value
    // the setting already has; changed is heard once per real change, and only for
    // that key.
    void assignment_data() { defaults_data(); }

    // Makes four assignments: default, other, other, default. The count of changed goes 0, 1, 1, 2
    // while assigned goes 1, 2, 3, 4.
    void assignment()
    {
        QFETCH(QString, key);
        const Setting &setting = settingByKey(key);
        const auto store = openStore();
        QSignalSpy changed(store.get(), &SettingsStore::changed);
        QSignalSpy assigned(store.get(), &SettingsStore::assigned);

        QVERIFY(store->set(setting.settingsKey, setting.defaultValue));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(heard(assigned, setting.settingsKey), 1);
        // With no file at the start, a stored value can only come from this assignment, even
        // though it equals the default.
        QCOMPARE(storedValue(key).toString(), setting.defaultText); // written although unchanged

        QVERIFY(store->set(setting.settingsKey, setting.otherValue));
        QCOMPARE(setting.text(*store), setting.otherText);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(heard(changed, setting.settingsKey), 1);
        QCOMPARE(heard(assigned, setting.settingsKey), 2);
        QCOMPARE(storedValue(key).toString(), setting.otherText);

        QVERIFY(store->set(setting.settingsKey, setting.otherValue));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(heard(assigned, setting.settingsKey), 3);

        QVERIFY(store->set(setting.settingsKey, setting.defaultValue));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(heard(changed, setting.settingsKey), 2);
        QCOMPARE(assigned.count(), 4); // no other key was heard of
    }

    // A value the setting does not take changes nothing and writes nothing.
    void refusedValues_data()
    {
        QTest::addColumn<SettingsKey>("settingsKey");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("retention unknown") << SettingsKey::retention << QVariant("day2");
        // The wrong type is refused as well as the wrong word: retention takes text, and the
        // number is not converted.
        QTest::newRow("retention as a number") << SettingsKey::retention << QVariant(1);
        QTest::newRow("position capitalised") << SettingsKey::panelPosition << QVariant("ScreenCenter");
        // QVariant would turn the text "no" into true, so this row fails if set relies on
        // toBool().
        QTest::newRow("dedupe as text") << SettingsKey::dedupeEnabled << QVariant("no");
        QTest::newRow("zone capitalised") << SettingsKey::timestampZone << QVariant("UTC");
        QTest::newRow("relock 42") << SettingsKey::relockInterval << QVariant(42);
        // The bytes spell an allowed shortcut, and toString() would accept them; the refusal rests
        // on the type of the value alone.
        QTest::newRow("shortcut as bytes") << SettingsKey::togglePanelShortcut << QVariant(QByteArray("Ctrl+Alt+V"));
        // The id is a valid one, but for json; each default action takes just the ids of its own
        // key.
        QTest::newRow("default action of another key") << SettingsKey::defaultActionTimestamp
                                                        << QVariant("json.minify");
        // The guard actions are changed through setCategoryAction or setCategoryActions, not
        // through the general set.
        QTest::newRow("guard actions") << SettingsKey::categoryActions << QVariant("cloudKey");
    }

    void refusedValues()
    {
        QFETCH(SettingsKey, settingsKey);
        QFETCH(QVariant, value);
        const auto store = openStore();
        // Taken before the attempt; as no file exists yet, this is the default.
        const QVariant before = store->value(settingsKey);
        QSignalSpy changed(store.get(), &SettingsStore::changed);
        QSignalSpy assigned(store.get(), &SettingsStore::assigned);
        QVERIFY(!store->set(settingsKey, value));
        QCOMPARE(store->value(settingsKey), before);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(assigned.count(), 0);
        // The file did not exist before, so its absence shows that the refused value was not
        // written.
        QVERIFY(!QFile::exists(m_path));
    }

    // Every setting set to another value reads back from the INI file, stored as text.
    void roundTrip()
    {
        {
            // The inner scope destroys the store before the file is read, which makes sure all
            // values have been flushed.
            const auto store = openStore();
            for (const Setting &setting : plainSettings())
                QVERIFY(store->set(setting.settingsKey, setting.otherValue));
        }
        const QByteArray file = readFile(m_path);
        const auto reopened = openStore();
        for (const Setting &setting : plainSettings()) {
            QCOMPARE(setting.text(*reopened), setting.otherText);
            // The newlines on both sides demand the whole line, so a quoted value or an @-encoded
            // one fails. The dots in the keys make no INI groups, so each is a plain line in the
            // General section, and its header supplies the newline before the first one.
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
        // An empty text is a stored value, but no retention has that name.
        row("retention empty", "settings.retention", "", "forever");
        // QSettings decodes @ByteArray(...) into a QByteArray, so the right word arrives in the
        // wrong type and does not count.
        row("retention bytes", "settings.retention", "@ByteArray(day1)", "forever");
        // An unquoted comma makes QSettings return a string list, not one string.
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
        // Only the words true and false count: 0 does not switch dedupe off, just as 1 does not
        // complete the onboarding above.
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
        // Equal to 60 as a number, but not written as it is stored, so it falls back to 300.
        row("relock fraction", "settings.privacy.relockInterval", "60.0", "300");
        row("relock text", "settings.privacy.relockInterval", "five", "300");
        row("relock bool", "settings.privacy.relockInterval", "true", "300");
        row("relock bytes", "settings.privacy.relockInterval", "@ByteArray(60)", "300");
        // Too large even for a 64-bit integer; the failed conversion must give the default and not
        // some cut-off number.
        row("relock huge", "settings.privacy.relockInterval", "99999999999999999999", "300");
        row("shortcut", "shortcuts.togglePanel", "Ctrl+Alt+F5", "Ctrl+Alt+F5");
        // For the shortcut, empty text is a value of its own, meaning cleared, and must not turn
        // into the default.
        row("shortcut cleared", "shortcuts.togglePanel", "", "");
        // Any text is kept: which combinations are allowed is the shortcut's own rule.
        row("shortcut garbage", "shortcuts.togglePanel", "Hyperspace+Q", "Hyperspace+Q");
        // Keeping any text does not extend to bytes: the type is still checked.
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
        // Keys without a slash belong to the General section, so the line is found under the same
        // name the store uses.
        writeFile(m_path, "[General]\n" + key.toUtf8() + "=" + stored + "\n");
        // Remembered as QSettings parses it, type included, so a list or a byte array must come
        // back as the same kind of value.
        const QVariant before = storedValue(key);

        auto store = openStore();
        QCOMPARE(settingByKey(key).text(*store), expected);
        // Another setting written: the file is rewritten, the bad value kept as it was.
        store->set(SettingsKey::defaultActionJwt, "jwt.header");
        // Destroying the store flushes the file. The jwt default action serves as the other
        // setting because no row tests it, so the write cannot touch the value under test.
        store.reset();
        // Proves that the file really was rewritten; without this the next comparison would also
        // hold for a file nobody had touched.
        QVERIFY(readFile(m_path).contains("jwt.header"));
        QCOMPARE(storedValue(key), before);
    }

    // The panel shortcut reads as its combination: text that is not one allowed
    // combination reads as the default, an empty one as none (the user cleared it).
    void togglePanelShortcut_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected"); // the combination's stored text, empty for none
        QTest::newRow("allowed") << QByteArray("Ctrl+Alt+F5") << "Ctrl+Alt+F5";
        QTest::newRow("cleared") << QByteArray("") << "";
        // A null array, unlike the empty one above, tells the test to write no file at all.
        QTest::newRow("nothing stored") << QByteArray() << "Meta+Shift+V";
        QTest::newRow("without Ctrl, Alt or Super") << QByteArray("Shift+V") << "Meta+Shift+V";
        QTest::newRow("plain Ctrl+V") << QByteArray("Ctrl+V") << "Meta+Shift+V";
        QTest::newRow("modifier alone") << QByteArray("Ctrl+Alt") << "Meta+Shift+V";
        // The quotes keep the comma inside one string, so the row tests two chords in one text and
        // not a string list.
        QTest::newRow("two chords") << QByteArray("\"Ctrl+K, Ctrl+V\"") << "Meta+Shift+V";
        QTest::newRow("garbage") << QByteArray("Hyperspace+Q") << "Meta+Shift+V";
        QTest::newRow("bytes") << QByteArray("@ByteArray(Ctrl+Alt+V)") << "Meta+Shift+V";
    }

    void togglePanelShortcut()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        // isNull and not isEmpty: an empty array must still write the line, as that is the cleared
        // shortcut.
        if (!stored.isNull())
            writeFile(m_path, "[General]\nshortcuts.togglePanel=" + stored + "\n");
        const auto store = openStore();
        const std::optional<QKeyCombination> combination = store->togglePanelShortcut();
        // No combination becomes an empty text and so matches the "cleared" row, while a fallback
        // to the default would give Meta+Shift+V.
        QCOMPARE(combination ? shortcutStoredText(*combination) : QString(), expected);
    }

    // One bad entry of the per-category guard actions is skipped on its own, and the
    // next change keeps the user's other choices.
    void categoryActionsSkipOnlyBadEntries()
    {
        // Two entries are good: cloudKey=3 reads as drop and apiKey=1 as mask. The others each
        // fail in their own way: a word for a number, an unknown category, a number above the
        // actions, bytes, and a number below them.
        writeFile(m_path, "[settings.guard.categoryActions]\n"
                          "cloudKey=3\naiKey=two\nbogus=1\njwt=7\napiKey=1\n"
                          "highEntropy=@ByteArray(2)\notp=-1\n");
        const QMap<SecretCategory, GuardAction> read = {
            {SecretCategory::cloudKey, GuardAction::drop}, {SecretCategory::apiKey, GuardAction::mask}};
        {
            const auto store = openStore();
            QCOMPARE(store->categoryActions(), read);
            QSignalSpy changed(store.get(), &SettingsStore::changed);
            QSignalSpy assigned(store.get(), &SettingsStore::assigned);

            QVERIFY(store->setCategoryAction(GuardAction::allow, SecretCategory::jwt));
            // The expected map starts from what was read, so losing cloudKey or apiKey when jwt is
            // set would show up here.
            QMap<SecretCategory, GuardAction> expected = read;
            expected.insert(SecretCategory::jwt, GuardAction::allow);
            QCOMPARE(store->categoryActions(), expected);
            QCOMPARE(heard(changed, SettingsKey::categoryActions), 1);

            // Back to its default: the entry goes from the map and the file.
            QVERIFY(store->setCategoryAction(GuardAction::selfDestruct, SecretCategory::cloudKey));
            expected.remove(SecretCategory::cloudKey);
            QCOMPARE(store->categoryActions(), expected);
            QCOMPARE(heard(changed, SettingsKey::categoryActions), 2);

            // The same action again: saved and assigned, but no change.
            QVERIFY(store->setCategoryAction(GuardAction::allow, SecretCategory::jwt));
            QCOMPARE(changed.count(), 2);
            // Three calls, three announcements of assigned, but only the first two altered the
            // map.
            QCOMPARE(heard(assigned, SettingsKey::categoryActions), 3);

            // Saved at once, before the store goes.
            const QByteArray file = readFile(m_path);
            // The new action, allow, is stored as 0 and has replaced the unusable 7.
            QVERIFY(file.contains("jwt=0"));
            QVERIFY(file.contains("apiKey=1"));
            QVERIFY(!file.contains("cloudKey"));
            // Saving the actions clears out an entry with an unknown name, whereas a bad value of
            // a plain setting stays in the file, as storedValues() checks.
            QVERIFY(!file.contains("bogus"));
        }
        // A second store sees the choices from the file alone, after the first one is gone.
        QCOMPARE(openStore()->categoryActions(),
                 (QMap<SecretCategory, GuardAction>{{SecretCategory::apiKey, GuardAction::mask},
                                                     {SecretCategory::jwt, GuardAction::allow}}));
    }

    void setDefaultActionIgnoresIdsOfOtherKeys()
    {
        const auto store = openStore();
        QSignalSpy changed(store.get(), &SettingsStore::changed);
        QVERIFY(!store->set(defaultActionSetting(DefaultActionKey::timestamp), "json.minify"));
        QCOMPARE(store->defaultAction(DefaultActionKey::timestamp), "time.iso");
        QCOMPARE(changed.count(), 0);
        // An invalid QVariant means the key is absent, so neither the refused id nor the default
        // was stored.
        QVERIFY(!storedValue("settings.developer.defaultAction.timestamp").isValid());
    }

    // setCategoryActions replaces the whole map in memory only. It announces changed when the map
    // differs, so once for these two equal calls, and never assigned, in contrast to
    // setCategoryAction, which saves and announces each call.
    void replacingAMapWritesNothing()
    {
        const auto store = openStore();
        QSignalSpy changed(store.get(), &SettingsStore::changed);
        QSignalSpy assigned(store.get(), &SettingsStore::assigned);
        store->setCategoryActions({{SecretCategory::otp, GuardAction::drop}});
        store->setCategoryActions({{SecretCategory::otp, GuardAction::drop}});
        QCOMPARE(heard(changed, SettingsKey::categoryActions), 1);
        QCOMPARE(assigned.count(), 0);
        // Because QSettings objects on one path share their data, this would also find values that
        // were set but not yet flushed.
        QVERIFY(QSettings(m_path, QSettings::IniFormat).allKeys().isEmpty());
    }

    void categoryDefaultAction_data()
    {
        QTest::addColumn<SecretCategory>("category");
        QTest::addColumn<GuardAction>("expected");
        // Runs over the full list of categories, so a new one gets a row by itself and is expected
        // to default to selfDestruct; highEntropy is the one exception, with mask.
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
        // A plain file in place of the parent folder makes saving fail whatever rights the tests
        // run with, which taking away write permission would not do for a superuser.
        writeFile(m_dir.filePath("blocker"), "a file where a folder should be");
        const auto store = openStore(m_dir.filePath("blocker/settings.ini"));
        QSignalSpy failed(store.get(), &SettingsStore::saveFailed);
        QSignalSpy assigned(store.get(), &SettingsStore::assigned);

        QVERIFY(!store->set(SettingsKey::touchIDLockEnabled, true));
        QVERIFY(!store->set(SettingsKey::relockInterval, rawValue(RelockInterval::hour1)));
        QVERIFY(!store->setCategoryAction(GuardAction::drop, SecretCategory::otp));
        // One report for each of the three calls, in the order they were made; the lines below
        // check that each names its own setting.
        QCOMPARE(failed.count(), 3);
        QCOMPARE(failed.at(0).at(0).value<SettingsKey>(), SettingsKey::touchIDLockEnabled);
        QCOMPARE(failed.at(1).at(0).value<SettingsKey>(), SettingsKey::relockInterval);
        QCOMPARE(failed.at(2).at(0).value<SettingsKey>(), SettingsKey::categoryActions);
        // The change still applies for this run.
        QVERIFY(store->touchIDLockEnabled());
        // Here false means "not saved": the value is in force and was announced as assigned. For a
        // refused value, in refusedValues(), false comes with no announcement and no change.
        QCOMPARE(assigned.count(), 3);
    }

    void lockSettingsAreOnDiskAtOnce()
    {
        const auto store = openStore();
        QSignalSpy failed(store.get(), &SettingsStore::saveFailed);
        QVERIFY(store->set(SettingsKey::touchIDLockEnabled, true));
        // The store is still open, so the value must have been flushed before set returned. The
        // raw file is read because storedValue() would also see a value held in memory.
        QVERIFY(readFile(m_path).contains("settings.privacy.touchIDLock=true"));
        // The interval "immediately" is stored as 0, so zero must be written like any other value
        // and not be taken for nothing set.
        QVERIFY(store->set(SettingsKey::relockInterval, rawValue(RelockInterval::immediately)));
        QVERIFY(readFile(m_path).contains("settings.privacy.relockInterval=0"));
        QCOMPARE(failed.count(), 0);
    }

    void defaultStoreIsTheUsersQuorvaneSettings()
    {
        {
            // Built without a QSettings of its own, this store chooses the default place. The
            // scope ends before the file is read, so that the value has been flushed.
            SettingsStore store;
            store.set(SettingsKey::panelPosition, rawValue(PanelPositionChoice::screenCenter));
        }
        // The folder and file name are spelled out because users' existing settings are found
        // under them; the config part is the directory set in initTestCase().
        QVERIFY(readFile(m_dir.filePath("config/Quorvane/Quorvane.conf"))
                    .contains("settings.panelPosition=screenCenter"));
    }
};

QTEST_MAIN(tst_SettingsStore)
#include "tst_SettingsStore.moc"
