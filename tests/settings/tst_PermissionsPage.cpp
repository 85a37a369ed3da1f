#include "SettingsFixture.h"

#include "capture/PasteboardMarker.h"
#include "design/MonoTag.h"
#include "design/OutlineButton.h"
#include "settings/PermissionsPage.h"

#include <QAccessible>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Grant = PermissionsPage::Row;
using Status = PermissionsPage::Status;

Q_DECLARE_METATYPE(LoginItem::Status)
Q_DECLARE_METATYPE(StatusDot::Level)

class tst_PermissionsPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsFixture> m_fixture;
    std::unique_ptr<PermissionsPage> m_page;

    SettingsFixture &fixture() { return *m_fixture; }

    // Shows the page and waits for its first refresh, clip count included.
    PermissionsPage &openPage()
    {
        m_page = std::make_unique<PermissionsPage>(fixture().context());
        QSignalSpy refreshed(m_page.get(), &PermissionsPage::refreshed);
        m_page->show();
        if (!refreshed.wait(60000))
            qFatal("the page never refreshed");
        return *m_page;
    }

    void refreshAndWait(PermissionsPage &page)
    {
        QSignalSpy refreshed(&page, &PermissionsPage::refreshed);
        page.refresh();
        QVERIFY(refreshed.wait(60000));
    }

    QString value(PermissionsPage &page, const QString &key)
    {
        for (const auto &[k, v] : page.diagnosticsPairs()) {
            if (k == key)
                return v;
        }
        return {};
    }

