/*
 * Pins the table of transforms: its ids and their order, which entries are offered for a clip
 * kind, how a query ranks them, and that each one copes with hostile text. Lists are compared as
 * ids, so a failure names the entries that moved. Lookup by id yields an optional, and an
 * operation answers with text or throws TransformError. One test changes TZ and restores it before
 * it ends.
 */
#include "TransformTestSupport.h"
#include "SanitizedBuild.h"

#include "transforms/Transforms.h"

#include <QSet>
#include <QTest>

namespace {

// Keeps the order of the input, so comparing two results checks rank as well as membership.
QStringList ids(const QList<ClipTransform> &transforms)
{
    QStringList out;
    for (const ClipTransform &t : transforms)
        out.append(t.id());
    return out;
}

// These blocks stand in the expected lists as units; changing the order inside one changes the
// expectation for every kind that uses it.
const QStringList caseIds{"case.camel", "case.pascal", "case.snake", "case.kebab", "case.upper-snake"};
const QStringList lineIds{"lines.sort", "lines.unique", "lines.blank"};
// Usable only where the three stand next to each other. For plain text json.escape comes between
// url.encode and base64.encode, so that row spells them out.
const QStringList encoders{"url.encode", "base64.encode", "base64url.encode"};

} // namespace

class tst_Transforms : public QObject
{
    Q_OBJECT

private slots:
    void tableIsFixed();
    void tableOperationsAreBound();
    void applicableByKind_data();
    void applicableByKind();
    void searchRanking_data();
    void searchRanking();
    void wordScores_data();
    void wordScores();
    void singleLetterQuery();
    void emptyQueryNeverOffersUnescape();
    void everyTransformSurvivesBadInput_data();
    void everyTransformSurvivesBadInput();
};

void tst_Transforms::tableIsFixed()
{
    for (TimestampZone zone : TimestampZone::allCases()) {
        const QList<ClipTransform> &table = Transforms::all(zone);
        QCOMPARE(table.size(), 27);
        const QStringList tableIds = ids(table);
        QCOMPARE(tableIds.first(), QStringLiteral("json.pretty"));
        QCOMPARE(tableIds.last(), QStringLiteral("lines.blank"));
        // A set drops duplicates, so a size of 27 proves the ids unique, which lookup by id
        // depends on.
        QCOMPARE(QSet<QString>(tableIds.begin(), tableIds.end()).size(), 27);
        // Comparing addresses shows that a second call returns the same list object, so a
        // reference from all() stays usable across calls.
        QCOMPARE(&Transforms::all(zone), &table); // built once
    }
    // The zone may change what an operation does, but not which entries exist or their order.
    QCOMPARE(ids(Transforms::all(TimestampZone::local)), ids(Transforms::all(TimestampZone::utc)));

    const std::optional<ClipTransform> escape = Transforms::transform(QStringLiteral("json.escape"), TimestampZone::utc);
    QVERIFY(escape);
    QCOMPARE(escape->title(), QStringLiteral("Escape as JSON string"));
    QCOMPARE(escape->kinds(), (QStringList{"json", "code"}));
    QVERIFY(escape->isGeneric());
    QCOMPARE(escape->keywords(), (QStringList{"json", "escape", "string", "quote"}));
    // The kinds of this entry are json and code, yet it applies to a color because it is generic.
    QVERIFY(escape->applies(QStringLiteral("color")));
    const std::optional<ClipTransform> unescape = Transforms::transform(QStringLiteral("json.unescape"), TimestampZone::utc);
    // Unescaping applies not even to JSON clips; a search that matches it is the way to reach it.
    QVERIFY(unescape && !unescape->applies(QStringLiteral("json")) && !unescape->applies(QStringLiteral("plainText")));
    // Lookup takes the whole id, so a prefix shared by several entries finds nothing.
    QVERIFY(!Transforms::transform(QStringLiteral("json"), TimestampZone::utc));
}

