/*
 * Checks what the preview strip shows for a clip: fact chips, a one-line summary and the widgets
 * that draw them. InspectionStrip::factChips and summaryLine take the clip, zone and, for chips,
 * the current time as arguments, so their results are compared without building a widget. Later
 * tests build real widgets; those with a strip give it a FakeClock, so a token can expire without
 * waiting. Expiry times are offsets from one fixed instant, and small builders make the text
 * clips.
 */
#include "design/SymbolButton.h"
#include "preview/FactChipRow.h"
#include "preview/InspectionStrip.h"
#include "preview/StripLineView.h"

#include "EventWaits.h"
#include "FakeClock.h"
#include "design/Theme.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

using Tone = TagChip::Tone;
using Chips = QList<FactChip>;

// A QList of a declared metatype is itself a metatype, so the Chips column can pass through
// addColumn and QFETCH.
Q_DECLARE_METATYPE(FactChip)

namespace {

// Fixed so that expiry texts come out the same on every run: now.addSecs(5400) is always 90
// minutes ahead.
const QDateTime now(QDate(2026, 5, 1), QTime(9, 30, 0), QTimeZone::utc());

// Builds a text clip whose fixed values reappear in the expected summary: 2048 bytes as "2.0 KB",
// 08:05:03 UTC as the time. Passing no inspection differs from passing ContentInspection{}, which
// stands for an inspection that found no facts.
ClipItem textItem(ContentKind kind, std::optional<ContentInspection> inspection = std::nullopt)
{
    ClipItem item;
    item.id = 7;
    item.kind = ClipDisplayKind::text;
    item.contentKind = kind;
    item.byteCount = 2048;
    item.lineCount = 1;
    item.lastUsedAt = QDateTime(QDate(2026, 5, 1), QTime(8, 5, 3), QTimeZone::utc());
    if (inspection) {
        // Overwrites the kind in the inspection so it cannot disagree with the clip's; callers may
        // leave it unset.
        inspection->kind = kind;
        item.inspection = inspection;
    }
    return item;
}

// Either argument may be nullopt: validity when it was not determined, the top level when nothing
// is known about it.
ContentInspection jsonInspection(std::optional<bool> valid, std::optional<JSONTopLevel> top)
{
    ContentInspection inspection;
    inspection.lineCount = 1;
    inspection.json = JSONInfo{valid, top};
    return inspection;
}

// The stored expired flag exists only together with an expiry. With an expiry and no storedExpired
// it becomes false; without an expiry storedExpired is ignored.
ContentInspection jwtInspection(std::optional<QDateTime> expiry, std::optional<QString> algorithm,
                                std::optional<bool> storedExpired = std::nullopt)
{
    ContentInspection inspection;
    inspection.lineCount = 1;
    inspection.jwt = JWTInfo{algorithm, expiry, expiry ? std::optional(storedExpired.value_or(false)) : std::nullopt};
    return inspection;
}

} // namespace

