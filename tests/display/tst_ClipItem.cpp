/*
 * Checks how ClipItem::make turns a stored ClipRecord into what a list row and a preview show:
 * kind, title, counts, preview, rail and inspection. The tests build a record with record(),
 * change the fields they care about and pass it to make, mostly through itemOf(), with a fixed
 * clock. Masked, image and file records take paths of their own, on which an inspection is dropped
 * even when one is passed in. The static helpers displayKind and jsonTitle and the free functions
 * title and localizedRuleName are also called directly.
 */
#include "display/ClipItem.h"
#include "display/LocalizedRuleName.h"

#include <QTest>

// QTest keeps column values as metatypes, so addColumn and QFETCH need these two optional types
// declared, at global scope and before their first use.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<RailType>)

namespace {

// The run of bullets that stands for the hidden part in a masked preview. The masked rows split
// their prefix and suffix around it.
const QString bullets8 = QString(8, QChar(0x2022));

// A complete saved record with plain defaults. The fractions .25 and .5 are exact in a double, so
// the millisecond checks in copiesTheRecord() meet no rounding error.
ClipRecord record(const QString &text, const QString &kind = "text")
{
    ClipRecord record;
    record.id = 7;
    record.kind = kind;
    record.text = text;
    record.createdAt = 1'700'000'000.25;
    record.lastUsedAt = 1'700'000'100.5;
    record.contentHash = "hash";
    return record;
}

// A fixed clock keeps results independent of when the tests run. It lies months after the times in
// record(), so the clip in copiesTheRecord() has already expired here and still yields an item.
QDateTime now()
{
    return QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
}

// Passes no ready inspection, so with inspect set make has to classify the text itself. Tests that
// supply an inspection call make directly.
ClipItem itemOf(const ClipRecord &record, bool inspect = false)
{
    const std::optional<ClipItem> item = ClipItem::make(record, std::nullopt, inspect, now());
    // QVERIFY returns without a value on failure and can't be used in a function that returns an
    // item, so a missing one aborts the run.
    if (!item)
        qFatal("no item");
    return *item;
}

// Sets the kind alone and leaves the other fields at their defaults, which is enough to steer the
// rail and the title.
ContentInspection inspectionOf(ContentKind kind)
{
    ContentInspection inspection;
    inspection.kind = kind;
    return inspection;
}

} // namespace

class tst_ClipItem : public QObject
{
    Q_OBJECT

private slots:
    // The id is the only thing taken away from an otherwise complete record, so its absence alone
    // must prevent the item.
    void recordWithoutIdGivesNoItem()
    {
        ClipRecord unsaved = record("text");
        unsaved.id.reset();
        QVERIFY(!ClipItem::make(unsaved, std::nullopt, true, now()));
    }

    void copiesTheRecord()
    {
        ClipRecord stored = record("hello");
        stored.sourceBundle = "org.example.Editor";
        stored.pinned = true;
        stored.expiresAt = 1'700'000'030.0;
        stored.guardRule = "otp";
        const ClipItem item = itemOf(stored);
        QCOMPARE(item.id, 7);
        QCOMPARE(item.sourceBundle, "org.example.Editor");
        QVERIFY(item.pinned);
        QCOMPARE(item.ruleID, "otp");
        // Seconds become whole milliseconds with the fraction kept: 1'700'000'000.25 s is
        // 1'700'000'000'250 ms.
        QCOMPARE(item.createdAt.toMSecsSinceEpoch(), 1'700'000'000'250);
        QCOMPARE(item.lastUsedAt.toMSecsSinceEpoch(), 1'700'000'100'500);
        QCOMPARE(item.expiresAt->toMSecsSinceEpoch(), 1'700'000'030'000);
        // Two items made from the same record and clock must be equal;
        // headOfALongTextShowsAsTheWhole() depends on this comparison.
        QCOMPARE(item, itemOf(stored));
    }

