/*
 * Drives the preview card next to the menu from hover to hide, over a real store and with a clock
 * the tests advance by hand. schedulePreview() starts a pause; when it ends, the clip is taken
 * from the menu's list or read from the store, the card is prepared on a worker, and cardShown
 * reports the clip's id. Because the later steps finish asynchronously, tests wait with QTRY
 * macros for a card that must come and use settle() before claiming that none did. A few tests
 * skip the controller and check HoverCard's drawing, wrapping and placement directly.
 */
#include "statusmenu/HoverCard.h"
#include "statusmenu/HoverPreviewController.h"

#include "display/ClipItem.h"

#include <QAccessible>
#include "display/LocalizedRuleName.h"
#include "design/Theme.h"
#include "storage/ClipRepository.h"
#include "store/ClipStore.h"
#include "records/NewClip.h"

#include "EventWaits.h"
#include "FakeClock.h"
#include "SessionLog.h"
#include "TemporaryClipStore.h"
#include "TestImages.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QWidget>

#include <algorithm>

using namespace std::chrono_literals;

// The card beside the menu: its delay on a fake clock, its cancellation and its texts,
// over a real store.
class tst_HoverPreview : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryClipStore> m_store;
    // Built over the database in m_store, so it has to go before that one does.
    std::unique_ptr<ClipStore> m_clipStore;
    // The controller holds on to this clock. It is not reset in cleanup(); the next init()
    // replaces it, when the old controller is already gone.
    std::unique_ptr<FakeClock> m_clock;
    // A real window at a fixed place, since the card is positioned by the menu's geometry.
    std::unique_ptr<QWidget> m_menu;
    std::unique_ptr<HoverPreviewController> m_preview;

    ClipRepository repository() { return ClipRepository(m_store->database()); }

    // Clips are dated two minutes before the fake present. The id is dereferenced without a check,
    // so a test may only add clips that the store accepts.
    qint64 add(NewClip clip) { return *repository().insert(clip, m_clock->now().addSecs(-120), false).id; }

    // A masked preview is what makes the clip sensitive; the rule is stored only along with it.
    // The default rule therefore has no effect on plain text.
    qint64 addText(const QString &text, std::optional<QString> masked = {}, std::optional<QDateTime> expires = {},
                   std::optional<QString> rule = QStringLiteral("otp"))
    {
        NewClip clip;
        clip.kind = QStringLiteral("text");
        clip.text = text;
        clip.maskedPreview = masked;
        clip.sensitive = masked.has_value();
        clip.guardRuleID = masked ? rule : std::nullopt;
        clip.expiresAt = expires;
        return add(clip);
    }

    // Needs an existing card, so call it only after one was scheduled. The reference follows the
    // card: after the next hover it shows other content.
    const HoverCardContent &shown() { return m_preview->card()->content(); }

    // Presented is stricter than visible: the window may be mapped while the card is still stowed
    // out of sight.
    bool cardVisible() const { return m_preview->card() && m_preview->card()->isPresented(); }

    // Lets every read called so far come back and its card, if any, show.
    void settle()
    {
        m_clipStore->drain();
        // Several rounds, because a delivered result can start further work on a worker, whose
        // result needs the event loop once more.
        for (int i = 0; i < 3; ++i) {
            QThreadPool::globalInstance()->waitForDone(); // the cards drawn on workers
            QCoreApplication::processEvents();
        }
    }