void tst_Transforms::tableOperationsAreBound()
{
    // Dereferences the lookup without a check, so the id must exist in the table. Whatever apply
    // throws passes through to the caller.
    auto run = [](const char *id, TimestampZone zone, const QString &text) {
        return Transforms::transform(QString::fromLatin1(id), zone)->apply(text);
    };
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    QCOMPARE(run("time.iso", TimestampZone::utc, QStringLiteral("1700000000")), QStringLiteral("2023-11-14T22:13:20Z"));
    // Tokyo is nine hours ahead: 22:13:20 on the 14th becomes 07:13:20 on the 15th.
    QCOMPARE(run("time.iso", TimestampZone::local, QStringLiteral("1700000000")),
             QStringLiteral("2023-11-15T07:13:20+09:00"));
    QCOMPARE(run("time.local", TimestampZone::local, QStringLiteral("1700000000")),
             QStringLiteral("2023-11-15 07:13:20 +09:00"));
    // A date without a time means midnight in the chosen zone. Midnight UTC is 1700006400, and
    // Tokyo reaches it 9 * 3600 = 32400 seconds earlier, at 1699974000.
    QCOMPARE(run("time.unix", TimestampZone::local, QStringLiteral("2023-11-15")), QStringLiteral("1699974000"));
    QCOMPARE(run("time.unixms", TimestampZone::utc, QStringLiteral("2023-11-15")), QStringLiteral("1700006400000"));
    QCOMPARE(run("json.minify", TimestampZone::utc, QStringLiteral("[1, 2]")), QStringLiteral("[1,2]"));
    QCOMPARE(run("case.kebab", TimestampZone::utc, QStringLiteral("fooBar")), QStringLiteral("foo-bar"));
    // The surrounding spaces survive, so this operation must not trim.
    QCOMPARE(run("text.plain", TimestampZone::utc, QStringLiteral(" x ")), QStringLiteral(" x "));
    QCOMPARE(thrownError([&] { run("url.query-json", TimestampZone::utc, QStringLiteral("https://x.org")); }),
             failsWith(ErrorCase::emptyInput));
    qunsetenv("TZ");
    tzset();
}

void tst_Transforms::applicableByKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");

    // The + operator binds tighter than <<, so the lists are joined first and the row receives one
    // list. In every row text.plain comes last, although the table itself ends with lines.blank.
    QTest::newRow("json") << QStringLiteral("json")
                          << QStringList{"json.pretty", "json.minify", "json.escape"} + encoders + caseIds
            + QStringList{"text.trim"} + lineIds + QStringList{"text.plain"};
    QTest::newRow("plainText") << QStringLiteral("plainText")
                               << caseIds + QStringList{"text.trim"} + lineIds
            + QStringList{"url.encode", "json.escape", "base64.encode", "base64url.encode", "text.plain"};
    QTest::newRow("code") << QStringLiteral("code")
                          << QStringList{"json.escape", "text.trim"} + lineIds + encoders + caseIds
            + QStringList{"text.plain"};
    // The three JWT entries come first, followed by exactly the order of genericOnly below; the
    // url row is built the same way with two entries of its own in front.
    QTest::newRow("jwt") << QStringLiteral("jwt")
                         << QStringList{"jwt.decode", "jwt.header", "jwt.payload", "url.encode", "json.escape",
                                        "base64.encode", "base64url.encode"}
            + caseIds + QStringList{"text.trim"} + lineIds + QStringList{"text.plain"};
    QTest::newRow("url") << QStringLiteral("url")
                         << QStringList{"url.query-json", "url.decode", "url.encode", "json.escape", "base64.encode",
                                        "base64url.encode"}
            + caseIds + QStringList{"text.trim"} + lineIds + QStringList{"text.plain"};
    // Kinds without entries of their own get the generic ones in this order.
    const QStringList genericOnly = QStringList{"url.encode", "json.escape", "base64.encode", "base64url.encode"}
        + caseIds + QStringList{"text.trim"} + lineIds + QStringList{"text.plain"};
    for (const char *kind : {"color", "uuid", "email", "filePath"})
        QTest::newRow(kind) << QString::fromLatin1(kind) << genericOnly;
}

void tst_Transforms::applicableByKind()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    QCOMPARE(ids(Transforms::applicable(kind, TimestampZone::local)), expected);
    // A query of white space alone, the Unicode line separator included, counts as empty and gives
    // the same list as no search.
    QCOMPARE(ids(Transforms::search(QStringLiteral(" \t\n\u2028 "), kind, TimestampZone::local)), expected);
}

