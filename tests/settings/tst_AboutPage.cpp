/*
 * Drives the about page with the fixture's context: the update controls must be off and disabled,
 * and the replay button must reach the context's callback. The version line is checked on its own,
 * as the text that the page must also show in one of its labels.
 */
#include "SettingsFixture.h"

#include "design/OutlineButton.h"
#include "design/TealToggle.h"
#include "settings/AboutPage.h"
#include "settings/VersionText.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

class tst_AboutPage : public QObject
{
    Q_OBJECT

private slots:
    void withoutAnUpdateMechanismUpdatesAreOffAndSaySo()
    {
        // The context holds pointers into the fixture, so the fixture is declared first and
        // outlives the page.
        SettingsFixture f;
        AboutPage page(f.context());
        page.show();
        QVERIFY(!page.autoCheckToggle()->isChecked());
        QVERIFY(!page.autoCheckToggle()->isEnabled());
        QVERIFY(!page.checkButton()->isEnabled());
        // The click falls inside a disabled toggle and must change nothing.
        QTest::mouseClick(page.autoCheckToggle(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!page.autoCheckToggle()->isChecked());
        QStringList texts;
        // Searching every label keeps the test independent of where the page puts the two texts.
        for (QLabel *label : page.findChildren<QLabel *>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Updates aren’t set up in this build.")));
        QVERIFY(texts.contains(versionText()));
    }

    // Every build records its number (git describe of the checkout, else the version):
    // the line never shows "?".
    void versionLineCarriesARealBuildNumber()
    {
        const QString text = versionText();
        // The anchors make the whole line count: three dotted numbers, then a build of one or more
        // listed characters, such as 1.2.3-4-gabc.
        QVERIFY2(QRegularExpression(QStringLiteral("^Quorvane \\d+\\.\\d+\\.\\d+ \u00B7 build [0-9A-Za-z._+~-]+$"))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        QVERIFY(!text.contains(u'?'));
    }

    void replayShowsTheWalkthroughAgain()
    {
        SettingsFixture f;
        AboutPage page(f.context());
        page.show();
        QTest::mouseClick(page.replayButton(), Qt::LeftButton);
        // The callback in the fixture's context raises this counter, so one click must call it
        // exactly once.
        QCOMPARE(f.replays, 1);
    }
};

QTEST_MAIN(tst_AboutPage)
#include "tst_AboutPage.moc"