// Qt Test runs the private slots in order of declaration. A slot ending in _data supplies rows to
// the slot of the same name, which runs once per row.
class tst_InspectionStrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Expected texts such as "2.0 KB" and "first 100,000 chars" use US number format, so the
        // default locale must not come from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Theme::shared().setForcedAppearance(Appearance::dark);
    }

    // Rows list chips in display order: facts of the kind first, then UTF-8, then the truncation
    // note. The image and file rows expect no UTF-8 chip.
    void chips_data()
    {
        QTest::addColumn<ClipItem>("item");
        QTest::addColumn<Chips>("chips");
        const FactChip utf8{"UTF-8", Tone::neutral};

        QTest::newRow("plain text") << textItem(ContentKind::plainText, ContentInspection{}) << Chips{utf8};
        QTest::newRow("valid array of 3")
            << textItem(ContentKind::json, jsonInspection(true, JSONTopLevel::array(3)))
            << Chips{{"JSON ✓ valid", Tone::teal}, {"array · 3 items", Tone::neutral}, utf8};
        QTest::newRow("invalid json") << textItem(ContentKind::json, jsonInspection(false, std::nullopt))
                                      << Chips{{"JSON ✗ invalid", Tone::danger}, utf8};
        // Too large to read: no count is known, so none is shown.
        QTest::newRow("object too large to read")
            << textItem(ContentKind::json, jsonInspection(std::nullopt, JSONTopLevel::object(0)))
            << Chips{utf8};
        // A known top level is not enough for a count chip: the JSON must also be valid. The next
        // row stores the same object(0) as valid and does show "0 keys".
        QTest::newRow("invalid object") << textItem(ContentKind::json, jsonInspection(false, JSONTopLevel::object(0)))
                                        << Chips{{"JSON ✗ invalid", Tone::danger}, utf8};
        QTest::newRow("valid empty object")
            << textItem(ContentKind::json, jsonInspection(true, JSONTopLevel::object(0)))
            << Chips{{"JSON ✓ valid", Tone::teal}, {"object · 0 keys", Tone::neutral}, utf8};
        QTest::newRow("json without facts") << textItem(ContentKind::json, ContentInspection{}) << Chips{utf8};
        QTest::newRow("jwt without expiry")
            << textItem(ContentKind::jwt, jwtInspection(std::nullopt, QStringLiteral("HS256")))
            << Chips{{"JWT ✓ valid", Tone::teal}, {"HS256", Tone::neutral}, utf8};
        // Expired tokens still get the "valid" chip; expiry is a separate amber chip beside it.
        QTest::newRow("jwt expired")
            << textItem(ContentKind::jwt, jwtInspection(now.addSecs(-10), QStringLiteral("RS256"), true))
            << Chips{{"JWT ✓ valid", Tone::teal}, {"expired", Tone::amber}, {"RS256", Tone::neutral}, utf8};
        // Inspected while it was still valid: the time now decides.
        QTest::newRow("jwt expired since inspection")
            << textItem(ContentKind::jwt, jwtInspection(now.addSecs(-10), std::nullopt, false))
            << Chips{{"JWT ✓ valid", Tone::teal}, {"expired", Tone::amber}, utf8};
        // Hours are rounded down: 5400 s is 1.5 h and reads "1h".
        QTest::newRow("jwt in 90 minutes")
            << textItem(ContentKind::jwt, jwtInspection(now.addSecs(5400), std::nullopt))
            << Chips{{"JWT ✓ valid", Tone::teal}, {"exp in 1h", Tone::amber}, utf8};
        // 30 s would round down to 0 minutes, but the shortest text is "1m", so a live token does
        // not read as having no time left.
        QTest::newRow("jwt in 30 seconds")
            << textItem(ContentKind::jwt, jwtInspection(now.addSecs(30), std::nullopt))
            << Chips{{"JWT ✓ valid", Tone::teal}, {"exp in 1m", Tone::amber}, utf8};
        QTest::newRow("jwt without facts") << textItem(ContentKind::jwt, ContentInspection{})
                                           << Chips{{"JWT ✓ valid", Tone::teal}, utf8};
        ContentInspection url;
        url.host = QStringLiteral("example.org");
        QTest::newRow("url host") << textItem(ContentKind::url, url) << Chips{{"example.org", Tone::neutral}, utf8};
        QTest::newRow("url without host") << textItem(ContentKind::url, ContentInspection{}) << Chips{utf8};
        ContentInspection stamp;
        // The 250 ms are there to show that the chip drops fractions of a second.
        stamp.timestamp = QDateTime(QDate(2026, 4, 30), QTime(22, 15, 7, 250), QTimeZone::utc());
        QTest::newRow("timestamp in utc") << textItem(ContentKind::timestamp, stamp)
                                          << Chips{{"2026-04-30T22:15:07Z", Tone::neutral}, utf8};
        ContentInspection color;
        // Alpha is 0.5 here, yet the chip lists only the three colour channels.
        color.color = ColorRGBA{255, 128, 0, 0.5};
        QTest::newRow("colour without alpha") << textItem(ContentKind::color, color)
                                              << Chips{{"rgb(255, 128, 0)", Tone::neutral}, utf8};
        QTest::newRow("uuid") << textItem(ContentKind::uuid, ContentInspection{}) << Chips{utf8};
        ClipItem cut = textItem(ContentKind::plainText, ContentInspection{});
        cut.isTruncated = true;
        QTest::newRow("truncated") << cut << Chips{utf8, {"first 100,000 chars", Tone::neutral}};
        ClipItem image;
        image.kind = ClipDisplayKind::image;
        image.imageDimensions = QStringLiteral("800×600");
        QTest::newRow("image without inspection") << image << Chips{{"800×600", Tone::neutral}};
        ClipItem file;
        file.kind = ClipDisplayKind::file;
        QTest::newRow("file without inspection") << file << Chips{};
    }
    void chips()
    {
        QFETCH(ClipItem, item);
        QFETCH(Chips, chips);
        // Passing the zone and time explicitly keeps the rows independent of the machine's clock
        // and zone.
        QCOMPARE(InspectionStrip::factChips(item, TimestampZone::utc, now), chips);
    }

    // Kolkata is 5 h 30 min ahead of UTC, so 22:15:07Z on 30 April becomes 03:45:07 on 1 May. The
    // half hour shows that the offset's minutes are written too.
    void timestampInLocalZoneEndsInItsOffset()
    {
        ContentInspection stamp;
        stamp.timestamp = QDateTime(QDate(2026, 4, 30), QTime(22, 15, 7), QTimeZone::utc());
        // qgetenv returns an empty array both for an unset and for an empty TZ, so the two cases
        // are told apart here and restored differently.
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        const QByteArray oldZone = qgetenv("TZ");
        qputenv("TZ", "Asia/Kolkata");
        // Makes the C library reread TZ; changing the variable alone may leave the old zone in
        // use.
        tzset();
        const Chips chips = InspectionStrip::factChips(textItem(ContentKind::timestamp, stamp), TimestampZone::local, now);
        if (hadZone)
            qputenv("TZ", oldZone);
        else
            qunsetenv("TZ");
        // The zone is put back before comparing, because a failing QCOMPARE returns from the
        // method at once and would leave later tests in the Kolkata zone.
        tzset();
        QCOMPARE(chips.first().text, QStringLiteral("2026-05-01T03:45:07+05:30"));
    }

    // A single line adds no detail, so the first clip shows only its size, while two lines add "2
    // lines".
    void summaryLine()
    {
        ClipItem one = textItem(ContentKind::plainText);
        StripLine line = InspectionStrip::summaryLine(one, std::nullopt, QTimeZone::utc());
        QCOMPARE(line.type, QStringLiteral("TEXT"));
        QCOMPARE(line.details, QStringList{"2.0 KB"});
        QCOMPARE(line.source, QString());
        QCOMPARE(line.time, QStringLiteral("08:05:03"));

        ClipItem two = one;
        two.lineCount = 2;
        QCOMPARE(InspectionStrip::summaryLine(two, std::nullopt, QTimeZone::utc()).details,
                 (QStringList{"2.0 KB", "2 lines"}));
        // The inspection's count wins over the item's.
        ContentInspection inspected = jsonInspection(true, std::nullopt);
        // The clip itself says 1 line, so "40 lines" can only have come from the inspection.
        inspected.lineCount = 40;
        QCOMPARE(InspectionStrip::summaryLine(textItem(ContentKind::json, inspected), std::nullopt, QTimeZone::utc()).details,
                 (QStringList{"2.0 KB", "40 lines"}));

        ClipItem image;
        image.kind = ClipDisplayKind::image;
        image.imageDimensions = QStringLiteral("16000×16000");
        QCOMPARE(InspectionStrip::summaryLine(image, std::nullopt, QTimeZone::utc()).details, QStringList{"16000×16000"});
        // A size passed by the caller replaces the dimensions stored in the clip; with neither,
        // the details stay empty.
        QCOMPARE(InspectionStrip::summaryLine(image, QSize(4000, 3000), QTimeZone::utc()).details, QStringList{"4000×3000"});
        image.imageDimensions.reset();
        QVERIFY(InspectionStrip::summaryLine(image, std::nullopt, QTimeZone::utc()).details.isEmpty());
    }

    // Joining the three texts checks the separators as well: an empty source must not leave a
    // doubled dot between the details and the time.
    void lineViewWithoutSourceShowsTimeAfterDetails()
    {
        StripLineView view;
        view.setLine({"JSON", Theme::typeJSON, {"2.0 KB", "3 lines"}, {}, "08:05:03"});
        QCOMPARE(view.badgeText() + view.sourceText() + view.timeText(), QStringLiteral("JSON · 2.0 KB · 3 lines · 08:05:03"));
        view.setLine({"JSON", Theme::typeJSON, {"2.0 KB"}, "Firefox", "08:05:03"});
        QCOMPARE(view.accessibleName(), QStringLiteral("JSON · 2.0 KB · from Firefox · 08:05:03"));
        // Narrowed, only the source gives way.
        QVERIFY(view.minimumSizeHint().width() < view.sizeHint().width());
    }

    void jwtExpiryIsJudgedWhenDrawn()
    {
        FakeClock clock(now);
        InspectionStrip strip(clock);
        // 90 s ahead rounds down to "exp in 1m", and moving the clock by 91 s puts the expiry one
        // second in the past.
        strip.setItem(textItem(ContentKind::jwt, jwtInspection(now.addSecs(90), QStringLiteral("HS256"))));
        strip.resize(480, 80);
        strip.show();
        auto *row = strip.findChild<FactChipRow *>();
        QVERIFY(row);
        // Renders the strip at once, so the chips read next come from a finished draw and not from
        // a pending paint event.
        strip.grab();
        QCOMPARE(row->chips().at(1).text, QStringLiteral("exp in 1m"));
        QCOMPARE(row->accessibleName(), QStringLiteral("JWT ✓ valid, exp in 1m, HS256, UTF-8"));

        // The token expires while it is shown: the row is redrawn on time by itself.
        QSignalSpy drawn(row, &FactChipRow::drawn);
        // The spy was created after the first draw, so a recorded signal means a new one.
        // QTRY_VERIFY keeps the event loop running until it arrives; a plain check would run too
        // early.
        clock.advance(std::chrono::seconds(91));
        QTRY_VERIFY(!drawn.isEmpty());
        QCOMPARE(row->chips().at(1), (FactChip{"expired", Tone::amber}));
    }

    void wrapButton()
    {
        FakeClock clock(now);
        InspectionStrip strip(clock);
        strip.setItem(textItem(ContentKind::plainText, ContentInspection{}));
        // Listening starts before setWrapPreview, so the count of 1 after the click also shows
        // that setting the state from code emits nothing.
        QSignalSpy toggled(&strip, &InspectionStrip::wrapToggled);
        SymbolButton *button = strip.wrapButton();
        QCOMPARE(button->accessibleName(), QStringLiteral("Wrap lines"));
        QCOMPARE(button->toolTip(), QStringLiteral("Wrap lines (Alt+Z)"));
        strip.setWrapPreview(false);
        QCOMPARE(button->symbol(), Symbol::arrowLeftAndRight);
        QCOMPARE(button->accessibleDescription(), QStringLiteral("Off"));
        strip.resize(480, 80);
        // The strip gets a size and is shown first so that the button has a real place for the
        // simulated click.
        strip.show();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(toggled.size(), 1);

        ClipItem image;
        image.kind = ClipDisplayKind::image;
        strip.setItem(image);
        // isHidden reports the button's own hidden state, which does not depend on whether its
        // parent is on screen.
        QVERIFY(button->isHidden());
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a source file, not a
// header.
QTEST_MAIN(tst_InspectionStrip)
#include "tst_InspectionStrip.moc"