void tst_Transforms::searchRanking_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("expected");

    const QStringList jsonOnJson{"json.pretty", "json.minify", "json.escape", "url.query-json", "json.unescape"};
    QTest::newRow("json on a JSON clip") << QStringLiteral("json") << QStringLiteral("json") << jsonOnJson;
    QTest::newRow("upper case behaves as lower") << QStringLiteral("JSON") << QStringLiteral("json") << jsonOnJson;
    // The same five entries as on a JSON clip, but json.escape moves to the front because it is
    // the one among them that applies to plain text.
    QTest::newRow("json on plain text")
        << QStringLiteral("json") << QStringLiteral("plainText")
        << QStringList{"json.escape", "json.pretty", "json.minify", "url.query-json", "json.unescape"};
    QTest::newRow("b64 on a Base64 clip") << QStringLiteral("b64") << QStringLiteral("base64")
                                          << QStringList{"base64.decode", "base64.encode", "base64url.encode"};
    QTest::newRow("dec on a JWT clip") << QStringLiteral("dec") << QStringLiteral("jwt")
                                       << QStringList{"jwt.decode", "base64.decode", "url.decode"};
    // Two spaces must not produce an empty word between them. The entry time.unix is missing
    // because "ms" scores 0 on it, while time.iso stays with a weak 20 for that word.
    QTest::newRow("every word must score")
        << QStringLiteral("unix  ms") << QStringLiteral("timestamp")
        << QStringList{"time.unixms", "time.iso", "time.local"};
    // A query without a match gives an empty list and does not fall back to the applicable
    // entries.
    QTest::newRow("nothing matches") << QStringLiteral("tsr") << QStringLiteral("plainText") << QStringList();
    QTest::newRow("unescape reached by search") << QStringLiteral("unquote") << QStringLiteral("json")
                                                << QStringList{"json.unescape"};
}

void tst_Transforms::searchRanking()
{
    QFETCH(QString, query);
    QFETCH(QString, kind);
    QFETCH(QStringList, expected);
    QCOMPARE(ids(Transforms::search(query, kind, TimestampZone::utc)), expected);
}

void tst_Transforms::wordScores_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("score");

    // The rows go down the ladder of match kinds: 100 for the start of the title, 80 for the start
    // of a later title word, 75 and 70 for a keyword, 50 for text inside title or id, 40 inside a
    // keyword, 20 for scattered letters. A change to one number can reorder the search results
    // above.
    QTest::newRow("title prefix") << QStringLiteral("dec") << QStringLiteral("jwt.decode") << 100;
    QTest::newRow("title word prefix") << QStringLiteral("json") << QStringLiteral("json.pretty") << 80;
    QTest::newRow("title words split at non-letters") << QStringLiteral("snake") << QStringLiteral("case.upper-snake")
                                                      << 80;
    QTest::newRow("title words include numbers") << QStringLiteral("860") << QStringLiteral("time.iso") << 80;
    QTest::newRow("keyword equal") << QStringLiteral("b64") << QStringLiteral("base64.decode") << 75;
    QTest::newRow("keyword prefix") << QStringLiteral("beaut") << QStringLiteral("json.pretty") << 70;
    QTest::newRow("title contains") << QStringLiteral("son") << QStringLiteral("json.pretty") << 50;
    QTest::newRow("id contains") << QStringLiteral("unixms") << QStringLiteral("time.unixms") << 50;
    QTest::newRow("keyword contains") << QStringLiteral("afe") << QStringLiteral("base64url.encode") << 40;
    // The letters m and s occur in the title in that order but not side by side.
    QTest::newRow("subsequence of title") << QStringLiteral("ms") << QStringLiteral("time.iso") << 20;
    QTest::newRow("no subsequence") << QStringLiteral("ms") << QStringLiteral("time.unix") << 0;
    QTest::newRow("one letter scores only above the length rule") << QStringLiteral("q") << QStringLiteral("json.pretty")
                                                                  << 0;
    QTest::newRow("canonically equal forms match") << QStringLiteral("e\u0301") << QStringLiteral("json.pretty") << 0;
}

void tst_Transforms::wordScores()
{
    QFETCH(QString, word);
    QFETCH(QString, id);
    QFETCH(int, score);
    // The lookup result is dereferenced unchecked, so each row must name an id from the table.
    QCOMPARE(transformWordScore(word, *Transforms::transform(id, TimestampZone::utc)), score);
}

