/*
 * Runs FilterToken, RailFilters, PanelSections and PanelKeyTable on hand-made clips and key codes,
 * with no store, window or real clock. Most cases are tables: a function ending in _data fills the
 * rows, and QTest calls its namesake once for each row, which fetches the columns by name and
 * compares the result. Clips come from one small factory, and the current time and the time zone
 * are passed in as arguments, so results don't depend on the machine. The cases share no state and
 * may run in any order or alone.
 */
#include "panel/FilterToken.h"
#include "panel/PanelKeyTable.h"
#include "panel/PanelSections.h"
#include "panel/RailFilter.h"

#include <QTest>

// QTest stores each cell of a table by its meta type, so these types are declared before addColumn
// and QFETCH use them. The macro specialises a Qt template and has to stay at global scope,
// outside the anonymous namespace below.
Q_DECLARE_METATYPE(std::optional<FilterToken>)
Q_DECLARE_METATYPE(RailFilter)
Q_DECLARE_METATYPE(PanelKeyTable::Operation)

namespace {

// Builds the smallest clip the filters and sections look at. All clips start with id 1 and no time
// of last use, so a test that needs distinct rows or a section sets id and lastUsedAt itself.
ClipItem item(RailType rail, std::optional<ContentKind> kind = {}, bool masked = false, bool pinned = false)
{
    ClipItem clip;
    clip.id = 1;
    // A masked clip carries no rail type, whatever rail the caller passed. Rows with masked set
    // therefore check that a clip without a rail is kept out of the type filters, and the rail
    // argument is there only to fill the parameter.
    clip.railType = masked ? std::nullopt : std::optional<RailType>(rail);
    clip.contentKind = kind;
    clip.isMasked = masked;
    clip.pinned = pinned;
    // The app rows depend on this bundle: "app:FireF" has to be found inside it whatever the case,
    // and "app:slack" must not be. Changing it breaks those rows.
    clip.sourceBundle = QStringLiteral("org.mozilla.firefox");
    return clip;
}

// Stands in for the lookup from bundle to display name and knows no app, so an app chip can match
// only on the bundle itself.
QString noName(const std::optional<QString> &)
{
    return {};
}

} // namespace