private slots:
    void init()
    {
        // The order matters: the clip store needs the database, and the controller takes
        // references to the clip store and the clock.
        m_store = std::make_unique<TemporaryClipStore>();
        // A fixed date keeps ages and countdowns independent of the day the test runs.
        m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC));
        m_menu = std::make_unique<QWidget>();
        m_menu->setGeometry(100, 100, 440, 500);
        m_menu->show();
        m_clipStore = std::make_unique<ClipStore>(m_store->database());
        m_preview = std::make_unique<HoverPreviewController>(*m_clipStore, *m_clock);
        m_preview->setMenu(m_menu.get());
    }

    void cleanup()
    {
        // Taken down in the reverse order of use: the controller first, while the menu, the clip
        // store and the clock it refers to still exist, and the database last.
        m_preview.reset();
        m_menu.reset();
        m_clipStore.reset();
        m_store.reset();
    }

    void showsOnlyAfterThePauseAndOnlyTheLastRow()
    {
        QList<qint64> ids;
        for (int i = 0; i < 5; ++i)
            ids.append(addText(QStringLiteral("row %1").arg(i)));
        QSignalSpy shownSpy(m_preview.get(), &HoverPreviewController::cardShown);
        // Each new row comes 100 ms after the last one, before its pause is over, and restarts the
        // pause.
        for (qint64 id : ids) {
            m_preview->schedulePreview(id, 300);
            m_clock->advance(100ms);
        }
        QCOMPARE(shownSpy.size(), 0);
        // The loop already spent 100 ms on the last row, so this makes 399 ms, still short of the
        // pause. The single millisecond further down completes 400.
        m_clock->advance(299ms);
        settle();
        QCOMPARE(shownSpy.size(), 0);
        m_clock->advance(1ms);
        QTRY_COMPARE(shownSpy.size(), 1);
        // The signal carries the clip's id; the four rows passed over must not have produced a
        // card.
        QCOMPARE(shownSpy.first().first().toLongLong(), ids.last());
        QVERIFY(m_preview->card()->isPresented());
        QCOMPARE(shown().text, QStringLiteral("row 4"));
        // Only a look beside the menu: nothing a screen reader lands on or reads.
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(m_preview->card());
        QVERIFY(card->state().invisible);
        QCOMPARE(card->role(), QAccessible::NoRole);
        QCOMPARE(card->text(QAccessible::Name), QString());
        QCOMPARE(card->childCount(), 0);

        // A row without a clip hides the card and nothing comes later.
        m_preview->schedulePreview(std::nullopt, std::nullopt);
        QVERIFY(!m_preview->card()->isPresented());
        // Far longer than the pause, so a timer left running would fire here.
        m_clock->advance(1s);
        settle();
        QCOMPARE(shownSpy.size(), 1);
    }

    void aHoverGoneBeforeItsClipArrivesShowsNothing_data()
    {
        QTest::addColumn<bool>("movedOn"); // to another row, else off the rows
        QTest::newRow("to another row") << true;
        QTest::newRow("off the rows") << false;
    }

    void aHoverGoneBeforeItsClipArrivesShowsNothing()
    {
        QFETCH(bool, movedOn);
        const qint64 first = addText(QStringLiteral("first"));
        const qint64 second = addText(QStringLiteral("second"));
        QSignalSpy shownSpy(m_preview.get(), &HoverPreviewController::cardShown);
        m_preview->schedulePreview(first, 300);
        m_clock->advance(400ms); // the read is on its way
        // The hover changes before the event loop has run, so the first clip's result arrives when
        // nobody waits for it any more.
        m_preview->schedulePreview(movedOn ? std::optional<qint64>(second) : std::nullopt, 300);
        // The clock stands still here: the second row's pause is not over, and any card showing
        // now could only be the outdated first one.
        settle();
        QCOMPARE(shownSpy.size(), 0);
        if (!movedOn)
            return;
        // The second row still gets its card; dropping the late result must not cancel the newer
        // hover.
        m_clock->advance(400ms);
        QTRY_COMPARE(shownSpy.size(), 1);
        QCOMPARE(shownSpy.first().first().toLongLong(), second);
        QCOMPARE(shown().text, QStringLiteral("second"));
    }

    void oldImageLoadNeverLandsLate()
    {
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        NewClip clip;
        clip.kind = QStringLiteral("image");
        // The image goes through the store's own image files, and the clip keeps only the path
        // that save() returned.
        clip.imagePath = m_store->database().imageStore().save(encodeImage(image, "PNG"));
        const qint64 picture = add(clip);
        const qint64 text = addText(QStringLiteral("words"));
        QSignalSpy shownSpy(m_preview.get(), &HoverPreviewController::cardShown);

        m_preview->schedulePreview(picture, 300);
        m_clock->advance(400ms);
        settle(); // the record and the image bytes are in; the decode runs on a worker
        // Moves to the text row while the picture's decode may still be running.
        m_preview->schedulePreview(text, 320);
        m_clock->advance(400ms);
        QTRY_COMPARE(shownSpy.size(), 1);
        // The text card has to be the first one reported, whichever of the two finished its work
        // earlier.
        QCOMPARE(shownSpy.first().first().toLongLong(), text);

        m_preview->schedulePreview(picture, 300);
        m_clock->advance(400ms);
        // The stale decode showed nothing: only this one's card is up.
        QTRY_COMPARE(shownSpy.size(), 2);
        QCOMPARE(shownSpy.at(1).first().toLongLong(), picture);
        QCOMPARE(shown().form, HoverCardContent::Form::image);
        // The first part of the metadata line is the size of the original picture, not that of the
        // scaled preview.
        QCOMPARE(shown().metadata.section(QStringLiteral(" · "), 0, 0), QStringLiteral("800×600"));
    }

    void theCardKeepsItsWindowWhileTheMenuIsOpen()
    {
        const qint64 first = addText(QStringLiteral("first"));
        const qint64 second = addText(QStringLiteral("second, a little longer"));
        QSignalSpy shownSpy(m_preview.get(), &HoverPreviewController::cardShown);
        m_preview->schedulePreview(first, 300);
        // Mapped in the pause, stowed until the card is ready.
        QVERIFY(m_preview->card()->isVisible());
        // Visible but not presented: this is the stowed state during the pause.
        QVERIFY(!cardVisible());
        m_clock->advance(400ms);
        QTRY_COMPARE(shownSpy.size(), 1);
        QVERIFY(cardVisible());
        // The native window id is kept to prove later that the same window is used again; a window
        // destroyed and made anew could get another one.
        const WId window = m_preview->card()->winId();

        // Off the rows and onto the next one: stowed between the cards, never unmapped.
        m_preview->schedulePreview(std::nullopt, std::nullopt);
        QVERIFY(!cardVisible());
        QVERIFY(m_preview->card()->isVisible());
        m_preview->schedulePreview(second, 320);
        m_clock->advance(400ms);
        QTRY_COMPARE(shownSpy.size(), 2);
        QVERIFY(cardVisible());
        QCOMPARE(m_preview->card()->winId(), window);
        // The second text is longer, so the reused window has to take the new card's size and not
        // keep the first one's.
        QCOMPARE(m_preview->card()->size(), m_preview->card()->sizeHint());

        // The menu closes: the window is unmapped.
        m_preview->hidePreview();
        QVERIFY(!m_preview->card()->isVisible());
    }

    void aListedClipsCardIsMadeFromTheList()
    {
        // The store holds one text, the menu's list another for the same clip: the card
        // shows the list's and reads nothing. A clip not listed is read from the store.
        const qint64 listedID = addText(QStringLiteral("as the store has it"));
        const qint64 storedID = addText(QStringLiteral("only in the store"));
        // Only this copy is changed; the row in the store keeps its old text, so the two sources
        // can be told apart on the card.
        ClipRecord listed = *repository().record(listedID);
        listed.text = QStringLiteral("as the menu lists it");
        const ClipItem item = *ClipItem::make(listed, std::nullopt, false, m_clock->now());
        // Dropped once the item has been made. The card's text then has to come from the item,
        // because the listed record has none.
        listed.text.reset();
        // The lambda captures by reference, so the expiry set on the record further down is seen
        // by the next lookup.
        m_preview->setListed([&](qint64 id) -> std::optional<std::pair<ClipRecord, ClipItem>> {
            if (id == listedID)
                return std::pair(listed, item);
            return std::nullopt;
        });
        QSignalSpy shownSpy(m_preview.get(), &HoverPreviewController::cardShown);
        m_preview->schedulePreview(listedID, 300);
        m_clock->advance(400ms);
        QTRY_COMPARE(shownSpy.size(), 1);
        QCOMPARE(shown().text, QStringLiteral("as the menu lists it"));

        m_preview->schedulePreview(storedID, 300);
        m_clock->advance(400ms);
        QTRY_COMPARE(shownSpy.size(), 2);
        // An empty answer from the list is no failure; it sends the controller to the store.
        QCOMPARE(shown().text, QStringLiteral("only in the store"));

        // A listed secret that has expired since the list came shows nothing.
        listed.expiresAt = double(m_clock->now().toSecsSinceEpoch()) + 1;
        // The record expires one second from now and the clock moves by two, so it has expired
        // before the hover even begins.
        m_clock->advance(2s);
        m_preview->schedulePreview(listedID, 300);
        m_clock->advance(400ms);
        settle();
        QCOMPARE(shownSpy.size(), 2);
        // The lookup refers to locals of this function, while the controller lives on until
        // cleanup().
        m_preview->setListed({});
    }

    void deletedClipShowsNothing()
    {
        const qint64 id = addText(QStringLiteral("soon gone"));
        QSignalSpy shownSpy(m_preview.get(), &HoverPreviewController::cardShown);
        m_preview->schedulePreview(id, 300);
        // Deleted during the pause. The store is read only when the pause ends, and by then there
        // is nothing to show.
        repository().deleteClip(id);
        m_clock->advance(1s);
        settle();
        QCOMPARE(shownSpy.size(), 0);
    }

    void cardTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<bool>("expires");
        QTest::addColumn<QString>("mainText");
        QTest::addColumn<QString>("countdown");
        QTest::addColumn<QString>("metadata");

        const QString longLine(3000, QLatin1Char('x'));
        // The text is shown trimmed but counted as stored: two spaces, five letters and two spaces
        // make 9 characters.
        QTest::newRow("one line") << QStringLiteral("  hello  ") << false << false << QStringLiteral("hello")
                                  << QString() << QStringLiteral("9 characters");
        // The line break counts as a character, hence 3 for "a\nb". The number of lines is
        // mentioned only when there is more than one.
        QTest::newRow("two lines") << QStringLiteral("a\nb") << false << false << QStringLiteral("a\nb") << QString()
                                   << QStringLiteral("3 characters · 2 lines");
        // The shown text stops after 2000 characters and an ellipsis, while the count still gives
        // all 3000.
        QTest::newRow("3,000 characters") << longLine << false << false << QString(2000, QLatin1Char('x')) + QStringLiteral("…")
                                          << QString() << QStringLiteral("3000 characters");
        // For a protected clip the rule's name takes the place of the character count, which would
        // give away the length of the secret.
        QTest::newRow("protected") << QStringLiteral("493021") << true << false << QStringLiteral("••••••")
                                   << QString() << localizedRuleName(QStringLiteral("otp"));
        // The clip has 27 seconds left when it is added and 26.6 once the pause of 400 ms is over.
        // The countdown must still say 0:27 and not cut the fraction off.
        QTest::newRow("protected, expiring") << QStringLiteral("493021") << true << true << QStringLiteral("••••••")
                                             << QStringLiteral("Destroys in 0:27") << localizedRuleName(QStringLiteral("otp"));
    }

    void cardTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, masked);
        QFETCH(bool, expires);
        QFETCH(QString, mainText);
        QFETCH(QString, countdown);
        QFETCH(QString, metadata);

        // The expiry is reckoned from the fake clock, so the countdown does not depend on how long
        // the test takes.
        const qint64 id = addText(text, masked ? std::optional<QString>(QStringLiteral("••••••")) : std::nullopt,
                                  expires ? std::optional<QDateTime>(m_clock->now().addSecs(27)) : std::nullopt);
        m_preview->schedulePreview(id, 300);
        m_clock->advance(400ms);
        QTRY_VERIFY(cardVisible());
        QVERIFY(shown().form == (masked ? HoverCardContent::Form::masked : HoverCardContent::Form::text));
        QCOMPARE(shown().text, mainText);
        QCOMPARE(shown().countdown, countdown);
        QCOMPARE(shown().metadata, metadata);
        QVERIFY(!shown().footer.isEmpty());
        // A protected clip's text appears nowhere on its card.
        if (masked) {
            QVERIFY(!shown().text.contains(text));
            QVERIFY(!shown().footer.contains(text) && !shown().metadata.contains(text));
        }
        // Even a card with a few characters keeps a minimum width, counted without the margin on
        // either side.
        QVERIFY(m_preview->card()->width() >= HoverCard::minContentWidth + 2 * HoverCard::margin);
        QVERIFY(m_preview->card()->height() <= HoverCard::maxHeight);
    }

    void longTextWrapsInsideTheCard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("leftOver");
        QStringList lines;
        for (int i = 1; i <= 40; ++i)
            lines.append(QStringLiteral("line %1").arg(i));
        // With no space to break at, the wrapping has to split the run itself, and 1500 characters
        // are still more than the card holds.
        QTest::newRow("one long run without spaces") << QString(1500, QLatin1Char('x')) << true;
        // The long run is split but nothing is lost: " and the end" must still fit, so no ellipsis
        // is expected.
        QTest::newRow("a run too long for a line among words")
            << QStringLiteral("see ") + QString(120, QLatin1Char('w')) + QStringLiteral(" and the end") << false;
        QTest::newRow("words") << QStringLiteral("the quick brown fox jumps over the lazy dog ").repeated(6) << false;
        // Forty short lines run out of height rather than width, the other way in which a text can
        // be cut.
        QTest::newRow("more lines than fit") << lines.join(u'\n') << true;
    }

    void longTextWrapsInsideTheCard()
    {
        QFETCH(QString, text);
        QFETCH(bool, leftOver);
        const qint64 id = addText(text);
        m_preview->schedulePreview(id, 300);
        m_clock->advance(400ms);
        QTRY_VERIFY(cardVisible());

        // The font has to match the one the card draws with; with other metrics the lines would
        // break elsewhere and the comparison below would fail.
        QFont font;
        font.setPixelSize(13);
        const HoverCard::TextBlock block = HoverCard::wrapText(shown().text, font);
        // The card draws the lines of the text it shows, though they were wrapped apart.
        QCOMPARE(m_preview->card()->textLines(), block.lines);
        const QFontMetrics metrics(font);
        QVERIFY(block.lines.size() > 1);
        for (const QString &line : block.lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= HoverCard::maxContentWidth, qPrintable(line));
        // The height limit applies to whole lines, so a line that would fit only in part is left
        // out.
        QVERIFY(block.lines.size() * block.lineHeight <= HoverCard::maxTextHeight);
        // The last line shows that text follows; no other line ends in an ellipsis.
        QCOMPARE(block.lines.last().endsWith(QChar(0x2026)), leftOver);
        // The bound is written as i + 1 < size so that the last line, checked above, is skipped.
        for (qsizetype i = 0; i + 1 < block.lines.size(); ++i)
            QVERIFY(!block.lines.at(i).endsWith(QChar(0x2026)));
        // Nothing is skipped: the lines run through the text in order.
        QString seen = block.lines.join(QString());
        // The closing ellipsis is not part of the clip and has to go before the comparison.
        if (leftOver)
            seen.chop(1);
        // Wrapping drops spaces and line breaks at the ends of lines, so both sides are compared
        // without them.
        QString flat = text;
        flat.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
        // A prefix is enough, as a cut text shows only its beginning. A skipped or swapped word
        // would break the match.
        QVERIFY(flat.startsWith(seen.remove(QLatin1Char(' '))));

        // The card is as tall as its lines, within its limits.
        const int footer = 10 + 7 + 17 + 15;
        // The smaller of the two heights is the lower bound, so a card that has reached its
        // maximum still passes. The explicit int is needed because the line count is a qsizetype
        // and the limits are not.
        QVERIFY(m_preview->card()->height()
                >= std::min<int>(block.lines.size() * block.lineHeight + footer + 2 * HoverCard::margin, HoverCard::maxHeight));
        QVERIFY(m_preview->card()->width() <= HoverCard::maxContentWidth + 2 * HoverCard::margin);
    }

    void protectedWithoutRuleNamesSensitiveItem()
    {
        // The last argument overrides the helper's default rule: the clip is masked, but no rule
        // is recorded to name.
        const qint64 id = addText(QStringLiteral("secret"), QStringLiteral("••••"), std::nullopt, std::nullopt);
        m_preview->schedulePreview(id, 300);
        m_clock->advance(400ms);
        QTRY_VERIFY(cardVisible());
        QCOMPARE(shown().metadata, QStringLiteral("Sensitive item"));
    }

    // Where the card went, once per opening of the menu, with what decided it, for
    // debugging only: a session's log keeps no line per pointer move.
    void placementIsLoggedOncePerOpening()
    {
        const qint64 first = addText(QStringLiteral("first"));
        const qint64 second = addText(QStringLiteral("second"));
        // The content is smaller than the 440×500 menu widget. The difference is the inset that
        // the logged line reports.
        m_preview->setMenuContentSize(QSize(420, 480));
        QSignalSpy shownSpy(m_preview.get(), &HoverPreviewController::cardShown);
        SessionLog log(SessionLog::Lines::debuggingToo);
        // Reads the log again on each call, so the same lambda serves before and after the menu is
        // reopened.
        const auto placements = [&] {
            return log.lines().filter(QStringLiteral("app.quorvane.Quorvane.menu: preview placement "));
        };
        m_preview->schedulePreview(first, 300);
        m_clock->advance(400ms);
        QTRY_COMPARE(shownSpy.size(), 1);
        // Taken before the next hover, since the second card may have another size while the
        // logged line describes the first.
        const QRect card(m_preview->card()->pos(), m_preview->card()->size());
        m_preview->schedulePreview(second, std::nullopt);
        m_clock->advance(400ms);
        QTRY_COMPARE(shownSpy.size(), 2);
        // Two cards were shown in one opening, but only the first one's placement is logged.
        QCOMPARE(placements().size(), 1);
        const QRect menu = m_menu->frameGeometry();
        // The raw inset keeps halves and the used one is whole and held between 0 and 30: a menu
        // 441 wide would give 10.5 and 10. The numbers are formatted with six decimals, as in the
        // log.
        const QString expected =
                 QStringLiteral("app.quorvane.Quorvane.menu: preview placement geometry=%1,%2 %3x%4 "
                                "menuSize=420x480 rawInset=%5 inset=%6 anchorY=300.000000 "
                                "preview=%7,%8 %9x%10")
                     .arg(menu.x()).arg(menu.y()).arg(menu.width()).arg(menu.height())
                     .arg((menu.width() - 420) * 0.5, 0, 'f', 6)
                     .arg(double(std::clamp((menu.width() - 420) / 2, 0, 30)), 0, 'f', 6)
                     .arg(card.x()).arg(card.y()).arg(card.width()).arg(card.height());
        QCOMPARE(placements().first(), expected);

        // The menu closes and opens again.
        m_preview->hidePreview();
        m_preview->schedulePreview(second, std::nullopt);
        m_clock->advance(400ms);
        QTRY_COMPARE(shownSpy.size(), 3);
        // hidePreview() ended the first opening, so the next card is logged again.
        QCOMPARE(placements().size(), 2);
        // Without an anchor the line carries -1 in its place.
        QVERIFY(placements().last().contains(QStringLiteral(" anchorY=-1.000000 ")));
    }

    void aShownCardLeavesNoLineInTheSessionLog()
    {
        const qint64 id = addText(QStringLiteral("first"));
        m_preview->setMenuContentSize(QSize(420, 480));
        QSignalSpy shownSpy(m_preview.get(), &HoverPreviewController::cardShown);
        // Opened without the debugging lines, unlike in the test before, so the placement line
        // must not show up here.
        SessionLog log;
        m_preview->schedulePreview(id, 300);
        m_clock->advance(400ms);
        QTRY_COMPARE(shownSpy.size(), 1);
        // The platform's own complaints (offscreen windows) are not the program's lines.
        const QStringList ours = log.lines().filter(QRegularExpression(QStringLiteral("^app\\.quorvane\\.")));
        // On a failure the offending lines themselves are printed.
        QVERIFY2(ours.isEmpty(), qPrintable(ours.join(u'\n')));
    }

    // A missing or damaged image file is the card's to show, and no line in the log.
    void brokenImageShowsTheNote()
    {
        // Has to be set before the hover, because it turns only later warnings into failures. It
        // matches any warning that mentions loadImage.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("loadImage")));
        NewClip clip;
        clip.kind = QStringLiteral("image");
        // No file was saved under this path, so the record loads and the image does not.
        clip.imagePath = QStringLiteral("images/missing.bin");
        const qint64 id = add(clip);
        m_preview->schedulePreview(id, 300);
        m_clock->advance(400ms);
        QTRY_VERIFY(cardVisible());
        // The card still appears, in a form of its own, so the user sees a note and not an empty
        // spot.
        QCOMPARE(shown().form, HoverCardContent::Form::imageUnavailable);
        QCOMPARE(shown().text, QStringLiteral("Image preview unavailable"));
    }

    // The card drawn on a worker looks as the card drawing itself, and draws itself again
    // once the theme changed.
    void cardDrawnAheadLooksAsItDrawsItself()
    {
        const qint64 id = addText(QStringLiteral("a card drawn ahead\nover two lines"));
        m_preview->schedulePreview(id, 300);
        m_clock->advance(400ms);
        QTRY_VERIFY(cardVisible());
        // Draws the same content on a new card in this thread, which received no picture prepared
        // by a worker.
        auto drawnHere = [&] {
            HoverCard card;
            card.setContent(shown());
            return card.grab().toImage();
        };
        const QImage ahead = m_preview->card()->grab().toImage();
        QCOMPARE(ahead, drawnHere());

        Theme &theme = Theme::shared();
        // The theme is shared by the whole process, so the setting found here has to be put back.
        const std::optional<Appearance> forced = theme.forcedAppearance();
        // Switches to the opposite of the current look, so the drawing is sure to change whichever
        // one the test started with.
        theme.setForcedAppearance(theme.isDark() ? Appearance::light : Appearance::dark);
        const QImage themed = m_preview->card()->grab().toImage();
        const QImage expected = drawnHere();
        // Restored before the checks: a failed check returns from the function at once and would
        // leave the later tests with the wrong theme.
        theme.setForcedAppearance(forced);
        // Without this check the last comparison would also pass if neither drawing had followed
        // the theme.
        QVERIFY(themed != ahead);
        QCOMPARE(themed, expected);
    }

    // Without compositing the card's corners would show black: it is drawn square,
    // every pixel of its window opaque, and rounded again when a compositor starts.
    void theCardIsSquareWithoutCompositing()
    {
        HoverCardContent content;
        content.text = QStringLiteral("a short clip");
        content.footer = QStringLiteral("now");
        HoverCard card;
        card.setContent(content);
        // No controller is at work here, so the card gets its size by hand.
        card.resize(card.sizeHint());
        Theme &theme = Theme::shared();
        // A scope guard, because a failed comparison leaves the function early and the shared
        // theme must be reset even then.
        const auto restore = qScopeGuard([&] { theme.setWindowsComposited(true); });
        // Alpha of the four corner pixels: 255 is fully opaque, 0 fully transparent, as outside a
        // rounded corner.
        const auto cornerAlphas = [&] {
            const QImage image = card.grab().toImage();
            const QRect r = image.rect();
            return QList<int>{qAlpha(image.pixel(r.topLeft())), qAlpha(image.pixel(r.topRight())),
                              qAlpha(image.pixel(r.bottomLeft())), qAlpha(image.pixel(r.bottomRight()))};
        };
        theme.setWindowsComposited(false);
        QCOMPARE(cornerAlphas(), (QList<int>{255, 255, 255, 255}));
        // The same card object is used again, so it has to redraw itself and not reuse its square
        // picture.
        theme.setWindowsComposited(true);
        QCOMPARE(cornerAlphas(), (QList<int>{0, 0, 0, 0}));
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("menu");
        QTest::addColumn<std::optional<int>>("anchor");
        QTest::addColumn<QPoint>("expected");
        // The menu ends at 100 + 400 = 500 and the card starts 6 further on. Its top lies 14 above
        // the anchor: 300 - 14 = 286.
        QTest::newRow("right of the menu") << QRect(100, 100, 400, 500) << std::optional<int>(300) << QPoint(506, 286);
        // On the right the card would reach 1906 + 200 = 2106, past the screen's 1920. It moves to
        // the left side: 1500 - 200 - 6 = 1294.
        QTest::newRow("at the right edge: left") << QRect(1500, 100, 400, 500) << std::optional<int>(300)
                                                 << QPoint(1294, 286);
        // 1070 - 14 = 1056 would put the bottom at 1156, below the screen's 1080. The card is
        // pushed up until 4 pixels remain under it, to 976.
        QTest::newRow("low anchor pushed up") << QRect(100, 500, 400, 560) << std::optional<int>(1070)
                                              << QPoint(506, 1080 - 100 - 4);
        // Without an anchor the card lines up with the menu's top, 6 below it: 100 + 6 = 106.
        QTest::newRow("no anchor") << QRect(100, 100, 400, 500) << std::optional<int>() << QPoint(506, 106);
    }

    void placement()
    {
        QFETCH(QRect, menu);
        QFETCH(std::optional<int>, anchor);
        QFETCH(QPoint, expected);
        // The calculation needs no window: the card is taken as 200×100 on a 1920×1080 screen, so
        // the expected points do not depend on the display in use.
        QCOMPARE(HoverCard::placement(menu, QSize(200, 100), QRect(0, 0, 1920, 1080), anchor), expected);
    }
};

// Widgets are created and shown here, so this test needs the full application and not the one
// without a GUI.
QTEST_MAIN(tst_HoverPreview)
#include "tst_HoverPreview.moc"