    // The rows follow the order of precedence: the stored kind first, then the tags, then the look
    // of the text. The first row has a link as its text and is still an image.
    void displayKind_data()
    {
        // A char literal streamed into a row is stored as a QString, so it fits these columns;
        // optional columns need the exact type spelled out.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<std::optional<QString>>("tags");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ClipDisplayKind>("expected");
        const std::optional<QString> noTags;
        QTest::newRow("kind image") << "image" << noTags << "https://x.org" << ClipDisplayKind::image;
        QTest::newRow("kind files") << "files" << noTags << "" << ClipDisplayKind::file;
        QTest::newRow("kind link") << "link" << noTags << "plain" << ClipDisplayKind::url;
        QTest::newRow("kind code") << "code" << noTags << "plain" << ClipDisplayKind::code;
        // Kinds are case-sensitive, so "Image" is not recognised and the text decides. Tags, by
        // contrast, match in capitals and inside longer words.
        QTest::newRow("kind compared exactly") << "Image" << noTags << "plain" << ClipDisplayKind::text;
        QTest::newRow("tag curl holds url") << "text" << std::optional<QString>("curl") << "plain"
                                            << ClipDisplayKind::url;
        QTest::newRow("tag in capitals") << "text" << std::optional<QString>("JSON") << "plain"
                                         << ClipDisplayKind::code;
        QTest::newRow("tag word inside another") << "text" << std::optional<QString>("shellfish") << "plain"
                                                 << ClipDisplayKind::code;
        // Surrounding white space is ignored and the scheme may be in capitals; white space inside
        // the address, two rows down, makes it plain text.
        QTest::newRow("url") << "text" << noTags << "  HTTPS://example.org/a?b\n" << ClipDisplayKind::url;
        QTest::newRow("ftp") << "text" << noTags << "ftp://example.org" << ClipDisplayKind::url;
        QTest::newRow("url with a space") << "text" << noTags << "https://example.org/a b" << ClipDisplayKind::text;
        QTest::newRow("url sample is 2000 characters")
            << "text" << noTags << "https://x.org/" + QString(1986, 'a') + " b" << ClipDisplayKind::url;
        QTest::newRow("object") << "text" << noTags << "{\"a\": 1}" << ClipDisplayKind::code;
        QTest::newRow("array") << "text" << noTags << "[1, 2]" << ClipDisplayKind::code;
        QTest::newRow("xml") << "text" << noTags << "<?xml version=\"1.0\"?><a/>" << ClipDisplayKind::code;
        QTest::newRow("doctype is case-sensitive") << "text" << noTags << "<!doctype html>" << ClipDisplayKind::text;
        QTest::newRow("shebang") << "text" << noTags << "#!/bin/sh" << ClipDisplayKind::code;
        // Two of three lines end in a semicolon. The CR LF row must give the same answer, so the
        // CR may not hide the semicolon in front of it.
        QTest::newRow("two of three lines") << "text" << noTags << "int a = 1;\nint b = 2;\nhello"
                                            << ClipDisplayKind::code;
        QTest::newRow("CR LF lines") << "text" << noTags << "int a = 1;\r\nint b = 2;\r\nhello\r\n"
                                     << ClipDisplayKind::code;
        // Two code lines out of six, exactly a third, are enough. The next row has two out of
        // seven and stays text.
        QTest::newRow("markers") << "text" << noTags << "import os\nreturn x\nplain\nwords\nhere\nnow"
                                 << ClipDisplayKind::code;
        QTest::newRow("under a third") << "text" << noTags << "a;\nb;\nc\nd\ne\nf\ng" << ClipDisplayKind::text;
        // A lone line stays text although its whole content looks like code.
        QTest::newRow("one line") << "text" << noTags << "int a = 1;" << ClipDisplayKind::text;
        // Over the whole text 30 of 50 lines end in a semicolon, but the first 20 are plain and
        // only they are looked at.
        QTest::newRow("only 20 lines examined")
            << "text" << noTags << QString("plain\n").repeated(20) + QString("x;\n").repeated(30)
            << ClipDisplayKind::text;
        QTest::newRow("prose") << "text" << noTags << "Dear team,\nsee you soon." << ClipDisplayKind::text;
    }

    void displayKind()
    {
        QFETCH(QString, kind);
        QFETCH(std::optional<QString>, tags);
        QFETCH(QString, text);
        QFETCH(ClipDisplayKind, expected);
        QCOMPARE(ClipItem::displayKind(kind, tags, text), expected);
    }