// The pure parts of the panel's list: the chip words, the type and rail filters, the
// time sections and the key table.
class tst_PanelQuery : public QObject
{
    Q_OBJECT

private slots:
    // The prefix is read whatever its case, and so is a type value, which ends up in lower case.
    // An app value keeps the case it was typed in. An expected empty optional means the word stays
    // ordinary search text.
    void parsesChipWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<std::optional<FilterToken>>("token");
        QTest::newRow("type") << "type:json" << std::optional(FilterToken::type(QStringLiteral("json")));
        QTest::newRow("upper-case type") << "TYPE:JSON" << std::optional(FilterToken::type(QStringLiteral("json")));
        QTest::newRow("secret") << "is:secret" << std::optional(FilterToken::secret());
        QTest::newRow("upper-case pinned") << "IS:PINNED" << std::optional(FilterToken::pinned());
        QTest::newRow("app keeps its case") << "APP:Safari" << std::optional(FilterToken::app(QStringLiteral("Safari")));
        QTest::newRow("app with colons") << "app:a:b" << std::optional(FilterToken::app(QStringLiteral("a:b")));
        // An alias is kept as typed, not turned into the type it stands for: the token holds
        // "img", and matching does the translation, as the "img keeps image rail" row shows.
        QTest::newRow("img alias") << "type:img" << std::optional(FilterToken::type(QStringLiteral("img")));
        QTest::newRow("hex alias") << "type:hex" << std::optional(FilterToken::type(QStringLiteral("hex")));
        // The capital P is lost on the way: "type:filePath" must equal the token made from
        // "filepath".
        QTest::newRow("kind name") << "type:filePath" << std::optional(FilterToken::type(QStringLiteral("filepath")));
        QTest::newRow("unknown type") << "type:foo" << std::optional<FilterToken>();
        QTest::newRow("empty app") << "app:" << std::optional<FilterToken>();
        QTest::newRow("unknown prefix") << "note:x" << std::optional<FilterToken>();
        QTest::newRow("no colon") << "json" << std::optional<FilterToken>();
        QTest::newRow("is other") << "is:deleted" << std::optional<FilterToken>();
        // The NUL is appended as a QChar because a plain C string would end at it. The value must
        // hold both characters, "a" and the NUL, and not be cut short.
        QTest::newRow("NUL in value") << QStringLiteral("app:a") + QChar(0) << std::optional(FilterToken::app(QStringLiteral("a") + QChar(0)));
        QTest::newRow("lone surrogate") << QStringLiteral("type:") + QChar(0xD800) << std::optional<FilterToken>();
    }
    void parsesChipWords()
    {
        QFETCH(QString, word);
        QFETCH(std::optional<FilterToken>, token);
        QCOMPARE(FilterToken::parse(word), token);
        // A token's id must parse back to an equal token. "TYPE:JSON" becomes a token whose id is
        // the lower-case word, and reading that id gives the same token again. Rows that expect no
        // token have no id to try.
        if (token)
            QCOMPARE(FilterToken::parse(token->id()), token);
    }

    // Only a space completes a word, so the text after the last space is never turned into a chip.
    // When no chip is expected, the rest column isn't read and stays a null string.
    void extractsCompletedWords_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("chips"); // empty: nothing extracted
        QTest::addColumn<QString>("rest");
        QTest::newRow("still typing") << "type:json" << QStringList() << QString();
        QTest::newRow("space completes") << "type:json " << QStringList{"type:json"} << "";
        // The chip leaves together with the one space that follows it, so "foo is:pinned bar"
        // becomes "foo bar" without a double space.
        QTest::newRow("middle word") << "foo is:pinned bar" << QStringList{"is:pinned"} << "foo bar";
        // Just one space goes with the chip; the second belongs to the rest, which starts with it.
        QTest::newRow("two spaces") << "type:json  x" << QStringList{"type:json"} << " x";
        QTest::newRow("unknown stays") << "type:foo bar" << QStringList() << QString();
        // The tab makes "type:json\tx" a single word, whose value is no known type, so the
        // trailing space completes nothing that can be extracted.
        QTest::newRow("tab is no separator") << "type:json\tx " << QStringList() << QString();
        QTest::newRow("last word never parsed") << "foo type:json" << QStringList() << QString();
        QTest::newRow("several") << "is:secret app:Slack x" << QStringList{"is:secret", "app:Slack"} << "x";
        QTest::newRow("operators") << "NEAR(a b) \"x\" * " << QStringList() << QString();
    }
    void extractsCompletedWords()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, chips);
        QFETCH(QString, rest);
        const auto extraction = FilterToken::extract(query);
        // With no chips found, extract must return an empty optional, not an extraction with an
        // empty token list. Returning here also keeps the checks below from reading an empty
        // optional.
        if (chips.isEmpty()) {
            QVERIFY(!extraction);
            return;
        }
        QVERIFY(extraction);
        QStringList ids;
        for (const FilterToken &token : extraction->tokens)
            ids.append(token.id());
        QCOMPARE(ids, chips);
        QCOMPARE(extraction->rest, rest);
    }

    void extractsFromHugeQueries()
    {
        // One long word, a chip in the middle and ten lone low surrogates at the end: the length
        // and the broken UTF-16 must neither hide the chip nor change the text around it.
        const QString huge = QString(100'000, QLatin1Char('a')) + QStringLiteral(" is:pinned ") + QString(10, QChar(0xDC00));
        const auto extraction = FilterToken::extract(huge);
        QVERIFY(extraction);
        QCOMPARE(extraction->tokens, QList<FilterToken>{FilterToken::pinned()});
        // The rest is the 100,000 letters, the one space before the chip and the 10 surrogates,
        // 100,011 in all. The space after the chip went with it.
        QCOMPARE(extraction->rest.size(), 100'000 + 1 + 10);
    }

    // A type chip is judged by the rail for some words and by the content kind for others. Several
    // rows give the clip a rail and a kind that disagree, so that reading the wrong field fails
    // the row.
    void matchesClips_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<ClipItem>("clip");
        QTest::addColumn<bool>("matches");
        QTest::newRow("img keeps image rail") << "type:img" << item(RailType::image) << true;
        // The kind says code but the rail says text, and the clip must be left out; the next row
        // has the code rail and no kind, and must match.
        QTest::newRow("code is the rail, not the kind") << "type:code" << item(RailType::text, ContentKind::code) << false;
        QTest::newRow("code rail") << "type:code" << item(RailType::code) << true;
        // The reverse of the code chip: here the kind decides, and the text rail doesn't stand in
        // the way.
        QTest::newRow("hex keeps colours") << "type:hex" << item(RailType::text, ContentKind::color) << true;
        QTest::newRow("plain keeps plain text") << "type:plain" << item(RailType::text, ContentKind::plainText) << true;
        QTest::newRow("plaintext too") << "type:plaintext" << item(RailType::text, ContentKind::plainText) << true;
        QTest::newRow("no kind never matches") << "type:json" << item(RailType::text) << false;
        // The clip has the plain text kind, so a match on the kind alone would let it through.
        // Being masked has to win over that.
        QTest::newRow("type never matches masked") << "type:text" << item(RailType::text, ContentKind::plainText, true) << false;
        QTest::newRow("secret matches masked") << "is:secret" << item(RailType::text, {}, true) << true;
        QTest::newRow("secret skips plain") << "is:secret" << item(RailType::text) << false;
        QTest::newRow("pinned") << "is:pinned" << item(RailType::text, {}, false, true) << true;
        QTest::newRow("app on part of the bundle") << "app:FireF" << item(RailType::text) << true;
        QTest::newRow("app elsewhere") << "app:slack" << item(RailType::text) << false;
    }
    void matchesClips()
    {
        QFETCH(QString, word);
        QFETCH(ClipItem, clip);
        QFETCH(bool, matches);
        const auto token = FilterToken::parse(word);
        // A word that didn't parse would leave the optional empty, and the dereference below would
        // be undefined, so the row stops here.
        QVERIFY(token);
        QCOMPARE(token->matches(clip, noName), matches);
    }

    // The chip searches the display name as well as the bundle. "fari" is part of "Safari" but not
    // of the bundle set here, so the first check can pass only through the name, and the second,
    // without a name, must fail.
    void appChipMatchesTheDisplayName()
    {
        const auto token = FilterToken::parse(QStringLiteral("app:fari"));
        ClipItem clip = item(RailType::text);
        clip.sourceBundle = QStringLiteral("com.apple.web");
        QVERIFY(token->matches(clip, [](const std::optional<QString> &) { return QStringLiteral("Safari"); }));
        QVERIFY(!token->matches(clip, noName));
    }

    // A masked clip is kept by the all and guarded filters and left out by the text filter, even
    // though text was the rail asked for when it was built.
    void railFilters_data()
    {
        QTest::addColumn<RailFilter>("filter");
        QTest::addColumn<ClipItem>("clip");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("all keeps masked") << RailFilter::all << item(RailType::text, {}, true) << true;
        QTest::newRow("guarded keeps masked") << RailFilter::guarded << item(RailType::text, {}, true) << true;
        QTest::newRow("text skips masked") << RailFilter::text << item(RailType::text, {}, true) << false;
        QTest::newRow("link") << RailFilter::link << item(RailType::link) << true;
        QTest::newRow("file skips image") << RailFilter::file << item(RailType::image) << false;
    }
    void railFilters()
    {
        QFETCH(RailFilter, filter);
        QFETCH(ClipItem, clip);
        QFETCH(bool, keeps);
        QCOMPARE(RailFilters::keeps(filter, clip), keeps);
    }

    // Cycling wraps at both ends: one step on from guarded is all, one step back from all is
    // guarded. Raw values outside the range, 7 above and -1 below, give an empty optional and
    // aren't clamped to the nearest filter.
    void railCyclesAndRawValues()
    {
        QCOMPARE(RailFilters::cycled(RailFilter::guarded, 1), RailFilter::all);
        QCOMPARE(RailFilters::cycled(RailFilter::all, -1), RailFilter::guarded);
        QCOMPARE(RailFilters::cycled(RailFilter::code, 1), RailFilter::link);
        QCOMPARE(RailFilters::fromRawValue(6), std::optional(RailFilter::guarded));
        QCOMPARE(RailFilters::fromRawValue(7), std::optional<RailFilter>());
        QCOMPARE(RailFilters::fromRawValue(-1), std::optional<RailFilter>());
        QCOMPARE(RailFilters::title(RailFilter::link), QStringLiteral("Link"));
    }

    // An empty title marks a row whose exact title isn't checked. Ids are compared in full, since
    // rows and headers are told apart by them.
    void sections_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("lastUsed");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("title");
        const QDateTime noon(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
        QTest::newRow("four minutes ago") << noon << noon.addSecs(-240) << false << "now" << "Just now";
        // 360 seconds before noon is 11:54, too old for "Just now", so the clip falls into the
        // hour that began at 11:00. The row above, at 240 seconds, is still recent enough.
        QTest::newRow("six minutes ago") << noon << noon.addSecs(-360) << false << "today-11" << "Today · 11:00";
        QTest::newRow("early morning") << noon << QDateTime(QDate(2026, 3, 10), QTime(7, 30), QTimeZone::utc()) << false
                                       << "today-7" << "Today · 07:00";
        // A time of use ahead of the clock, as after the clock was set back, counts as just now
        // and doesn't open a section of its own.
        QTest::newRow("in the future") << noon << noon.addSecs(3600) << false << "now" << "Just now";
        QTest::newRow("pinned whatever its age") << noon << noon.addDays(-400) << true << "pinned" << "Pinned";
        QTest::newRow("yesterday") << noon << noon.addDays(-1) << false << "yesterday" << "Yesterday";
        // Three minutes before 00:01 is 23:58 of the day before. The age has to be looked at
        // before the calendar day, or this clip would land under "Yesterday".
        const QDateTime justAfterMidnight(QDate(2026, 3, 10), QTime(0, 1), QTimeZone::utc());
        QTest::newRow("yesterday 23:58 at 00:01") << justAfterMidnight << justAfterMidnight.addSecs(-180) << false
                                                  << "now" << "Just now";
        const QDateTime older(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
        // The id of an older day is built from the second at which that day starts in the given
        // zone, so all clips of 1 March share it whatever their hour.
        QTest::newRow("older day") << noon << older << false
                                   << QStringLiteral("d-%1").arg(QDate(2026, 3, 1).startOfDay(QTimeZone::utc()).toSecsSinceEpoch())
                                   << QString();
    }
    void sections()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, lastUsed);
        QFETCH(bool, pinned);
        QFETCH(QString, section);
        QFETCH(QString, title);
        ClipItem clip = item(RailType::text, {}, false, pinned);
        clip.lastUsedAt = lastUsed;
        // The zone is passed in, so hours and days are those of UTC and not of the machine running
        // the test.
        const PanelSections::Section found = PanelSections::sectionFor(clip, now, QTimeZone::utc());
        QCOMPARE(found.id, section);
        if (!title.isEmpty())
            QCOMPARE(found.title, title);
        else
            QVERIFY(found.title.contains(QStringLiteral("2026")));
    }

    void sectionsFollowTheTimeZone()
    {
        // 00:30 UTC is still the evening before in New York: the clip of 23:00 UTC is
        // yesterday in UTC, today at 19:00 there.
        const QDateTime now(QDate(2026, 3, 11), QTime(0, 30), QTimeZone::utc());
        ClipItem clip = item(RailType::text);
        clip.lastUsedAt = QDateTime(QDate(2026, 3, 10), QTime(23, 0), QTimeZone::utc());
        QCOMPARE(PanelSections::sectionFor(clip, now, QTimeZone::utc()).id, QStringLiteral("yesterday"));
        // New York is four hours behind UTC on these dates, so now is 20:30 on 10 March there and
        // both times fall on the same day.
        QCOMPARE(PanelSections::sectionFor(clip, now, QTimeZone("America/New_York")).id, QStringLiteral("today-19"));
    }

    // The clips are given in list order, pinned first and then newest first, and the rows must
    // come out in that same order with a header before each change of section.
    void buildsRowsWithOneHeaderPerRun()
    {
        const QDateTime noon(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
        QList<ClipItem> clips;
        // Each pair is the age in seconds and whether the clip is pinned. The ages 10 and 60 are
        // just now; 400, 2000 and 2100 give 11:53:20, 11:26:40 and 11:25:00, all in the hour of
        // 11.
        const QList<std::pair<int, bool>> ages{{100, true}, {10, false}, {60, false}, {400, false}, {2000, false}, {2100, false}};
        for (int i = 0; i < ages.size(); ++i) {
            ClipItem clip = item(RailType::text, {}, false, ages.at(i).second);
            clip.id = i + 1;
            clip.lastUsedAt = noon.addSecs(-ages.at(i).first);
            clips.append(clip);
        }
        QStringList ids;
        // An item's index counts clips and skips headers, so it points into the clip list: clip 2
        // is the fourth row but has index 1. The index is added to the text for item rows only.
        for (const PanelRow &row : PanelSections::buildRows(clips, noon, QTimeZone::utc()))
            ids.append(row.kind == PanelRow::Kind::item ? row.id() + QLatin1Char('@') + QString::number(row.index) : row.id());
        QCOMPARE(ids, (QStringList{"h-pinned", "i-1@0", "h-now", "i-2@1", "i-3@2", "h-today-11", "i-4@3", "i-5@4", "i-6@5"}));
        // No clips means no rows at all, not even a header.
        QVERIFY(PanelSections::buildRows({}, noon, QTimeZone::utc()).isEmpty());
    }

    // Clips of earlier days, around a 23-hour day in New York: each row's section is the
    // one its own clip gives, so each day gets one header and no clip lands in the next.
    void rowsOfEarlierDaysKeepTheirOwnDay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC");
        QTest::newRow("New York across the change to summer time") << QByteArray("America/New_York");
    }
    // Walks the rows as the list shows them, remembering the last header seen, and asks sectionFor
    // about each clip separately. buildRows and sectionFor must agree for every row.
    void rowsOfEarlierDaysKeepTheirOwnDay()
    {
        QFETCH(QByteArray, zone);
        const QTimeZone timeZone(zone);
        // Noon on 20 March is eleven days after the newest clip, so neither the recent, the hourly
        // nor the yesterday section can appear.
        const QDateTime now(QDate(2026, 3, 20), QTime(12, 0), timeZone);
        // Newest first, every 50 minutes back from the start of 9 March there.
        const QDateTime start = QDate(2026, 3, 9).startOfDay(timeZone).addSecs(30);
        QList<ClipItem> clips;
        // The last clip is 79 steps of 50 minutes, or 65 hours 50 minutes, before the first, which
        // reaches into 6 March in both zones. addSecs counts elapsed time, so in New York the
        // steps cross the missing hour of 8 March without a gap.
        for (int i = 0; i < 80; ++i) {
            ClipItem clip = item(RailType::text);
            clip.id = i + 1;
            clip.lastUsedAt = start.addSecs(-i * 50 * 60);
            clips.append(clip);
        }
        QString header;
        QSet<QString> headers;
        for (const PanelRow &row : PanelSections::buildRows(clips, now, timeZone)) {
            if (row.kind == PanelRow::Kind::header) {
                // A section met a second time would mean that a day was split into two runs.
                QVERIFY(!headers.contains(row.sectionID));
                headers.insert(row.sectionID);
                header = row.sectionID;
                continue;
            }
            const PanelSections::Section own = PanelSections::sectionFor(row.item, now, timeZone);
            // The header is empty until the first one is met, so an item row placed before any
            // header fails here too.
            QCOMPARE(header, own.id);
        }
        QCOMPARE(headers.size(), 4); // 9, 8, 7 and 6 March
    }

    // The last three columns are the whole answer: what to do, its argument, and whether the key
    // is used up. The last is separate from the operation: none with true swallows the key, none
    // with false lets it go on.
    void keyTable_data()
    {
        using Op = PanelKeyTable::Operation;
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("palette");
        QTest::addColumn<bool>("queryEmpty");
        QTest::addColumn<Op>("operation");
        QTest::addColumn<int>("argument");
        QTest::addColumn<bool>("handled");
        const int none = 0;
        const int ctrl = Qt::ControlModifier;
        const int alt = Qt::AltModifier;
        const int shift = Qt::ShiftModifier;
        const int keypad = Qt::KeypadModifier;
        // Locked: only Return unlocks, Escape passes to close the window, all else stops.
        QTest::newRow("locked return") << int(Qt::Key_Return) << none << true << false << true << Op::requestUnlock << 0 << true;
        // Keys of the number pad arrive with a keypad modifier, which must be ignored, or Enter
        // there would not unlock.
        QTest::newRow("locked keypad enter") << int(Qt::Key_Enter) << keypad << true << false << true << Op::requestUnlock << 0 << true;
        QTest::newRow("locked ctrl return") << int(Qt::Key_Return) << ctrl << true << false << true << Op::none << 0 << true;
        QTest::newRow("locked escape") << int(Qt::Key_Escape) << none << true << false << true << Op::none << 0 << false;
        QTest::newRow("locked letter") << int(Qt::Key_A) << none << true << false << true << Op::none << 0 << true;
        QTest::newRow("locked ctrl-k") << int(Qt::Key_K) << ctrl << true << false << true << Op::none << 0 << true;
        // The palette.
        QTest::newRow("ctrl-k opens") << int(Qt::Key_K) << ctrl << false << false << true << Op::togglePalette << 0 << true;
        QTest::newRow("ctrl-k closes") << int(Qt::Key_K) << ctrl << false << true << true << Op::togglePalette << 0 << true;
        QTest::newRow("palette return") << int(Qt::Key_Return) << none << false << true << true << Op::applyTransform << 0 << true;
        QTest::newRow("palette ctrl return") << int(Qt::Key_Return) << ctrl << false << true << true << Op::applyTransform << 0 << true;
        // The argument tells the two uses of the operation apart: 0 for Return alone or with Ctrl,
        // 1 for Alt, which copies.
        QTest::newRow("palette alt return copies") << int(Qt::Key_Return) << alt << false << true << true << Op::applyTransform << 1 << true;
        QTest::newRow("palette shift return") << int(Qt::Key_Return) << shift << false << true << true << Op::none << 0 << true;
        QTest::newRow("palette down") << int(Qt::Key_Down) << none << false << true << true << Op::movePaletteSelection << 1 << true;
        QTest::newRow("palette up") << int(Qt::Key_Up) << none << false << true << true << Op::movePaletteSelection << -1 << true;
        QTest::newRow("palette keypad up") << int(Qt::Key_Up) << keypad << false << true << true << Op::movePaletteSelection << -1 << true;
        // With Shift held the arrow isn't a move of the selection, so it's passed on.
        QTest::newRow("palette shift down types") << int(Qt::Key_Down) << shift << false << true << true << Op::none << 0 << false;
        QTest::newRow("palette typing") << int(Qt::Key_A) << none << false << true << true << Op::none << 0 << false;
        // Ctrl-P pins in the list but must not reach the clip behind an open palette.
        QTest::newRow("palette ctrl-p") << int(Qt::Key_P) << ctrl << false << true << true << Op::none << 0 << false;
        // The list.
        QTest::newRow("ctrl return pastes") << int(Qt::Key_Return) << ctrl << false << false << true << Op::pasteSelected << 0 << true;
        // The modifiers are distinct bits, so adding them gives the same number as combining them
        // with "or". The argument 1 asks for plain text.
        QTest::newRow("ctrl shift return plain") << int(Qt::Key_Return) << ctrl + shift << false << false << true << Op::pasteSelected << 1 << true;
        QTest::newRow("return alone stops") << int(Qt::Key_Return) << none << false << false << true << Op::none << 0 << true;
        QTest::newRow("alt return passes") << int(Qt::Key_Return) << alt << false << false << true << Op::none << 0 << false;
        QTest::newRow("alt-z wraps") << int(Qt::Key_Z) << alt << false << false << true << Op::toggleWrap << 0 << true;
        QTest::newRow("tab toggles preview") << int(Qt::Key_Tab) << none << false << false << true << Op::togglePreview << 0 << true;
        // An operation and a key that isn't used up, together: the chip is removed and Backspace
        // still travels on.
        QTest::newRow("backspace removes a chip") << int(Qt::Key_Backspace) << none << false << false << true << Op::removeLastToken << 0 << false;
        QTest::newRow("ctrl backspace deletes") << int(Qt::Key_Backspace) << ctrl << false << false << true << Op::deleteSelected << 0 << true;
        // With text in the query, the same keys as in the row above belong to editing and must not
        // delete a clip.
        QTest::newRow("ctrl backspace edits text") << int(Qt::Key_Backspace) << ctrl << false << false << false << Op::none << 0 << false;
        QTest::newRow("down") << int(Qt::Key_Down) << none << false << false << true << Op::moveSelection << 1 << true;
        QTest::newRow("keypad up") << int(Qt::Key_Up) << keypad << false << false << true << Op::moveSelection << -1 << true;
        QTest::newRow("ctrl alt 1") << int(Qt::Key_1) << ctrl + alt << false << false << true << Op::setRailFilter << 0 << true;
        // The argument is the digit less one: 7 gives 6, the raw value of the guarded filter and
        // the highest one accepted. The digit 8 would give 7, which is no filter, so that key
        // passes on.
        QTest::newRow("ctrl alt 7") << int(Qt::Key_7) << ctrl + alt << false << false << true << Op::setRailFilter << 6 << true;
        QTest::newRow("ctrl alt 8") << int(Qt::Key_8) << ctrl + alt << false << false << true << Op::none << 0 << false;
        // Modifiers have to match exactly; the extra Alt keeps this from being the Ctrl-P that
        // pins.
        QTest::newRow("ctrl alt p") << int(Qt::Key_P) << ctrl + alt << false << false << true << Op::none << 0 << false;
        QTest::newRow("ctrl-p pins") << int(Qt::Key_P) << ctrl << false << false << true << Op::togglePin << 0 << true;
        // The argument is the step of the cycle, -1 back and 1 forward, as RailFilters::cycled
        // takes it.
        QTest::newRow("ctrl-[") << int(Qt::Key_BracketLeft) << ctrl << false << false << true << Op::cycleRailFilter << -1 << true;
        QTest::newRow("ctrl-]") << int(Qt::Key_BracketRight) << ctrl << false << false << true << Op::cycleRailFilter << 1 << true;
        QTest::newRow("ctrl-1") << int(Qt::Key_1) << ctrl << false << false << true << Op::quickPaste << 0 << true;
        // Quick paste counts from 0, so digits 1 to 9 give 0 to 8. Ctrl-0 has no place in that
        // range and passes on.
        QTest::newRow("ctrl-9") << int(Qt::Key_9) << ctrl << false << false << true << Op::quickPaste << 8 << true;
        QTest::newRow("ctrl-0") << int(Qt::Key_0) << ctrl << false << false << true << Op::none << 0 << false;
        QTest::newRow("digit types") << int(Qt::Key_1) << none << false << false << true << Op::none << 0 << false;
        QTest::newRow("left edits") << int(Qt::Key_Left) << none << false << false << true << Op::none << 0 << false;
        QTest::newRow("shift alone") << int(Qt::Key_Shift) << shift << false << false << true << Op::none << 0 << false;
    }
    void keyTable()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, locked);
        QFETCH(bool, palette);
        QFETCH(bool, queryEmpty);
        QFETCH(PanelKeyTable::Operation, operation);
        QFETCH(int, argument);
        QFETCH(bool, handled);
        const PanelKeyTable::Action action =
            PanelKeyTable::actionFor(key, Qt::KeyboardModifiers(modifiers), {locked, palette, queryEmpty});
        // Comparing names makes a failed row print readable words instead of bare enum values. It
        // relies on each operation having a name of its own.
        QCOMPARE(PanelKeyTable::name(action.operation), PanelKeyTable::name(operation));
        QCOMPARE(action.argument, argument);
        QCOMPARE(action.handled, handled);
    }
};

// The guiless main creates a core application only, so the test runs without a display. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_PanelQuery)
#include "tst_PanelQuery.moc"
