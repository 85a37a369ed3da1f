#include "settings/SettingsNavigation.h"
#include "settings/SettingsPage.h"
#include "settings/VersionText.h"

#include <QSignalSpy>
#include <QTest>

class tst_SettingsNavigation : public QObject
{
    Q_OBJECT

private slots:
    void pagesInSidebarOrderWithTheirRawValues()
    {
        QStringList raw;
        for (SettingsPage page : SettingsPages::all()) {
            raw << SettingsPages::rawValue(page);
            QCOMPARE(SettingsPages::fromRawValue(SettingsPages::rawValue(page)), page);
        }
        QCOMPARE(raw, (QStringList{"general", "history", "privacy", "developer", "shortcuts", "permissions", "about"}));
        QCOMPARE(SettingsPages::title(SettingsPage::privacy), QStringLiteral("Privacy & Guard"));
    }

    void otherRawValuesGiveNoPage_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::newRow("empty") << QString();
        QTest::newRow("capitalised") << QStringLiteral("General");
        QTest::newRow("padded") << QStringLiteral(" about");
        QTest::newRow("title") << QStringLiteral("Privacy & Guard");
    }
    void otherRawValuesGiveNoPage()
    {
        QFETCH(QString, raw);
        QCOMPARE(SettingsPages::fromRawValue(raw), std::nullopt);
    }

    void assigningTheCurrentPageNotifiesNobodyButStillCallsTheAction()
    {
        SettingsNavigation nav;
        QCOMPARE(nav.page(), SettingsPage::general);
        QSignalSpy changed(&nav, &SettingsNavigation::pageChanged);
        QList<SettingsPage> actions;
        nav.setPage(SettingsPage::history); // no action yet: only recorded
        nav.setOnPageChange([&](SettingsPage page) { actions << page; });
        nav.setPage(SettingsPage::history);
        nav.setPage(SettingsPage::about);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(actions, (QList<SettingsPage>{SettingsPage::history, SettingsPage::about}));
        QCOMPARE(nav.page(), SettingsPage::about);
    }

    void versionTextShowsAQuestionMarkForWhatIsMissing_data()
    {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<std::optional<QString>>("build");
        QTest::addColumn<QString>("text");
        QTest::newRow("both") << std::optional<QString>("1.4.2") << std::optional<QString>("87")
                              << QStringLiteral("Quorvane 1.4.2 \u00B7 build 87");
        QTest::newRow("no version") << std::optional<QString>() << std::optional<QString>("87")
                                    << QStringLiteral("Quorvane ? \u00B7 build 87");
        QTest::newRow("no build") << std::optional<QString>("1.4.2") << std::optional<QString>()
                                  << QStringLiteral("Quorvane 1.4.2 \u00B7 build ?");
    }
    void versionTextShowsAQuestionMarkForWhatIsMissing()
    {
        QFETCH(std::optional<QString>, version);
        QFETCH(std::optional<QString>, build);
        QFETCH(QString, text);
        QCOMPARE(versionText(version, build), text);
    }
};

QTEST_GUILESS_MAIN(tst_SettingsNavigation)
#include "tst_SettingsNavigation.moc"