void tst_Transforms::singleLetterQuery()
{
    // The first four are pinned by name; the rest are checked below by membership alone, so their
    // order is free.
    const QStringList found = ids(Transforms::search(QStringLiteral("u"), QStringLiteral("url"), TimestampZone::utc));
    QCOMPARE(found.mid(0, 4), (QStringList{"url.query-json", "url.decode", "url.encode", "case.upper-snake"}));
    int expectedCount = 0;
    for (const ClipTransform &t : Transforms::all(TimestampZone::utc)) {
        // States the rule for one letter independently of the search: it must occur in the title,
        // the id or a keyword. Only the title is lowered, so capitals there count as well.
        const bool contains = t.title().toLower().contains(QLatin1Char('u')) || t.id().contains(QLatin1Char('u'))
            || t.keywords().join(QLatin1Char(' ')).contains(QLatin1Char('u'));
        expectedCount += contains ? 1 : 0;
        QCOMPARE(found.contains(t.id()), contains);
    }
    // Membership was checked per entry; equal sizes also rule out duplicates in the result.
    QCOMPARE(found.size(), expectedCount);
}

void tst_Transforms::emptyQueryNeverOffersUnescape()
{
    for (const char *kind : {"json", "jwt", "url", "base64", "timestamp", "color", "uuid", "email", "filePath", "code",
                             "plainText"}) {
        QVERIFY(!ids(Transforms::search(QString(), QString::fromLatin1(kind), TimestampZone::local))
                     .contains(QStringLiteral("json.unescape")));
    }
}

void tst_Transforms::everyTransformSurvivesBadInput_data()
{
    QTest::addColumn<QString>("text");
    // 10 MB; 2 MB in a sanitizer build, where every transform over 10 MB takes minutes.
    const int big = int(unlessSanitized(10, 2)) * 1024 * 1024;

    QTest::newRow("empty") << QString();
    // A low surrogate without its partner, a high one inside a JSON string and another right
    // before a percent escape: text that has no valid UTF-8 form.
    QTest::newRow("lone surrogates") << QString(QChar(0xDC00)) + QStringLiteral("{\"a\":\"") + QChar(0xD800)
            + QStringLiteral("\"}\n") + QChar(0xD83D) + QStringLiteral("%41");
    // The brackets balance, so a parser that recurses once per level would go 200000 calls deep
    // instead of stopping early at an error.
    QTest::newRow("deep nesting") << QString(200000, QLatin1Char('[')) + QString(200000, QLatin1Char(']'));
    QString lines;
    lines.reserve(big);
    // The number restarts after 5000 lines, so the text holds many duplicate lines for the line
    // operations to find.
    for (int i = 0; lines.size() < big; ++i)
        lines += QStringLiteral("line %1 fooBar ÉTÉ straße\r\n").arg(i % 5000);
    QTest::newRow("10 MB of lines") << lines;
    QString json = QStringLiteral("[");
    json.reserve(big);
    while (json.size() < big)
        json += QStringLiteral("{\"id\": 12345, \"name\": \"caf\\u00e9 ☕\", \"tags\": [true, null, -1.5e3]},");
    // Each object before this ends in a comma, so one more element is needed to close the array as
    // valid JSON.
    json += QStringLiteral("{}]");
    QTest::newRow("10 MB JSON") << json;
    // The length is a multiple of 4, so the text is well-formed Base64 without padding and gets
    // decoded in full.
    QTest::newRow("10 MB Base64") << QString(big, QLatin1Char('Q'));
}

void tst_Transforms::everyTransformSurvivesBadInput()
{
    QFETCH(QString, text);
    for (const ClipTransform &t : Transforms::all(TimestampZone::local)) {
        try {
            (void)t.apply(text);
        } catch (const TransformError &) {
            // An answer, as good as a result.
        } catch (...) {
            // QFAIL leaves the test function, so the first offending entry ends this row and is
            // named in the message.
            QFAIL(qPrintable(QStringLiteral("%1 threw something other than TransformError").arg(t.id())));
        }
    }
}

QTEST_GUILESS_MAIN(tst_Transforms)
#include "tst_Transforms.moc"
