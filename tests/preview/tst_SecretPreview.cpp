#include "design/OutlineButton.h"
#include "design/CountdownRing.h"
#include "preview/RevealedTextView.h"
#include "preview/SecretPreview.h"

#include "EventWaits.h"
#include "FakeApplicationCatalog.h"
#include "FakeClock.h"
#include "display/SourceAppLookup.h"
#include "design/Theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

const QDateTime start(QDate(2026, 5, 1), QTime(9, 30, 0), QTimeZone::utc());
const QString secret = QStringLiteral("sk_live_4eC39HqLyjWDarjtT1zdp7dc");

ClipItem maskedItem()
{
    ClipItem item;
    item.id = 3;
    item.isMasked = true;
    item.kind = ClipDisplayKind::text;
    item.title = QStringLiteral("sk_live_••••p7dc");
    item.maskedPrefix = QStringLiteral("sk_live_");
    item.maskedSuffix = QStringLiteral("p7dc");
    item.charCount = secret.size();
    item.ruleID = QStringLiteral("credit-card");
    item.createdAt = start.addSecs(-30);
    item.lastUsedAt = start.addSecs(-30);
    return item;
}

// Every text a widget of the tree holds or hands to assistive technology.
QStringList heldTexts(QWidget *root)
{
    QStringList texts;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : std::as_const(widgets)) {
        texts << w->accessibleName() << w->accessibleDescription() << w->toolTip() << w->windowTitle();
        if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts << button->text();
    }
    // The accessibility tree as a screen reader walks it.
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(root)};
    while (!pending.isEmpty()) {
        QAccessibleInterface *iface = pending.takeLast();
        if (!iface)
            continue;
        for (auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            texts << iface->text(kind);
        if (QAccessibleTextInterface *text = iface->textInterface())
            texts << text->text(0, text->characterCount());
        for (int i = 0; i < iface->childCount(); ++i)
            pending << iface->child(i);
    }
    return texts;
}

bool holdsSecret(QWidget *root)
{
    for (const QString &text : heldTexts(root)) {
        if (text.contains(QStringLiteral("4eC39HqLy")))
            return true;
    }
    return false;
}

} // namespace