    // Characters are what a reader sees as one, not UTF-16 units or code points. Lines are line
    // feeds plus one, except that empty text has none. Bytes are those of UTF-8.
    void counts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("characters");
        QTest::addColumn<qint64>("lines");
        QTest::addColumn<qint64>("bytes");
        // The ll suffix matters: QTest checks a value's type against its column, and a plain int
        // is not a qint64.
        QTest::newRow("empty") << "" << 0ll << 0ll << 0ll;
        QTest::newRow("one line") << "abc" << 3ll << 1ll << 3ll;
        QTest::newRow("final line feed adds a line") << "abc\n" << 4ll << 2ll << 4ll;
        // Characters are a, CR LF, b, CR LF, which makes 4; the two breaks give 3 lines, and each
        // CR and LF is a byte of its own, which makes 6.
        QTest::newRow("CR LF is one character and one break") << "a\r\nb\r\n" << 4ll << 3ll << 6ll;
        QTest::newRow("lone CR is no break") << "a\rb" << 3ll << 1ll << 3ll;
        QTest::newRow("combining accent") << u"e\u0301"_qs << 1ll << 1ll << 3ll;
        // Three emoji of 4 bytes and two joiners of 3 bytes make 18 bytes, shown as a single
        // character.
        QTest::newRow("family emoji") << u"👨‍👩‍👧"_qs << 1ll << 1ll << 18ll;
        QTest::newRow("CJK") << u"日本"_qs << 2ll << 1ll << 6ll;
        // Half of a surrogate pair is not valid Unicode text, yet it counts as one character and
        // three bytes instead of being dropped.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << 1ll << 1ll << 3ll;
    }

    void counts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, characters);
        QFETCH(qint64, lines);
        QFETCH(qint64, bytes);
        const ClipItem item = itemOf(record(text));
        QCOMPARE(item.charCount, characters);
        QCOMPARE(item.lineCount, lines);
        QCOMPARE(item.byteCount, bytes);
    }

    // The limit is 100'000 visible characters. Text of exactly that length is whole; one more sets
    // isTruncated.
    void previewIsCutAtTheLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<QString>("preview");
        const QString limit(100'000, 'a');
        QTest::newRow("at the limit") << limit << false << limit;
        QTest::newRow("one over") << limit + "b" << true << limit;
        // The accented e is character 100'000 but takes two UTF-16 units, so the preview is
        // 100'001 units long. A cut by units would lose the accent.
        QTest::newRow("cut between characters") << QString(99'999, 'a') + u"e\u0301b"_qs << true
                                                << QString(99'999, 'a') + u"e\u0301"_qs;
    }

    void previewIsCutAtTheLimit()
    {
        QFETCH(QString, text);
        QFETCH(bool, truncated);
        QFETCH(QString, preview);
        const ClipItem item = itemOf(record(text));
        QCOMPARE(item.isTruncated, truncated);
        QCOMPARE(item.previewText, preview);
    }

    // A listed record holding only the head of a long text, with the whole text's size,
    // shows as the whole record does: counts, kind, title, preview and inspection.
    void headOfALongTextShowsAsTheWhole_data()
    {
        QTest::addColumn<QString>("text");
        const qsizetype limit = ClipRecord::listedTextLimit;
        // The unit has 21 code points, so limit / 10 repeats give about twice the limit and the
        // head really is cut. The other rows use counts that also land near twice the limit.
        QTest::newRow("words and lines") << u"some words on a line\n"_qs.repeated(limit / 10);
        QTest::newRow("wide characters") << u"é漢\U0001F600 日本 line\r\n"_qs.repeated(limit / 6);
        // The head of this array lacks its closing bracket and is not valid JSON by itself, unlike
        // the whole text.
        QTest::newRow("JSON") << (u"["_qs + u"{\"key\": \"value\"},\n"_qs.repeated(limit / 8) + u"{}]"_qs);
        QTest::newRow("code") << u"int a = 1;\nreturn a;\n"_qs.repeated(limit / 10);
    }

    void headOfALongTextShowsAsTheWhole()
    {
        QFETCH(QString, text);
        // The limit counts code points. Cutting the UCS-4 form there can't split a surrogate pair,
        // which a cut of the QString could.
        const QList<uint> codePoints = text.toUcs4();
        QVERIFY(codePoints.size() > ClipRecord::listedTextLimit);
        const QList<uint> head = codePoints.first(ClipRecord::listedTextLimit);
        ClipRecord cut = record(text);
        cut.text = QString::fromUcs4(reinterpret_cast<const char32_t *>(head.constData()), head.size());
        // Filled by position: code points, UTF-8 bytes, line feeds, CR LF pairs and whether the
        // text ends in a line feed. Pairs are counted apart because CR LF is two code points but
        // one character.
        cut.wholeText = ClipRecord::WholeTextSize{codePoints.size(), text.toUtf8().size(), text.count(u'\n'),
                                                       text.count(QStringLiteral("\r\n")),
                                                  text.endsWith(u'\n')};
        for (const bool inspect : {false, true}) {
            const ClipItem whole = itemOf(record(text), inspect);
            const ClipItem fromHead = itemOf(cut, inspect);
            QCOMPARE(fromHead.charCount, whole.charCount);
            QCOMPARE(fromHead.lineCount, whole.lineCount);
            QCOMPARE(fromHead.byteCount, whole.byteCount);
            QCOMPARE(fromHead.isTruncated, whole.isTruncated);
            // Comparing sizes first keeps a failure readable instead of printing two very long
            // texts. The comparison of the whole items at the end of the loop covers the content.
            QCOMPARE(fromHead.previewText.value_or(QString()).size(), whole.previewText.value_or(QString()).size());
            QCOMPARE(fromHead.inspection.has_value(), inspect);
            QCOMPARE(fromHead.title, whole.title);
            QCOMPARE(fromHead.kind, whole.kind);
            if (inspect) {
                QCOMPARE(fromHead.inspection->kind, whole.inspection->kind);
                QCOMPARE(fromHead.inspection->lineCount, whole.inspection->lineCount);
                QCOMPARE(fromHead.inspection->byteCount, whole.inspection->byteCount);
                QVERIFY(fromHead.inspection == whole.inspection);
            }
            QCOMPARE(fromHead, whole);
        }
    }

    // An empty prefix or suffix means that nothing stands beside the bullets on that side; an
    // unset one means that there was no run of bullets to split at.
    void masked_data()
    {
        QTest::addColumn<bool>("sensitive");
        QTest::addColumn<std::optional<QString>>("preview");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("prefix");
        QTest::addColumn<std::optional<QString>>("suffix");
        using S = std::optional<QString>;
        // A masked preview is enough to mask the clip, even with the sensitive flag off.
        QTest::newRow("masked preview without the flag")
            << false << S("token sk-" + bullets8 + "wxyz rest") << "token sk-" + bullets8 + "wxyz rest"
            << S("token sk-") << S("wxyz rest");
        QTest::newRow("run at the start") << true << S(bullets8 + "end") << bullets8 + "end" << S("") << S("end");
        QTest::newRow("line break after the run")
            << true << S("key " + bullets8 + "\nnext") << "key " + bullets8 + "\nnext" << S("key ") << S("");
        // U+2028 ends a line as a line feed does, so the suffix stops at "ab". The title still
        // carries the entire masked preview.
        QTest::newRow("suffix stops at a line break")
            << true << S(bullets8 + u"ab\u2028cd"_qs) << bullets8 + u"ab\u2028cd"_qs << S("") << S("ab");
        // Of the 30 characters on each side, the 24 nearest to the bullets are kept.
        QTest::newRow("24 characters around")
            << true << S(QString(30, 'p') + bullets8 + QString(30, 's')) << QString(30, 'p') + bullets8 + QString(30, 's')
            << S(QString(24, 'p')) << S(QString(24, 's'));
        QTest::newRow("no bullet") << true << S("hidden") << "hidden" << S() << S();
        // Sensitive with nothing prepared to show: the title falls back to eight bullets, so the
        // record's own text does not appear.
        QTest::newRow("no preview") << true << S() << bullets8 << S() << S();
    }

    // A masked clip shows only its masked form: no preview, no rail, no inspection.
    void masked()
    {
        QFETCH(bool, sensitive);
        QFETCH(std::optional<QString>, preview);
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, prefix);
        QFETCH(std::optional<QString>, suffix);
        ClipRecord stored = record("{\"secret\": \"sk-live-123\"}");
        stored.sensitive = sensitive;
        stored.maskedPreview = preview;
        // The text is JSON, and a JSON inspection is passed and asked for. Unmasked, this would
        // fill the preview, rail and inspection checked below, so masking has to clear them.
        const ClipItem item = *ClipItem::make(stored, inspectionOf(ContentKind::json), true, now());
        QVERIFY(item.isMasked);
        QCOMPARE(item.title, title);
        QCOMPARE(item.maskedPrefix, prefix);
        QCOMPARE(item.maskedSuffix, suffix);
        QCOMPARE(item.previewText, std::nullopt);
        QVERIFY(!item.isTruncated);
        QVERIFY(item.isMonospaced);
        QVERIFY(!item.railType);
        QVERIFY(!item.inspection);
        QVERIFY(!item.contentKind);
    }

    // Tags are tried first, then the text. Each side needs at least two digits, the sign may be a
    // small x or ×, and white space around it is dropped: "800 x 600" becomes "800×600".
    void imageDimensions_data()
    {
        QTest::addColumn<std::optional<QString>>("tags");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        using S = std::optional<QString>;
        QTest::newRow("from the tags") << S("png 800x600") << "Image 1x1" << S("800×600");
        QTest::newRow("from the text") << S("png") << "Image 800 x 600" << S("800×600");
        QTest::newRow("times sign") << S() << u"Image 1920 ×\t1080"_qs << S("1920×1080");
        QTest::newRow("one digit per side") << S() << "Image 8 x 6" << S();
        QTest::newRow("capital X") << S() << "Image 800X600" << S();
    }

    void imageDimensions()
    {
        QFETCH(std::optional<QString>, tags);
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, expected);
        ClipRecord stored = record(text, "image");
        stored.tags = tags;
        // Inspection is asked for on purpose: an image gets none, and its placeholder text is not
        // offered as a preview either.
        const ClipItem item = itemOf(stored, true);
        QCOMPARE(item.imageDimensions, expected);
        QCOMPARE(item.title, expected ? "Image " + *expected : QString("Image"));
        QCOMPARE(item.previewText, std::nullopt);
        QCOMPARE(item.railType, RailType::image);
        QVERIFY(!item.inspection);
        QVERIFY(!item.isMonospaced);
    }

    // The same pattern in a text clip is only text and gives no dimensions.
    void dimensionsOnlyForImages()
    {
        QCOMPARE(itemOf(record("800x600")).imageDimensions, std::nullopt);
    }

    void titles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Several paths come one per line, and the title is the last component of the first. A
        // trailing slash is ignored, while the root, having no component, stays "/".
        QTest::newRow("file") << "file" << "/home/me/notes.txt\n/home/me/b.txt" << "notes.txt";
        QTest::newRow("folder") << "file" << "/home/me/Documents/" << "Documents";
        QTest::newRow("root") << "file" << "/" << "/";
        QTest::newRow("file after blank lines") << "file" << "\n\n/tmp/x" << "x";
        QTest::newRow("no file") << "file" << "" << "File";
        // Lines holding only white space are skipped, and the chosen line is trimmed at both ends.
        // Text with no other line gives an empty title, unlike a file, which falls back to "File".
        QTest::newRow("first non-blank line") << "text" << "\n \t\n  first line \t\nsecond" << "first line";
        QTest::newRow("line separator") << "text" << u"one\u2028two"_qs << "one";
        QTest::newRow("cut to 200") << "text" << QString(300, 'x') << QString(200, 'x');
        QTest::newRow("blank text") << "text" << " \n\t" << "";
    }

    void titles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(itemOf(record(text, kind)).title, expected);
    }

    void jsonTitleIsOneCompactLine()
    {
        const QString pretty = "{\n  \"name\": \"quorvane\",\n  \"tags\": [\n    1,\n    2\n  ]\n}\n";
        // Line breaks and indentation go, while spaces inside a line stay, as after each colon.
        // The ordinary title, the first non-blank line, would be just "{".
        QCOMPARE(ClipItem::jsonTitle(pretty), "{\"name\": \"quorvane\",\"tags\": [1,2]}");
        const ClipItem item = *ClipItem::make(record(pretty), inspectionOf(ContentKind::json), true, now());
        QCOMPARE(item.title, "{\"name\": \"quorvane\",\"tags\": [1,2]}");
        // Long values: at most 200 characters, from the first 600.
        QString longJSON = "[\n";
        // The array is left unclosed, so the title can't depend on parsing valid JSON. Each line
        // loses 3 of its 20 or 21 characters, so the first 600 still leave well over 200 to cut.
        for (int i = 0; i < 100; ++i)
            longJSON += "  \"value number " + QString::number(i) + "\",\n";
        QCOMPARE(ClipItem::jsonTitle(longJSON).size(), 200);
        QVERIFY(ClipItem::jsonTitle(longJSON).startsWith("[\"value number 0\","));
    }

    void rail_data()
    {
        QTest::addColumn<ContentKind>("kind");
        QTest::addColumn<std::optional<RailType>>("expected");
        // Wraps the rail in an optional, because the value's type must match the column exactly,
        // and names the row after the kind.
        const auto row = [](ContentKind kind, RailType rail) {
            QTest::newRow(qPrintable(kind.rawValue())) << kind << std::optional<RailType>(rail);
        };
        row(ContentKind::json, RailType::code);
        row(ContentKind::jwt, RailType::code);
        row(ContentKind::base64, RailType::code);
        row(ContentKind::uuid, RailType::code);
        row(ContentKind::code, RailType::code);
        row(ContentKind::url, RailType::link);
        row(ContentKind::email, RailType::link);
        row(ContentKind::timestamp, RailType::text);
        row(ContentKind::color, RailType::text);
        row(ContentKind::plainText, RailType::text);
        row(ContentKind::filePath, RailType::file);
    }

    // With an inspection the rail follows its kind; the given inspection is kept.
    void rail()
    {
        QFETCH(ContentKind, kind);
        QFETCH(std::optional<RailType>, expected);
        const ContentInspection inspection = inspectionOf(kind);
        // "plain words" would get the text rail by itself, so a code, link or file rail can only
        // come from the inspection passed in.
        const ClipItem item = *ClipItem::make(record("plain words"), inspection, true, now());
        QCOMPARE(item.railType, expected);
        QCOMPARE(item.inspection, inspection);
        QCOMPARE(item.contentKind, std::optional<ContentKind>(kind));
    }

    void inspection()
    {
        // Asked without one: the text is classified.
        const ClipItem classified = itemOf(record("550e8400-e29b-41d4-a716-446655440000"), true);
        QCOMPARE(classified.contentKind, std::optional<ContentKind>(ContentKind::uuid));
        QCOMPARE(classified.railType, RailType::code);
        // Not asked: no inspection, whatever was passed; the rail follows the display kind.
        const ClipItem plain = *ClipItem::make(record("https://example.org"), inspectionOf(ContentKind::json), false, now());
        QVERIFY(!plain.inspection);
        QCOMPARE(plain.railType, RailType::link);
        QVERIFY(plain.isMonospaced);
        // Two lines ending in a semicolon are enough for the code display kind, and the rail
        // follows it without an inspection.
        QCOMPARE(itemOf(record("int a;\nint b;")).railType, RailType::code);
        QCOMPARE(itemOf(record("words")).railType, RailType::text);
        // Files are never inspected.
        const ClipItem file = *ClipItem::make(record("/tmp/a", "file"), inspectionOf(ContentKind::json), true, now());
        QVERIFY(!file.inspection);
        QCOMPARE(file.railType, RailType::file);
        QVERIFY(!file.isMonospaced);
    }

    void displayKindTitles()
    {
        // This is the free function title for a display kind, not the title field of an item.
        QCOMPARE(title(ClipDisplayKind::text), "Text");
        QCOMPARE(title(ClipDisplayKind::url), "Link");
        QCOMPARE(title(ClipDisplayKind::code), "Code");
        QCOMPARE(title(ClipDisplayKind::image), "Image");
        QCOMPARE(title(ClipDisplayKind::file), "File");
    }

    // An id is split at hyphens, empty pieces are dropped, and each piece gets a capital first
    // letter with the rest untouched, so "openAI-key" becomes "OpenAI Key" and not "Openai Key".
    void ruleNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("words") << "aws-access-key-id" << "Aws Access Key Id";
        QTest::newRow("one word") << "otp" << "Otp";
        QTest::newRow("empty pieces") << "-github--pat-" << "Github Pat";
        QTest::newRow("rest unchanged") << "openAI-key" << "OpenAI Key";
        QTest::newRow("empty") << "" << "";
    }

    void ruleNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(localizedRuleName(id), expected);
    }
};

QTEST_GUILESS_MAIN(tst_ClipItem)
#include "tst_ClipItem.moc"