private slots:
    void init()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_fixture = std::make_unique<SettingsFixture>();
    }

    void cleanup()
    {
        m_page.reset();
        m_fixture.reset();
    }

    // Reading the clipboard needs no grant on Linux: the row is fine and offers nothing.
    void pasteboardAccessIsAllowed()
    {
        PermissionsPage &page = openPage();
        QCOMPARE(page.status(Grant::pasteboard), (Status{StatusDot::Level::ok, QStringLiteral("allowed")}));
        QVERIFY(!page.actionButton(Grant::pasteboard));
    }

    // One state, one word: a row's tag, what a screen reader says of the row and the
    // diagnostics line all read the same value, in words.
    void eachTagReadsItsReportValue_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<LoginItem::Status>("login");
        QTest::addColumn<QStringList>("values"); // clipboard, Accessibility, launch at login
        QTest::newRow("granted, on") << true << LoginItem::Status::enabled
                                     << QStringList{"allowed", "granted", "on"};
        QTest::newRow("not granted, off") << false << LoginItem::Status::notRegistered
                                          << QStringList{"allowed", "not granted", "off"};
        QTest::newRow("waiting for approval") << true << LoginItem::Status::requiresApproval
                                              << QStringList{"allowed", "granted", "requires approval"};
        QTest::newRow("not found") << false << LoginItem::Status::notFound
                                   << QStringList{"allowed", "not granted", "not found"};
    }

    void eachTagReadsItsReportValue()
    {
        QFETCH(bool, trusted);
        QFETCH(LoginItem::Status, login);
        QFETCH(QStringList, values);
        fixture().trust.trusted = trusted;
        fixture().loginItem.current = login;
        PermissionsPage &page = openPage();
        const QStringList titles{QStringLiteral("Clipboard access"), QStringLiteral("Accessibility"),
                                 QStringLiteral("Launch at login")};
        const QStringList keys{QStringLiteral("clipboard.access"), QStringLiteral("accessibility"),
                               QStringLiteral("launchAtLogin")};
        for (int i = 0; i < titles.size(); ++i) {
            QWidget *row = nullptr;
            for (QWidget *widget : page.findChildren<QWidget *>()) {
                if (widget->accessibleName().startsWith(titles[i] + QStringLiteral(": ")))
                    row = widget;
            }
            QVERIFY2(row, qPrintable(titles[i]));
            const QList<MonoTag *> tags = row->findChildren<MonoTag *>();
            QCOMPARE(tags.size(), 1);
            QCOMPARE(tags.first()->text(), values[i]);
            QCOMPARE(value(page, keys[i]), values[i]);
            QCOMPARE(row->accessibleName(), titles[i] + QStringLiteral(": ") + values[i]);
        }
    }

    void accessibilityFollowsTheTrust()
    {
        fixture().trust.trusted = false;
        fixture().trust.missing = AccessibilityTrust::Obstacle::waylandSession;
        PermissionsPage &page = openPage();
        QCOMPARE(page.status(Grant::accessibility), (Status{StatusDot::Level::warn, QStringLiteral("not granted")}));
        QPushButton *grant = page.actionButton(Grant::accessibility);
        QVERIFY(grant);
        QCOMPARE(grant->text(), QStringLiteral("Grant"));
        QCOMPARE(page.fixItText(), QString());

        // No settings pane exists here: the fix-it says what the session lacks.
        QTest::mouseClick(grant, Qt::LeftButton);
        QCOMPARE(page.fixItText(), PermissionsPage::obstacleText(AccessibilityTrust::Obstacle::waylandSession));
        QVERIFY(page.fixItText().contains(QStringLiteral("Wayland")));
        QCOMPARE(value(page, QStringLiteral("accessibility")), QStringLiteral("not granted"));

        fixture().trust.trusted = true;
        refreshAndWait(page);
        QCOMPARE(page.status(Grant::accessibility), (Status{StatusDot::Level::ok, QStringLiteral("granted")}));
        QVERIFY(!page.actionButton(Grant::accessibility));
        QCOMPARE(page.fixItText(), QString());
    }

    void loginRow_data()
    {
        QTest::addColumn<LoginItem::Status>("status");
        QTest::addColumn<StatusDot::Level>("level");
        QTest::addColumn<QString>("value");
        QTest::newRow("off") << LoginItem::Status::notRegistered << StatusDot::Level::warn << "off";
        QTest::newRow("on") << LoginItem::Status::enabled << StatusDot::Level::ok << "on";
        QTest::newRow("waiting") << LoginItem::Status::requiresApproval << StatusDot::Level::warn << "requires approval";
        QTest::newRow("not found") << LoginItem::Status::notFound << StatusDot::Level::warn << "not found";
    }

    void loginRow()
    {
        QFETCH(LoginItem::Status, status);
        QFETCH(StatusDot::Level, level);
        QFETCH(QString, value);
        fixture().loginItem.current = status;
        PermissionsPage &page = openPage();
        QCOMPARE(page.status(Grant::login), (Status{level, value}));
        QCOMPARE(page.actionButton(Grant::login) != nullptr, level != StatusDot::Level::ok);
        QCOMPARE(this->value(page, QStringLiteral("launchAtLogin")), value);
    }

    void enableRegistersTheLoginItem()
    {
        PermissionsPage &page = openPage();
        QSignalSpy refreshed(&page, &PermissionsPage::refreshed);
        QTest::mouseClick(page.actionButton(Grant::login), Qt::LeftButton);
        QVERIFY(refreshed.wait(60000));
        QCOMPARE(fixture().loginItem.registerCalls, 1);
        QCOMPARE(page.status(Grant::login).value, QStringLiteral("on"));
        QVERIFY(!page.actionButton(Grant::login));
    }

    void aFailedRegistrationShowsTheRealStatus()
    {
        fixture().loginItem.failWith = QStringLiteral("Read-only file system");
        PermissionsPage &page = openPage();
        QSignalSpy refreshed(&page, &PermissionsPage::refreshed);
        QTest::mouseClick(page.actionButton(Grant::login), Qt::LeftButton);
        QVERIFY(refreshed.wait(60000));
        QCOMPARE(fixture().loginItem.registerCalls, 1);
        QCOMPARE(page.status(Grant::login).value, QStringLiteral("off"));
        QVERIFY(page.actionButton(Grant::login));
    }

    void aWaitingLoginItemIsNotRegisteredAgain()
    {
        fixture().loginItem.current = LoginItem::Status::requiresApproval;
        PermissionsPage &page = openPage();
        QTest::mouseClick(page.actionButton(Grant::login), Qt::LeftButton);
        QCOMPARE(fixture().loginItem.registerCalls, 0);
    }

    void reportLines()
    {
        for (int i = 0; i < 1234; ++i)
            fixture().addClip(QStringLiteral("clip %1").arg(i));
        fixture().trust.trusted = false;
        PermissionsPage &page = openPage();
        const PermissionsPage::Pairs pairs = page.diagnosticsPairs();
        QStringList keys;
        for (const auto &pair : pairs)
            keys << pair.first;
        QCOMPARE(keys, (QStringList{"app", "clipboard.access", "accessibility", "launchAtLogin", "store",
                                    "clipboardContent"}));
        QCOMPARE(pairs[1].second, QStringLiteral("allowed"));
        QCOMPARE(pairs[2].second, QStringLiteral("not granted"));
        QCOMPARE(pairs[3].second, QStringLiteral("off"));
        QCOMPARE(pairs[4].second, QStringLiteral("SQLCipher \u00B7 AES-256 \u00B7 1,234 clips"));
        QCOMPARE(pairs[5].second, QStringLiteral("not included"));
        const QRegularExpression app(QStringLiteral("^Quorvane \\S+ \\(\\S+\\) \u00B7 Linux \\d+\\.\\d+ \u00B7 \\S+$"));
        QVERIFY2(app.match(pairs[0].second).hasMatch(), qPrintable(pairs[0].second));
        QVERIFY(pairs[0].second.endsWith(QSysInfo::buildCpuArchitecture()));
    }

    void aFailedCountShowsNoClips()
    {
        fixture().addClip(QStringLiteral("one"));
        fixture().runSql(QStringLiteral("ALTER TABLE clip RENAME TO clip_elsewhere"));
        PermissionsPage &page = openPage();
        QCOMPARE(page.clipCount(), 0);
        QCOMPARE(value(page, QStringLiteral("store")), QStringLiteral("SQLCipher \u00B7 AES-256 \u00B7 0 clips"));
    }

    void appLine()
    {
        QCOMPARE(PermissionsPage::appLine(QStringLiteral("1.4"), QStringLiteral("212"), QStringLiteral("Linux 6.1"),
                                          QStringLiteral("x86_64")),
                 QStringLiteral("Quorvane 1.4 (212) \u00B7 Linux 6.1 \u00B7 x86_64"));
        QCOMPARE(PermissionsPage::appLine(std::nullopt, std::nullopt, QStringLiteral("Linux 6.1"), QStringLiteral("arm64")),
                 QStringLiteral("Quorvane ? (?) \u00B7 Linux 6.1 \u00B7 arm64"));
        QVERIFY(QRegularExpression(QStringLiteral("^Linux \\d+\\.\\d+$")).match(PermissionsPage::systemName()).hasMatch());
    }

    void reportTextPadsEveryKeyTo20()
    {
        const PermissionsPage::Pairs pairs = {{"app", "Quorvane 1.4 (212)"},
                                              {"clipboardContent", "not included"},
                                              {"a key that is far too long", "v"}};
        const QString text = PermissionsPage::reportText(pairs);
        QCOMPARE(text, QStringLiteral("app                 Quorvane 1.4 (212)\n"
                                      "clipboardContent    not included\n"
                                      "a key that is far tov"));
    }

    void copyWritesTheReportWithOurMarker()
    {
        PermissionsPage &page = openPage();
        QCOMPARE(page.copyButton()->text(), QStringLiteral("Copy diagnostics"));
        QTest::mouseClick(page.copyButton(), Qt::LeftButton);

        QCOMPARE(fixture().pasteboard.writes.size(), 1);
        const PasteboardItem &item = fixture().pasteboard.writes.first();
        QCOMPARE(item.string, std::optional(PermissionsPage::reportText(page.diagnosticsPairs())));
        QCOMPARE(item.string->split(u'\n').size(), 6);
        QVERIFY(item.string->startsWith(QStringLiteral("app") + QString(17, u' ') + QStringLiteral("Quorvane ")));
        QVERIFY(item.string->endsWith(QStringLiteral("clipboardContent    not included")));
        QVERIFY(item.data.isEmpty());
        QCOMPARE(item.markers, QStringList{QString(PasteboardMarker::internal)});
        QVERIFY(page.copied());
        QCOMPARE(page.copyButton()->text(), QStringLiteral("Copied"));
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(page.copyButton());
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Copied"));

        // A second copy a second later: the first copy's 1.5 s still end "Copied".
        fixture().clock.advance(1000ms);
        QTest::mouseClick(page.copyButton(), Qt::LeftButton);
        QCOMPARE(fixture().pasteboard.writes.size(), 2);
        fixture().clock.advance(499ms);
        QVERIFY(page.copied());
        fixture().clock.advance(1ms);
        QVERIFY(!page.copied());
        QCOMPARE(page.copyButton()->text(), QStringLiteral("Copy diagnostics"));
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Copy diagnostics"));
    }

    void aRefusedClipboardIsNotCalledCopied()
    {
        fixture().pasteboard.refuses = true;
        PermissionsPage &page = openPage();
        page.copyDiagnostics();
        QVERIFY(!page.copied());
        QVERIFY(!page.errorText().isEmpty());
        fixture().pasteboard.refuses = false;
        page.copyDiagnostics();
        QVERIFY(page.copied());
        QCOMPARE(page.errorText(), QString());
    }

    void ctrlCCopiesTheReport()
    {
        PermissionsPage &page = openPage();
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page, 60000));
        QTest::keyClick(&page, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(fixture().pasteboard.writes.size(), 1);
    }
};

QTEST_MAIN(tst_PermissionsPage)
#include "tst_PermissionsPage.moc"