class tst_SecretPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Theme::shared().setForcedAppearance(Appearance::dark); }

    void maskedShowsNoSecret()
    {
        FakeClock clock(start);
        SecretPreview preview(clock);
        preview.setItem(maskedItem());
        preview.resize(520, 480);
        preview.show();
        QVERIFY(!preview.isRevealed());
        QVERIFY(!holdsSecret(&preview));
        QCOMPARE(preview.titleText(), QStringLiteral("Credit Card"));
        QVERIFY(heldTexts(&preview).contains(QStringLiteral("rule credit-card")));
        QCOMPARE(preview.statusText(), QStringLiteral("Masked. Never indexed, never synced."));
        QCOMPARE(preview.revealButton()->text(), QStringLiteral("Reveal (password)"));
        QVERIFY(preview.keepButton()->isHidden());
        QVERIFY(preview.findChild<CountdownRing *>()->isHidden());
    }

    void revealedSecretIsPaintedOnly()
    {
        FakeClock clock(start);
        SecretPreview preview(clock);
        preview.setItem(maskedItem());
        preview.resize(520, 480);
        preview.show();
        preview.setRevealed(secret, start.addSecs(10));
        QVERIFY(preview.isRevealed());
        QCOMPARE(preview.revealButton()->text(), QStringLiteral("Hide"));
        QCOMPARE(preview.revealTimerText(), QStringLiteral("Hides in 10 s"));
        // Shown, but in no label or text field, nothing selectable, and nothing in the
        // accessibility tree.
        auto *view = preview.findChild<RevealedTextView *>();
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->visibleLines(400), QStringList{secret});
        QVERIFY(!holdsSecret(&preview));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
        QVERIFY(iface->state().invisible);
        QVERIFY(!iface->textInterface());
        QCOMPARE(view->focusPolicy(), Qt::NoFocus);

        clock.advance(std::chrono::milliseconds(1500));
        QCOMPARE(preview.revealTimerText(), QStringLiteral("Hides in 9 s"));
        clock.advance(std::chrono::milliseconds(8000));
        QCOMPARE(preview.revealTimerText(), QStringLiteral("Hides in 1 s"));

        preview.setRevealed(std::nullopt, std::nullopt);
        QVERIFY(!preview.isRevealed());
        QVERIFY(view->isEmpty());
        QCOMPARE(preview.revealButton()->text(), QStringLiteral("Reveal (password)"));
    }

    void longSecretIsElidedInTheMiddle()
    {
        RevealedTextView view;
        QStringList lines;
        for (int i = 1; i <= 9; ++i)
            lines << QStringLiteral("line %1").arg(i);
        view.setSecret(lines.join("\r\n"));
        QCOMPARE(view.visibleLines(400), (QStringList{"line 1", "line 2", "line 3", "…", "line 8", "line 9"}));
        view.setSecret(QString(20000, 'a') + "END");
        const QStringList shown = view.visibleLines(200);
        QCOMPARE(shown.size(), RevealedTextView::maxLines);
        QVERIFY(shown.last().endsWith("END"));
    }

    void countdown()
    {
        FakeClock clock(start);
        ClipItem item = maskedItem();
        item.ruleID.reset();
        item.createdAt = start.addSecs(-600);
        item.expiresAt = start.addSecs(5400); // 90 minutes
        SecretPreview preview(clock);
        preview.setItem(item);
        preview.show();
        QCOMPARE(preview.titleText(), QStringLiteral("Sensitive item"));
        QCOMPARE(preview.statusText(), QStringLiteral("Self-destructs in 1:30:00. Never indexed, never synced."));
        auto *ring = preview.findChild<CountdownRing *>();
        QVERIFY(!ring->isHidden());
        QCOMPARE(ring->label(), QStringLiteral("1:30:00"));
        QCOMPARE(ring->total(), 6000.0);
        QVERIFY(!preview.keepButton()->isHidden());

        clock.advance(std::chrono::seconds(1801));
        QCOMPARE(preview.statusText(), QStringLiteral("Self-destructs in 59:59. Never indexed, never synced."));
        clock.advance(std::chrono::hours(2));
        QCOMPARE(ring->label(), QStringLiteral("0:00"));
        QCOMPARE(ring->remaining(), 0.0);

        // Hidden, it stops counting; shown again, it is current at once.
        preview.hide();
        clock.advance(std::chrono::seconds(5));
        item.expiresAt = clock.now().addSecs(125);
        preview.setItem(item);
        preview.show();
        QCOMPARE(ring->label(), QStringLiteral("2:05"));
    }

    void countdownValues_data()
    {
        QTest::addColumn<qint64>("createdOffset");
        QTest::addColumn<qint64>("expiresOffset");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<double>("total");
        QTest::newRow("created 30 s ago with 30 s") << qint64(-30) << qint64(0) << 0.0 << 30.0;
        QTest::newRow("expiry before creation") << qint64(0) << qint64(-10) << 0.0 << 1.0;
        QTest::newRow("ten seconds left") << qint64(-50) << qint64(10) << 10.0 << 60.0;
    }
    void countdownValues()
    {
        QFETCH(qint64, createdOffset);
        QFETCH(qint64, expiresOffset);
        QFETCH(double, remaining);
        QFETCH(double, total);
        ClipItem item = maskedItem();
        item.createdAt = start.addSecs(createdOffset);
        item.expiresAt = start.addSecs(expiresOffset);
        QCOMPARE(SecretPreview::remainingSeconds(item, start), remaining);
        QCOMPARE(SecretPreview::totalSeconds(item), total);
    }

    // The text before the hidden run stands on the one masked line as on the clip's row,
    // its line breaks made spaces: also when the run starts a line.
    void theMaskedLineIsOneLine_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one line") << "token=" << "token=";
        QTest::newRow("line feed") << "user: ann\ntoken=" << "user: ann token=";
        QTest::newRow("CR LF") << "user: ann\r\ntoken=" << "user: ann token=";
        QTest::newRow("line separator") << QStringLiteral("a\u2028b ") << "a b ";
        QTest::newRow("run starts a line") << "a\nb\n" << "a b ";
        QTest::newRow("run after a blank line") << "key:\r\n\r\n" << "key:  ";
        QTest::newRow("no prefix") << "" << "";
    }
    void theMaskedLineIsOneLine()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, shown);
        FakeClock clock(start);
        ClipItem item = maskedItem();
        item.maskedPrefix = prefix;
        SecretPreview preview(clock);
        preview.setItem(item);
        preview.resize(520, 480);
        preview.show();
        QCOMPARE(preview.maskedLineText(), shown + QStringLiteral("[bar]p7dc"));
    }

    // The source reads as the application's name once the desktop entries are in, as
    // in every other view of the clip.
    void theSourceFollowsTheApplicationNames()
    {
        auto catalog = std::make_unique<FakeApplicationCatalog>();
        catalog->entries.insert(QStringLiteral("debian-xterm"), ApplicationEntry{QStringLiteral("XTerm"), {}, {}});
        SourceAppLookup::setSharedCatalog(std::move(catalog));
        FakeClock clock(start);
        ClipItem item = maskedItem();
        item.sourceBundle = QStringLiteral("debian-xterm");
        SecretPreview preview(clock);
        preview.setItem(item);
        preview.resize(520, 480);
        preview.show();
        QTRY_COMPARE(preview.sourceText(), QStringLiteral("XTerm"));
    }

    void buttonsAskTheOwner()
    {
        FakeClock clock(start);
        ClipItem item = maskedItem();
        item.expiresAt = start.addSecs(10);
        item.maskedPrefix.reset();
        SecretPreview preview(clock);
        preview.setItem(item);
        preview.resize(520, 480);
        preview.show();
        QSignalSpy reveal(&preview, &SecretPreview::revealRequested);
        QSignalSpy keep(&preview, &SecretPreview::keepRequested);
        QSignalSpy destroy(&preview, &SecretPreview::destroyRequested);
        QTest::mouseClick(preview.revealButton(), Qt::LeftButton);
        QTest::mouseClick(preview.keepButton(), Qt::LeftButton);
        QTest::mouseClick(preview.destroyButton(), Qt::LeftButton);
        QCOMPARE(reveal.size(), 1);
        QCOMPARE(keep.size(), 1);
        QCOMPARE(destroy.size(), 1);
        QCOMPARE(preview.destroyButton()->text(), QStringLiteral("Destroy now"));
    }
};

QTEST_MAIN(tst_SecretPreview)
#include "tst_SecretPreview.moc"
