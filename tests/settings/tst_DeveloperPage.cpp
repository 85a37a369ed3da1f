/*
 * Checks that the developer page and the settings store stay in step in both directions. Clicks on
 * a segmented control must reach the settings file, and values set on the store must show up in a
 * page that is already open. The page takes the store alone, not the whole settings context. A new
 * fixture for each run means that it starts from an empty settings file.
 */
#include "SettingsFixture.h"

#include "settings/DeveloperPage.h"
#include "settings/LedgerSegmented.h"

#include <QApplication>
#include <QTest>

class tst_DeveloperPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;

    // Finds the control that a data row names. Names other than "zone" and "highlight" must be raw
    // values of a DefaultActionKey such as "json", because the optional is dereferenced without a
    // check.
    static LedgerSegmented *control(DeveloperPage &page, const QString &name)
    {
        if (name == QLatin1String("zone"))
            return page.timestampZoneControl();
        if (name == QLatin1String("highlight"))
            return page.codeHighlightControl();
        return page.defaultActionControl(*defaultActionKeyFromRawValue(name));
    }

private slots:
    // Qt Test calls init() and cleanup() around each data row too, so no row sees what another one
    // stored.
    void init() { m_fixture = std::make_unique<SettingsFixture>(); }
    void cleanup() { m_fixture.reset(); }

    void withNothingStoredTheFirstOptionsAreSelected()
    {
        DeveloperPage page(*m_fixture->store);
        QCOMPARE(page.timestampZoneControl()->accessibleDescription(), QStringLiteral("Local"));
        QCOMPARE(page.codeHighlightControl()->accessibleDescription(), QStringLiteral("Vault colors"));
        QCOMPARE(page.defaultActionControl(DefaultActionKey::json)->accessibleDescription(), QStringLiteral("Format"));
        QCOMPARE(page.defaultActionControl(DefaultActionKey::timestamp)->accessibleDescription(),
                 QStringLiteral("ISO 8601"));
        QCOMPARE(page.defaultActionControl(DefaultActionKey::jwt)->accessibleDescription(),
                 QStringLiteral("Decode payload"));
    }

    // The rows with index 0 click the option that is already selected. Nothing is stored at that
    // point and stored() would return an empty string, so these rows show that such a click still
    // writes the value.
    void eachControlWritesItsSetting_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("utc") << "zone" << 1 << "settings.developer.timestampZone" << "utc";
        QTest::newRow("local") << "zone" << 0 << "settings.developer.timestampZone" << "local";
        QTest::newRow("monochrome") << "highlight" << 1 << "settings.developer.codeHighlight" << "monochrome";
        QTest::newRow("vault") << "highlight" << 0 << "settings.developer.codeHighlight" << "vault";
        QTest::newRow("minify") << "json" << 1 << "settings.developer.defaultAction.json" << "json.minify";
        QTest::newRow("local time") << "timestamp" << 1 << "settings.developer.defaultAction.timestamp"
                                    << "time.local";
        QTest::newRow("header") << "jwt" << 1 << "settings.developer.defaultAction.jwt" << "jwt.header";
        QTest::newRow("payload") << "jwt" << 0 << "settings.developer.defaultAction.jwt" << "jwt.payload";
    }
    void eachControlWritesItsSetting()
    {
        QFETCH(QString, control);
        QFETCH(int, index);
        QFETCH(QString, key);
        QFETCH(QString, text);
        DeveloperPage page(*m_fixture->store);
        page.show();
        // The class name is needed here because the fetched string `control` hides the static
        // function.
        LedgerSegmented *segments = tst_DeveloperPage::control(page, control);
        QTest::mouseClick(segments, Qt::LeftButton, {}, segments->segmentRect(index).center().toPoint());
        // Read through a separate QSettings object over the same INI file, so a value kept only
        // inside the store would not pass.
        QCOMPARE(m_fixture->stored(key), text);
        QCOMPARE(segments->selection(), segments->options()[index].value);
    }

    void controlsFollowChangesMadeElsewhere()
    {
        DeveloperPage page(*m_fixture->store);
        // The page was built before these changes, and none of the three values is its default.
        // The descriptions can match only if the page follows the store.
        m_fixture->store->set(SettingsKey::timestampZone, TimestampZone(TimestampZone::utc).rawValue());
        m_fixture->store->set(SettingsKey::codeHighlight, rawValue(CodeHighlightChoice::monochrome));
        m_fixture->store->set(defaultActionSetting(DefaultActionKey::timestamp), QStringLiteral("time.local"));
        QCOMPARE(page.timestampZoneControl()->accessibleDescription(), QStringLiteral("UTC"));
        QCOMPARE(page.codeHighlightControl()->accessibleDescription(), QStringLiteral("Monochrome"));
        QCOMPARE(page.defaultActionControl(DefaultActionKey::timestamp)->accessibleDescription(),
                 QStringLiteral("Local time"));
    }

    void optionsAreTheAllowedIdsInTheirOrder()
    {
        DeveloperPage page(*m_fixture->store);
        for (DefaultActionKey key : defaultActionKeyNames.allCases()) {
            QStringList ids;
            // The comparison covers order as well as content. The indexes in the click test rely
            // on that order: for JSON, index 1 must be "json.minify".
            for (const ChoiceOption &option : page.defaultActionControl(key)->options())
                ids << option.value.toString();
            QCOMPARE(ids, allowedDefaultActions(key));
        }
    }
};

QTEST_MAIN(tst_DeveloperPage)
#include "tst_DeveloperPage.moc"
