/*
 * Fills temporary stores with clips and checks what a query is parsed into, which clips it finds
 * and in what order. The parse cases pin the split of a query into a full-text expression, a
 * trigram expression and LIKE patterns; the search cases then run whole queries through the
 * database. Two stores are filled once in initTestCase and shared by tests that read from them,
 * while tests that change rows, drop tables or need their own corpus build a local store. For
 * short CJK words the expected rows come from a plain LIKE query over the clip table, also while
 * another thread writes and checkpoints.
 */
#include "TemporaryClipStore.h"
#include "SanitizedBuild.h"

#include "search/ClipSearch.h"
#include "text/PinyinIndexer.h"
#include "records/ClipRecord.h"
#include "storage/ClipRecordRow.h"
#include "storage/database/Connection.h"
#include "records/DatabaseError.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <tuple>

using ParsedQuery = ClipSearch::ParsedQuery;

namespace {

// Describes a clip by the properties a search depends on; addClip supplies the rest. Text and time
// are required, and the defaults make an unpinned, unguarded clip, so most cases need two values.
struct StoredClip {
    StoredClip(const QString &text, double lastUsedAt, bool pinned = false, bool sensitive = false,
             std::optional<QString> maskedPreview = std::nullopt, bool pinyinEvenIfGuarded = false)
        : text(text), lastUsedAt(lastUsedAt), pinned(pinned), sensitive(sensitive),
          maskedPreview(std::move(maskedPreview)), pinyinEvenIfGuarded(pinyinEvenIfGuarded)
    {
    }

    QString text;
    // In seconds or any other rising number: the tests compare these values with one another, and
    // addClip uses the same one as the creation time.
    double lastUsedAt;
    bool pinned;
    bool sensitive;
    std::optional<QString> maskedPreview;
    // Guarded clips normally carry no pinyin; with this set they do, to show that the
    // search would not find them even then.
    bool pinyinEvenIfGuarded;
};

// Turns the description into a record, stores it in a write of its own and answers the new id.
qint64 addClip(ClipDatabase &database, const StoredClip &clip)
{
    // Shared by all stores of the process so that each call gets a content hash of its own. It has
    // no lock, so two threads must not call this function at the same time; the checkpoint test
    // adds its clips before it starts the writer.
    static int counter = 0;
    ClipRecord record;
    record.createdAt = clip.lastUsedAt;
    record.lastUsedAt = clip.lastUsedAt;
    record.kind = QStringLiteral("text");
    record.text = clip.text;
    record.contentHash = QStringLiteral("hash-%1").arg(++counter);
    record.pinned = clip.pinned;
    record.sensitive = clip.sensitive;
    record.maskedPreview = clip.maskedPreview;
    // A guarded clip normally leaves both pinyin fields unset. The extra flag fills them anyway,
    // which leaves the search nothing but the guard to keep the clip out by.
    if (!clip.sensitive || clip.pinyinEvenIfGuarded) {
        const PinyinIndexer::Result pinyin = PinyinIndexer::index(clip.text);
        record.pinyin = pinyin.pinyin;
        record.initials = pinyin.initials;
    }
    // The insert writes the new id into the record, which is why the record is captured by
    // reference and its id can be read afterwards.
    database.pool().write([&](Connection &connection) { ClipRecordRow::insert(connection, record); });
    return *record.id;
}

// `count` distinct CJK characters, one per word: Hangul syllables first (no pinyin, so
// they stay out of the other tests' way), then unified ideographs and Extension A.
QString uniqueCJK(int count)
{
    // The three ranges hold 11,184, 20,992 and 6,592 code points, 38,768 together. A larger count
    // would give fewer words without notice; the largest used here is 38,000, which reaches into
    // the third range.
    QString text;
    const QList<QPair<char32_t, char32_t>> ranges = {{0xAC00, 0xD7AF}, {0x4E00, 0x9FFF}, {0x3400, 0x4DBF}};
    for (const auto &range : ranges) {
        // The count is lowered with each character and carries over to the next range, so one loop
        // condition ends both the range and the whole run.
        for (char32_t c = range.first; c <= range.second && count > 0; ++c, --count) {
            // The ranges lie within the BMP, so one UTF-16 unit holds the character. The space
            // after it makes it a word of its own.
            text += QChar(char16_t(c));
            text += QLatin1Char(' ');
        }
    }
    return text;
}

// Appends whole pieces until the size is reached, so the result may run over: "hello " to size 10
// gives 12 characters. Sizes are UTF-16 units, not bytes. The piece must not be empty, or the loop
// would not end.
QString repeatedToSize(const QString &piece, qsizetype size)
{
    QString text;
    while (text.size() < size)
        text += piece;
    return text;
}

QString distinctWords(qsizetype size)
{
    QString text;
    // The closing x keeps one word from being a prefix of another: "w1x" does not begin "w10x",
    // though "w1" would begin "w10". With prefix matching the words thus stay distinct conditions.
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("w%1x ").arg(i);
    return text;
}

// Texts that put short CJK words at every place a trigram can or cannot reach: the
// first and last characters, texts of one and two characters, ideographs outside the
// BMP, ASCII case around the ideograph, NUL inside, wildcards, guarded rows.
QList<StoredClip> shortWordClips()
{
    // Built from a QChar because a NUL written into a literal would be awkward to keep: many
    // string functions take it for the end.
    const QString nul(QChar(0));
    // Takes two UTF-16 units but is a single character to SQLite, so code that counts units would
    // put it in the wrong class of word length.
    const QString extB = QString::fromUcs4(U"\U00020000");
    const QString extB2 = QString::fromUcs4(U"\U0002A6D6");
    QList<StoredClip> clips;
    // Neighbouring texts differ in one respect at a time, such as 会 being alone, first, last or in
    // the middle. The two texts of 5,001 characters put 中 at the far end and at the very start of
    // a long text.
    const QStringList texts = {
        QStringLiteral("会"), QStringLiteral("会议"), QStringLiteral("议会"), QStringLiteral("a会"),
        QStringLiteral("会a"), QStringLiteral("xx会"), QStringLiteral("x会x"), QStringLiteral("会xx"),
        QStringLiteral("会议室开会"), QStringLiteral("Meeting 会议 tomorrow"), QStringLiteral("A中"),
        QStringLiteral("abc中"), QStringLiteral("ABC中d"), QStringLiteral("中"), QStringLiteral("中文 ok"),
        "x" + extB, extB + "yz", extB + extB2, "q" + extB + extB2 + "q", QStringLiteral("中") + nul + QStringLiteral("文"),
        QStringLiteral("文") + nul + QStringLiteral("中"), QStringLiteral("ab") + nul + QStringLiteral("中x"),
        QStringLiteral("が"), QStringLiteral("か\u3099"), QStringLiteral("한"), QStringLiteral("가나다라"),
        QStringLiteral("折扣50%优惠"), QStringLiteral("50%优"), QStringLiteral("a_中"), QStringLiteral("ab中"),
        QString(5000, QLatin1Char('a')) + QStringLiteral("中"), QStringLiteral("中") + QString(5000, QLatin1Char('b')),
        QStringLiteral("会 议"), QStringLiteral("\"会\" quoted"), QStringLiteral("会*议"), QStringLiteral("xω中"),
        QStringLiteral("ω中yy"), QStringLiteral("ｱ会"), QStringLiteral("会ｱ"),
    };
    // Times rise by one per clip. Braces evaluate left to right, so the pin test sees the time
    // already raised: the sixth text, "xx会", is stored with time 6, and 7 % 7 makes it pinned. A
    // few pinned rows keep the list order from being just the reverse of insertion.
    double time = 1;
    for (const QString &text : texts)
        clips.append({text, time++, int(time) % 7 == 0});
    // Three guarded rows that hold the same ideographs as the open ones: plain, with a masked
    // preview, and pinned with pinyin. Being the newest, they would show up near the top if the
    // guard failed.
    clips.append({QStringLiteral("机密会"), time++, false, true});
    clips.append({QStringLiteral("会"), time++, false, true, QStringLiteral("•")});
    clips.append({QStringLiteral("中a"), time++, true, true, std::nullopt, true});
    return clips;
}

// The rows of the plan that matched short CJK words by LIKE over the clip table, every
// word a condition of its own; in list order.
QList<qint64> likePlan(Connection &connection, const QString &query)
{
    // Uses the parser under test, so this checks how rows are found and not how the query was
    // split; the parse cases cover the split.
    const ParsedQuery parsed = ClipSearch::parse(query);
    QList<qint64> ids;
    if (parsed.isEmpty())
        return ids;
    // Unset means that no condition has been applied yet, which differs from an empty set, where
    // conditions ran and nothing passed.
    std::optional<QSet<qint64>> allowed;
    const auto narrow = [&](const QString &sql, const DatabaseValue &argument) {
        QSet<qint64> found;
        connection.forEachRow(sql, {argument}, [&](const Row &row) { found.insert(row.int64(0)); });
        // The first condition supplies the set and later ones cut it down, so the words combine
        // with AND.
        allowed = allowed ? allowed->intersect(found) : found;
    };
    if (parsed.ftsExpression)
        narrow(QStringLiteral("SELECT rowid FROM clip_fts WHERE clip_fts MATCH ?"), *parsed.ftsExpression);
    if (parsed.trigramExpression)
        narrow(QStringLiteral("SELECT rowid FROM clip_tri WHERE clip_tri MATCH ?"), *parsed.trigramExpression);
    for (const QString &pattern : parsed.likePatterns)
        narrow(QStringLiteral("SELECT id FROM clip WHERE text LIKE ? ESCAPE '\\'"), pattern);
    // The conditions above look at guarded rows too; this last statement drops them and also sets
    // the order: pinned first, then latest use, then higher id.
    connection.forEachRow(
        QStringLiteral("SELECT id FROM clip WHERE sensitive = 0 ORDER BY pinned DESC, last_used_at DESC, id DESC"), {},
        [&](const Row &row) {
            // A query that is not empty has at least one of the three kinds of condition, so the
            // set exists by now.
            if (allowed->contains(row.int64(0)))
                ids.append(row.int64(0));
        });
    return ids;
}

// Keeps the order of the records, so comparing two lists checks order as well as content. The
// records must come from a store, since an unset id may not be dereferenced.
QList<qint64> idsOf(const QList<ClipRecord> &records)
{
    QList<qint64> ids;
    for (const ClipRecord &record : records)
        ids.append(*record.id);
    return ids;
}

} // namespace

// The shared stores are read and not written after initTestCase, so one test's result does not
// depend on another having run. A new test that changes rows should build its own
// TemporaryClipStore, as the existing ones do.
class tst_ClipSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parse_data();
    void parse();

    void search_data();
    void search();

    void guardedClipsAreNeverFound_data();
    void guardedClipsAreNeverFound();
    void clipThatTurnsSensitiveLeavesTheResults();

    void hostileQueries_data();
    void hostileQueries();
    void manyShortCJKWordsStillMatch();
    void hostileQueriesLeaveTheStoreIntact();

    void order_data();
    void order();
    void pagesContinueTheOrder_data();
    void pagesContinueTheOrder();

    void queryWithoutWordsNeverTouchesTheDatabase_data();
    void queryWithoutWordsNeverTouchesTheDatabase();

    void shortCJKWordsFindWhatLikeFinds_data();
    void shortCJKWordsFindWhatLikeFinds();
    void shortCJKWordsFindWhatLikeFindsDuringCheckpoints();

private:
    // Turns results into the labels of the shared corpus so that failures read well; the order of
    // the records is kept.
    QStringList names(const QList<ClipRecord> &records) const;

    std::unique_ptr<TemporaryClipStore> m_store;
    std::unique_ptr<TemporaryClipStore> m_shortWordStore;
    // Maps the ids in m_store to their labels. Its size is also the number of clips in that store,
    // which one test uses as the expected row count.
    QHash<qint64, QString> m_names;
    // Serves as the text of one clip and later as the query that has to find it.
    QString m_manyCJK;
};

void tst_ClipSearch::initTestCase()
{
    m_store = std::make_unique<TemporaryClipStore>();
    ClipDatabase &db = m_store->database();
    // Times rise down the list, so where two clips match, the later entry comes first: "jie" gives
    // kana (600) before nihao (400). The pairs with and without a percent sign or underscore
    // differ just where a LIKE wildcard would match both. The two guarded clips are the newest and
    // carry pinyin, so a leak by any route would show.
    const QList<QPair<QString, StoredClip>> corpus = {
        {"greeting", {"Hello world from Quorvane", 100}},
        {"config", {"configuration file at /etc/app.conf", 200}},
        {"url", {"https://example.com/path?q=1", 300}},
        {"nihao", {QStringLiteral("你好世界"), 400}},
        {"mixed", {QStringLiteral("Meeting 会议 tomorrow"), 500}},
        {"kana", {QStringLiteral("こんにちは世界"), 600}},
        {"hangul", {QStringLiteral("안녕하세요 친구"), 700}},
        {"percent", {QStringLiteral("折扣50%优惠"), 800}},
        {"no percent", {QStringLiteral("折扣50X优惠"), 810}},
        {"underscore", {QStringLiteral("a_中"), 820}},
        {"no underscore", {QStringLiteral("ab中"), 830}},
        {"sensitive", {QStringLiteral("secret 你好 password token 机密文件"), 900, false, true, std::nullopt, true}},
        {"masked", {QStringLiteral("masked 密码 hunter2 Hello"), 910, false, true, QStringLiteral("mask••••••••"), true}},
    };
    for (const auto &[name, clip] : corpus)
        m_names.insert(addClip(db, clip), name);

    // One clip holding 1,500 distinct Hangul syllables, one per word.
    m_manyCJK = uniqueCJK(1500);
    // These syllables include 녕, but a space follows each one, so the query 녕하 still finds the
    // greeting in Hangul alone.
    m_names.insert(addClip(db, {m_manyCJK, 50}), QStringLiteral("many CJK"));

    // Left in the write-ahead log, as a store between checkpoints is.
    m_shortWordStore = std::make_unique<TemporaryClipStore>();
    // Each clip is a write of its own, and no checkpoint is requested here.
    for (const StoredClip &clip : shortWordClips())
        addClip(m_shortWordStore->database(), clip);
}

QStringList tst_ClipSearch::names(const QList<ClipRecord> &records) const
{
    QStringList result;
    // An id that is not in the corpus, or a record without one, becomes "?", so an unexpected row
    // shows up as a difference and is not dropped.
    for (const ClipRecord &record : records)
        result.append(m_names.value(record.id.value_or(-1), QStringLiteral("?")));
    return result;
}

void tst_ClipSearch::parse_data()
{
    // The expected values are the three outputs of the parser. An unset expression means that no
    // word fell into that class, which is not the same as an empty string.
    QTest::addColumn<QString>("query");
    QTest::addColumn<std::optional<QString>>("fts");
    QTest::addColumn<std::optional<QString>>("trigram");
    QTest::addColumn<QStringList>("likes");

    using O = std::optional<QString>;
    // Spelled as a typed constant because a bare nullopt would not match the column type that
    // addColumn declared.
    const O none;
    const QString nul(QChar(0));

    // Words become quoted strings with a star behind them, so each is matched as a prefix.
    // Standing side by side they are joined by AND in FTS5.
    QTest::newRow("two Latin words") << "hello world" << O(R"("hello"* "world"*)") << none << QStringList{};
    QTest::newRow("case kept") << "Hello" << O(R"("Hello"*)") << none << QStringList{};
    // Inside an FTS5 string a quote is written twice. Without that, a quote in the query would end
    // the string and the rest would be read as syntax.
    QTest::newRow("inner quote doubled") << R"(say"hi)" << O(R"("say""hi"*)") << none << QStringList{};
    QTest::newRow("quoted word") << R"("hi")" << O(R"("""hi"""*)") << none << QStringList{};
    // Quoted, the operator words and parentheses lose their meaning: the query splits at spaces
    // into four plain words. The raw string has the delimiter x because the expected text itself
    // contains a parenthesis followed by a quote.
    QTest::newRow("operator words stay words") << "NEAR(a b) OR c*"
                                               << O(R"x("NEAR(a"* "b)"* "OR"* "c*"*)x") << none << QStringList{};
    QTest::newRow("column filter and exclusion") << "text:x -y ^z"
                                                 << O(R"("text:x"* "-y"* "^z"*)") << none << QStringList{};
    // A trigram index has no entry for fewer than three characters, so words of one or two go to
    // LIKE with a wildcard on both sides.
    QTest::newRow("one Han character") << QStringLiteral("中") << none << none << QStringList{QStringLiteral("%中%")};
    QTest::newRow("two Han characters") << QStringLiteral("中文") << none << none
                                        << QStringList{QStringLiteral("%中文%")};
    QTest::newRow("three Han characters") << QStringLiteral("中文字") << none << O(QStringLiteral(R"("中文字")"))
                                          << QStringList{};
    // Four characters with one ideograph among them: the ideograph decides that the whole word
    // goes to the trigram index, and the Latin part isn't split off.
    QTest::newRow("Latin with one Han: trigram") << QStringLiteral("abc中") << none
                                                 << O(QStringLiteral(R"("abc中")")) << QStringList{};
    // The outer percent signs are wildcards, while the typed one is escaped and stands for itself.
    QTest::newRow("short CJK with percent") << QStringLiteral("中%") << none << none
                                            << QStringList{QStringLiteral(R"(%中\%%)")};
    QTest::newRow("short CJK with underscore") << QStringLiteral("_中") << none << none
                                               << QStringList{QStringLiteral(R"(%\_中%)")};
    QTest::newRow("short CJK with backslash") << QStringLiteral("中\\") << none << none
                                              << QStringList{QStringLiteral(R"(%中\\%)")};
    // The quote counts as a character here, which makes three and so a trigram string; it is then
    // doubled like the quotes in the full-text expression.
    QTest::newRow("trigram quote doubled") << QStringLiteral(R"(中"文)") << none
                                           << O(QStringLiteral(R"("中""文")")) << QStringList{};
    // Two characters but four UTF-16 units. Counting units would send the word to the trigram
    // index, which can't match two characters.
    QTest::newRow("ideograph outside the BMP counts once")
        << QStringLiteral("\U00020000\U00020001") << none << none
        << QStringList{QStringLiteral("%\U00020000\U00020001%")};
    QTest::newRow("three ideographs outside the BMP")
        << QStringLiteral("\U00020000\U00020001\U00020002") << none
        << O(QStringLiteral("\"\U00020000\U00020001\U00020002\"")) << QStringList{};
    QTest::newRow("kana") << QStringLiteral("かな") << none << none << QStringList{QStringLiteral("%かな%")};
    QTest::newRow("Hangul") << QStringLiteral("안녕하") << none << O(QStringLiteral(R"("안녕하")")) << QStringList{};
    // Words are sorted into the three classes and keep their relative order within each: a and b,
    // then the two longer CJK words, then the two single ideographs.
    QTest::newRow("all three kinds in order")
        << QStringLiteral("a 中 b 中文字 文 你好世界") << O(R"("a"* "b"*)")
        << O(QStringLiteral(R"("中文字" "你好世界")")) << QStringList{QStringLiteral("%中%"), QStringLiteral("%文%")};
    // Dropping repeats keeps a long query of one word as cheap as that word alone.
    QTest::newRow("repeated word once") << "go go go" << O(R"("go"*)") << none << QStringList{};
    QTest::newRow("empty") << "" << none << none << QStringList{};
    QTest::newRow("spaces") << " \t\n " << none << none << QStringList{};
    // Words without a letter or digit would leave the tokenizer nothing to match, so they are
    // skipped and not turned into conditions.
    QTest::newRow("punctuation only") << "- !! ... \"\" * ( ) :" << none << none << QStringList{};
    QTest::newRow("punctuation words skipped") << "- hello !!" << O(R"("hello"*)") << none << QStringList{};
    QTest::newRow("number") << "2024" << O(R"("2024"*)") << none << QStringList{};
    // Treated like a space, so the character never gets into an expression or pattern.
    QTest::newRow("NUL separates words") << "hello" + nul + "world" << O(R"("hello"* "world"*)") << none
                                         << QStringList{};
    // The split comes before the words are counted: 你好 has two characters and becomes a pattern,
    // 世界文 has three and becomes a trigram string.
    QTest::newRow("NUL inside CJK") << QStringLiteral("你好") + nul + QStringLiteral("世界文") << none
                                    << O(QStringLiteral(R"("世界文")")) << QStringList{QStringLiteral("%你好%")};
    QTest::newRow("lone high surrogate only") << QString(QChar(0xD800)) << none << none << QStringList{};
    // A surrogate without its partner can't be encoded as UTF-8, so U+FFFD takes its place and the
    // rest of the word is kept.
    QTest::newRow("lone low surrogate in a word") << "abc" + QString(QChar(0xDC00))
                                                  << O(QStringLiteral("\"abc\uFFFD\"*")) << none << QStringList{};
    // In this order the surrogates form no pair: each becomes one U+FFFD, and with 中 that makes
    // three characters, enough for the trigram index.
    QTest::newRow("reversed surrogate pair") << QString(QChar(0xDC00)) + QChar(0xD800) + QStringLiteral("中")
                                             << none << O(QStringLiteral("\"\uFFFD\uFFFD中\"")) << QStringList{};
}

void tst_ClipSearch::parse()
{
    QFETCH(QString, query);
    QFETCH(std::optional<QString>, fts);
    QFETCH(std::optional<QString>, trigram);
    QFETCH(QStringList, likes);

    const ParsedQuery parsed = ClipSearch::parse(query);
    // The three parts are compared one by one, so a failure names the part that differs.
    QCOMPARE(parsed.ftsExpression, fts);
    QCOMPARE(parsed.trigramExpression, trigram);
    QCOMPARE(parsed.likePatterns, likes);
}

void tst_ClipSearch::search_data()
{
    QTest::addColumn<QString>("query");
    // Labels in the expected order of the results, latest use first.
    QTest::addColumn<QStringList>("expected");

    // Latin text: word prefixes, any letter case, every word must match.
    QTest::newRow("word") << "hello" << QStringList{"greeting"};
    QTest::newRow("other case") << "HELLO" << QStringList{"greeting"};
    QTest::newRow("prefixes of two words") << "hel wor" << QStringList{"greeting"};
    // Both "configuration" and "app.conf" match, yet the clip may be listed once only.
    QTest::newRow("prefix in two words of one clip") << "conf" << QStringList{"config"};
    QTest::newRow("inside a word is no prefix") << "orld" << QStringList{};
    QTest::newRow("every word must match") << "hello config" << QStringList{};
    QTest::newRow("dotted host") << "example.com" << QStringList{"url"};
    QTest::newRow("path") << "/etc/app" << QStringList{"config"};

    // Han through pinyin and initials.
    QTest::newRow("pinyin run") << "nihao" << QStringList{"nihao"};
    // The syllables are also searchable joined into one run, nihaoshijie, of which this is a
    // prefix.
    QTest::newRow("pinyin run prefix") << "nihaosh" << QStringList{"nihao"};
    // The initials of 你好世界 are nhsj, so two letters already match as a prefix.
    QTest::newRow("initials") << "nh" << QStringList{"nihao"};
    QTest::newRow("all initials") << "NHSJ" << QStringList{"nihao"};
    QTest::newRow("one syllable") << "hao" << QStringList{"nihao"};
    QTest::newRow("syllable shared by two clips") << "jie" << QStringList{"kana", "nihao"};
    // The two syllables occur, but the joined run is matched from its beginning; "jie" above
    // succeeds because a single syllable is searchable by itself.
    QTest::newRow("run does not start mid-phrase") << "shijie" << QStringList{};
    // Typed with a space, the syllables are two separate words that must both match.
    QTest::newRow("syllables of mixed text") << "hui yi" << QStringList{"mixed"};

    // Han, kana and Hangul through trigrams (3 or more) and LIKE (1 or 2).
    QTest::newRow("trigram, whole text") << QStringLiteral("你好世界") << QStringList{"nihao"};
    QTest::newRow("trigram, inside") << QStringLiteral("好世界") << QStringList{"nihao"};
    // Contains characters of the greeting in another order: the trigram route has to match a
    // substring, not a set of characters.
    QTest::newRow("trigram, not a substring") << QStringLiteral("界你好") << QStringList{};
    QTest::newRow("trigram, kana and Han") << QStringLiteral("ちは世") << QStringList{"kana"};
    QTest::newRow("trigram, Hangul") << QStringLiteral("안녕하세요") << QStringList{"hangul"};
    QTest::newRow("LIKE, two characters in two clips") << QStringLiteral("世界") << QStringList{"kana", "nihao"};
    QTest::newRow("LIKE, one character") << QStringLiteral("会") << QStringList{"mixed"};
    QTest::newRow("LIKE, Hangul inside a word") << QStringLiteral("녕하") << QStringList{"hangul"};
    // As a wildcard the percent sign would also let "折扣50X优惠" through; escaped, it leaves the one
    // clip that has it before 优.
    QTest::newRow("LIKE, percent matches itself") << QStringLiteral("%优") << QStringList{"percent"};
    QTest::newRow("LIKE, underscore matches itself") << QStringLiteral("_中") << QStringList{"underscore"};

    // Mixed queries combine every kind with AND.
    QTest::newRow("Latin and LIKE") << QStringLiteral("Meeting 会议") << QStringList{"mixed"};
    // Both words go into the full-text expression, one matching "Meeting" in the text and the
    // other a syllable of the pinyin.
    QTest::newRow("Latin and pinyin") << QStringLiteral("meet hui") << QStringList{"mixed"};
    QTest::newRow("Latin and LIKE, no common clip") << QStringLiteral("hello 会议") << QStringList{};
    QTest::newRow("LIKE and trigram") << QStringLiteral("你 好世界") << QStringList{"nihao"};
    QTest::newRow("trigram and pinyin") << QStringLiteral("好世界 nihao") << QStringList{"nihao"};
    // Each word has a match of its own, in nihao and in greeting. The result is empty because no
    // single clip has both.
    QTest::newRow("trigram and Latin, no common clip") << QStringLiteral("你好世界 hello") << QStringList{};
}

void tst_ClipSearch::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    // The limit of 100 is above the 14 clips in the store, so the limit cuts nothing off and the
    // whole result is compared.
    QCOMPARE(names(ClipSearch(m_store->database()).search(query, 100, 0)), expected);
}

void tst_ClipSearch::guardedClipsAreNeverFound_data()
{
    QTest::addColumn<QString>("query");
    // Every word of the sensitive and the masked clip, through each kind of match.
    for (const char *word : {"secret", "password", "token", "masked", "hunter2", "hunt"})
        QTest::newRow(word) << QString::fromLatin1(word);
    // The clips hold these words and their pinyin in the table, so without the guard the trigram,
    // LIKE and pinyin queries from here on would have rows to return.
    QTest::newRow("trigram") << QStringLiteral("机密文件");
    QTest::newRow("LIKE, two characters") << QStringLiteral("机密");
    QTest::newRow("LIKE, masked clip") << QStringLiteral("密码");
    QTest::newRow("LIKE, one character") << QStringLiteral("码");
    QTest::newRow("pinyin") << "jimi";
    QTest::newRow("pinyin of the masked clip") << "mima";
    QTest::newRow("initials") << "jmwj";
}

void tst_ClipSearch::guardedClipsAreNeverFound()
{
    QFETCH(QString, query);
    QCOMPARE(names(ClipSearch(m_store->database()).search(query, 100, 0)), QStringList{});
}

void tst_ClipSearch::clipThatTurnsSensitiveLeavesTheResults()
{
    // A store of its own, because the test changes a row.
    TemporaryClipStore store;
    ClipSearch search(store.database());
    const qint64 id = addClip(store.database(), {QStringLiteral("launch code 发射密码 hunter"), 10});
    // The four queries go by prefix, trigram, LIKE and pinyin. Finding the clip first is what
    // gives the empty results after the change their meaning.
    for (const QString &query : QStringList{"launch", QStringLiteral("发射密码"), QStringLiteral("密码"), "fa she"})
        QCOMPARE(search.search(query, 10, 0).size(), 1);

    store.database().pool().write([&](Connection &connection) {
        // Read, changed and written back within one write, so no other write can come between. The
        // text and pinyin stay as they were, and the sensitive flag alone must hide the clip.
        ClipRecord record = *connection.fetchOne(QStringLiteral("SELECT * FROM clip WHERE id = ?"), {id},
                                                 &ClipRecordRow::read);
        record.sensitive = true;
        ClipRecordRow::update(connection, record);
    });
    for (const QString &query : QStringList{"launch", QStringLiteral("发射密码"), QStringLiteral("密码"), "fa she"})
        QVERIFY2(search.search(query, 10, 0).isEmpty(), qPrintable(query));
}

void tst_ClipSearch::hostileQueries_data()
{
    QTest::addColumn<QString>("query");
    // The expected results follow from treating the input as plain words: operators and
    // punctuation either disappear or become words that a clip must contain.
    QTest::addColumn<QStringList>("expected");

    const QString nul(QChar(0));
    QTest::newRow("lone quote") << "\"" << QStringList{};
    QTest::newRow("quotes only") << "\"\"\"\"" << QStringList{};
    // The quote becomes part of an FTS5 string and has no token of its own, so "hello" is still
    // found.
    QTest::newRow("unbalanced quote after a word") << "hello\"" << QStringList{"greeting"};
    QTest::newRow("quoted phrase") << "\"hello world\"" << QStringList{"greeting"};
    // Splits into "NEAR(hello" and "world)". The greeting has no word "near", so it does not
    // match, whereas a working NEAR group would have found it.
    QTest::newRow("NEAR group") << "NEAR(hello world)" << QStringList{};
    QTest::newRow("NEAR as a word") << "hello NEAR world" << QStringList{};
    QTest::newRow("AND, OR, NOT as words") << "hello AND world" << QStringList{};
    QTest::newRow("NOT first") << "NOT hello" << QStringList{};
    QTest::newRow("star alone") << "*" << QStringList{};
    // The typed star ends up inside the quoted string without effect; the prefix match comes from
    // the star the parser adds to the word.
    QTest::newRow("star after") << "hel*" << QStringList{"greeting"};
    QTest::newRow("star before") << "*hel" << QStringList{"greeting"};
    // As a column filter this would find the nihao clip through its pinyin. As text it also asks
    // for the word "pinyin", which that clip lacks.
    QTest::newRow("column filter") << "pinyin:nihao" << QStringList{};
    QTest::newRow("column set") << "{text pinyin}:nihao" << QStringList{};
    QTest::newRow("leading minus") << "-hello" << QStringList{"greeting"};
    QTest::newRow("caret") << "^hello" << QStringList{"greeting"};
    QTest::newRow("parentheses") << "(hello)" << QStringList{"greeting"};
    QTest::newRow("unbalanced parenthesis") << "(hello" << QStringList{"greeting"};
    // The plus sign is skipped as a word without letters, leaving two words that both match.
    QTest::newRow("plus") << "hello + world" << QStringList{"greeting"};
    QTest::newRow("NUL between words") << "hello" + nul + "world" << QStringList{"greeting"};
    // Splits into "hel and lo" with a quote on either side. The greeting has a word that begins
    // with "hel" but none that begins with "lo".
    QTest::newRow("NUL inside a quote") << "\"hel" + nul + "lo\"" << QStringList{};
    QTest::newRow("NUL alone") << nul << QStringList{};
    // Two single ideographs and so two patterns. The kana clip has 界 but no 你, which leaves nihao.
    QTest::newRow("NUL between Han") << QStringLiteral("你") + nul + QStringLiteral("界") << QStringList{"nihao"};
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) << QStringList{};
    QTest::newRow("lone low surrogate after a word") << "hello" + QString(QChar(0xDC00)) << QStringList{"greeting"};
    // The replaced surrogate and 中 make a word of two characters that no clip contains; the clips
    // with 中 alone must not be offered in its place.
    QTest::newRow("lone surrogate with Han") << QString(QChar(0xD83D)) + QStringLiteral("中") << QStringList{};
    QTest::newRow("SQL text") << "'; DROP TABLE clip; --" << QStringList{};
    QTest::newRow("percent alone") << "%" << QStringList{};
    // Three characters, so this goes to the trigram index as literal text and not to LIKE; no clip
    // contains that sequence.
    QTest::newRow("LIKE wildcards with Han") << QStringLiteral("%_中") << QStringList{};
    QTest::newRow("backslashes") << "\\ \\\\" << QStringList{};
    // Yields three words, two of which include a quote character and have three characters each.
    // Read as an expression it would have matched the greeting in Han.
    QTest::newRow("trigram with operators") << QStringLiteral("你好\" OR \"世界") << QStringList{};
    // 100 KB; 8 KB in a sanitizer build, where SQLite's query parser, growing its
    // arrays a few terms at a time, copies them at every step and takes minutes.
    const qsizetype big = unlessSanitized(100, 8) * 1024;
    QTest::newRow("100 KB, one word repeated") << repeatedToSize("hello ", big) << QStringList{"greeting"};
    // The opposite of the repeated word: nothing can be dropped as a repeat, so the whole number
    // of terms reaches the database.
    QTest::newRow("100 KB of distinct words") << distinctWords(big) << QStringList{};
    QTest::newRow("100 KB of one Han word repeated") << repeatedToSize(QStringLiteral("会 "), big)
                                                     << QStringList{"mixed"};
    // One single word of more than 100,000 characters, or 8,192 in a sanitizer build, which makes
    // the longest trigram string of these cases.
    QTest::newRow("100 KB of Han without spaces") << repeatedToSize(QStringLiteral("界你好世"), big)
                                                  << QStringList{};
    QTest::newRow("100 KB of quotes and stars") << repeatedToSize("\"*\" ", big) << QStringList{};
    // More distinct short CJK words than SQLite can bind.
    QTest::newRow("38,000 distinct CJK words") << uniqueCJK(38000) << QStringList{};
}

void tst_ClipSearch::hostileQueries()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    // Declared outside the try block so that the comparison can stay out of it.
    QList<ClipRecord> found;
    try {
        found = ClipSearch(m_store->database()).search(query, 100, 0);
    } catch (const DatabaseError &error) {
        // Reports SQLite's message for the failing row. QFAIL also returns, so the comparison is
        // not reached with an empty list, which would pass for the rows that expect nothing.
        QFAIL(qPrintable(error.description()));
    }
    QCOMPARE(names(found), expected);
}

void tst_ClipSearch::manyShortCJKWordsStillMatch()
{
    // 1,500 one-syllable words are 1,500 LIKE terms: far more than one flat chain of
    // conditions may hold, and all must still be applied.
    ClipSearch search(m_store->database());
    QCOMPARE(names(search.search(m_manyCJK, 100, 0)), QStringList{"many CJK"});
    // The clip consists of Hangul, so the added ideograph is the one word it lacks. An empty
    // result shows that the last condition is still applied after 1,500 others.
    QCOMPARE(names(search.search(m_manyCJK + QStringLiteral(" 会"), 100, 0)), QStringList{});
}

void tst_ClipSearch::hostileQueriesLeaveTheStoreIntact()
{
    ClipSearch search(m_store->database());
    // Both texts try to leave the quoted string and begin a statement of their own. Their results
    // do not matter here, just the state of the store afterwards.
    search.search("'; DROP TABLE clip; --", 10, 0);
    search.search("\")); DELETE FROM clip; --", 10, 0);
    // Each clip added to the shared store has one entry in m_names, so the size is the expected
    // count. A dropped table would make the statement throw.
    QCOMPARE(m_store->database().pool().read([](Connection &c) {
        return *c.fetchInt64(QStringLiteral("SELECT COUNT(*) FROM clip"));
    }),
             qint64(m_names.size()));
}

void tst_ClipSearch::order_data()
{
    QTest::addColumn<QString>("query");
    // All four queries match the same five clips by different routes, so they share one expected
    // order.
    QTest::newRow("full-text") << "order";
    QTest::newRow("trigram") << QStringLiteral("排序表");
    QTest::newRow("LIKE") << QStringLiteral("排序");
    QTest::newRow("pinyin") << "paixu";
}

void tst_ClipSearch::order()
{
    QFETCH(QString, query);
    TemporaryClipStore store;
    ClipDatabase &db = store.database();
    // One template serves every route: "order" for prefixes, 排序表 for trigrams, 排序 for LIKE and its
    // pinyin paixu.
    const QString text = QStringLiteral("排序表 order %1");
    // Inserted in an order unlike the expected one. The first two share the time 50, so the id has
    // to decide between them; the pinned clips are the oldest and must come first all the same.
    const qint64 oldUnpinned = addClip(db, {text.arg(1), 50});
    const qint64 newerSameTime = addClip(db, {text.arg(2), 50});
    const qint64 pinnedOld = addClip(db, {text.arg(3), 5, true});
    const qint64 recent = addClip(db, {text.arg(4), 70});
    const qint64 pinnedRecent = addClip(db, {text.arg(5), 10, true});
    // Pinned and newest, it would head the list if the query's condition were lost.
    addClip(db, {"unrelated", 999, true});

    QList<qint64> ids;
    for (const ClipRecord &record : ClipSearch(db).search(query, 100, 0))
        ids.append(*record.id);
    QCOMPARE(ids, (QList<qint64>{pinnedRecent, pinnedOld, recent, newerSameTime, oldUnpinned}));
}

void tst_ClipSearch::pagesContinueTheOrder_data()
{
    QTest::addColumn<QString>("query");
    // The step between matching clips: 1 means all 1,200 match, 5 means every fifth does, which
    // gives 240.
    QTest::addColumn<int>("every");
    // A word in every clip takes a different plan (walking the list order) from a word
    // in a few hundred (looking each match up); both must give the same order, through
    // either index, both at once, and with a LIKE word beside them.
    QTest::newRow("word in all 1,200 clips") << "page" << 1;
    QTest::newRow("word in 240 clips") << "fifth" << 5;
    QTest::newRow("trigram in all 1,200 clips") << QStringLiteral("页面表") << 1;
    QTest::newRow("trigram in 240 clips") << QStringLiteral("第五个") << 5;
    QTest::newRow("prefix and trigram, both in all") << QStringLiteral("pag 页面表") << 1;
    QTest::newRow("prefix in all, trigram in 240") << QStringLiteral("page 第五个") << 5;
    QTest::newRow("prefix in all, LIKE in 240") << QStringLiteral("page 第五") << 5;
    QTest::newRow("LIKE in 240") << QStringLiteral("第五") << 5;
}

void tst_ClipSearch::pagesContinueTheOrder()
{
    QFETCH(QString, query);
    QFETCH(int, every);

    TemporaryClipStore store;
    // Just the three values that decide the order, so that the expected list can be sorted without
    // asking the database.
    struct Stored {
        qint64 id;
        bool pinned;
        double lastUsedAt;
    };
    QList<Stored> matching;
    // All 1,200 inserts share one write, which spares a transaction for each.
    store.database().pool().write([&](Connection &connection) {
        for (int i = 0; i < 1200; ++i) {
            ClipRecord record;
            // Clips share their last-used time in groups of ten, so ties are common.
            record.lastUsedAt = record.createdAt = double(i / 10);
            record.kind = QStringLiteral("text");
            // Clip 5 gets "page 5 页面表 fifth 第五个" and clip 6 gets "page 6 页面表", so the same corpus
            // has words that are in all clips and words that are in a fifth of them.
            record.text = QStringLiteral("page %1 页面表%2").arg(i).arg(i % 5 == 0 ? QStringLiteral(" fifth 第五个") : QString());
            record.contentHash = QString::number(i);
            // Pins 0, 97, 194 and so on up to 1164, thirteen clips, spread over the time groups.
            record.pinned = i % 97 == 0;
            // Blank and not computed, so that the matches come from the text alone.
            record.pinyin = record.initials = QString();
            ClipRecordRow::insert(connection, record);
            // Recorded after the insert, which has set the id by then.
            if (i % every == 0)
                matching.append({*record.id, record.pinned, record.lastUsedAt});
        }
    });
    // Comparing the tuples with > puts pinned clips first, then later use, then higher ids. Ids
    // are unique, so no two entries are equal and the outcome of the sort is fully determined.
    std::sort(matching.begin(), matching.end(), [](const Stored &a, const Stored &b) {
        return std::tuple(a.pinned, a.lastUsedAt, a.id) > std::tuple(b.pinned, b.lastUsedAt, b.id);
    });
    QList<qint64> expected;
    for (const Stored &clip : std::as_const(matching))
        expected.append(clip.id);

    ClipSearch search(store.database());
    QList<qint64> paged;
    // For 240 matches the pages hold 100, 100 and 40 clips; for 1,200 there are twelve full ones.
    for (qint64 offset = 0; offset < expected.size(); offset += 100) {
        const QList<ClipRecord> page = search.search(query, 100, offset);
        QCOMPARE(page.size(), std::min<qsizetype>(100, expected.size() - offset));
        for (const ClipRecord &record : page)
            paged.append(*record.id);
    }
    // Compared as one list, so a clip repeated or skipped where two pages meet shows up.
    QCOMPARE(paged, expected);
    // An offset just past the last match must give an empty page and not an error or the last page
    // again.
    QVERIFY(search.search(query, 100, expected.size()).isEmpty());
}

void tst_ClipSearch::queryWithoutWordsNeverTouchesTheDatabase_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << "   \t ";
    QTest::newRow("punctuation") << "- !! ?";
    QTest::newRow("NUL and lone surrogates") << QString(QChar(0)) + QChar(0xD800) + QChar(0xDFFF);
}

void tst_ClipSearch::queryWithoutWordsNeverTouchesTheDatabase()
{
    QFETCH(QString, query);
    // With the tables gone every statement fails, so an answer proves none ran.
    TemporaryClipStore store;
    // The dropped tables belong to a store local to this test, so the shared ones stay usable.
    store.database().pool().write([](Connection &connection) {
        connection.executeScript(QStringLiteral("DROP TABLE clip_fts; DROP TABLE clip_tri; DROP TABLE clip;"));
    });
    ClipSearch search(store.database());
    QVERIFY(search.search(query, 100, 0).isEmpty());
    // The counterpart: a query with a word does reach the database and fails there, which shows
    // that the missing tables would have been noticed.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, search.search("hello", 100, 0));
}

void tst_ClipSearch::shortCJKWordsFindWhatLikeFinds_data()
{
    QTest::addColumn<QString>("query");
    // States whether the reference result has rows. Without it, a broken reference that finds
    // nothing would agree with a broken search.
    QTest::addColumn<bool>("findsSome");
    const QString extB = QString::fromUcs4(U"\U00020000");
    const QString extB2 = QString::fromUcs4(U"\U0002A6D6");
    // Covers the positions and the case folding that shortWordClips prepares. LIKE folds ASCII
    // letters, so "a中" finds "A中" and "C中" finds "abc中".
    const QList<std::pair<const char *, QString>> some = {
        {"one ideograph, everywhere", QStringLiteral("会")},
        {"one ideograph, last of long texts", QStringLiteral("中")},
        {"two ideographs", QStringLiteral("会议")},
        {"two ideographs, only at the end", QStringLiteral("议会")},
        {"lower-case Latin then ideograph", QStringLiteral("a会")},
        {"upper-case Latin then ideograph", QStringLiteral("A会")},
        {"ideograph then upper case", QStringLiteral("会A")},
        {"lower-case query, upper-case text", QStringLiteral("a中")},
        {"Latin case before the last character", QStringLiteral("C中")},
        {"outside the BMP, alone", extB},
        {"outside the BMP, two", extB + extB2},
        {"outside the BMP after Latin", "x" + extB},
        {"outside the BMP, last character", extB2},
        {"ideograph after NUL", QStringLiteral("文")},
        {"kana with its mark", QStringLiteral("が")},
        {"kana with a combining mark", QStringLiteral("か\u3099")},
        {"Hangul, first of four", QStringLiteral("가")},
        {"Hangul, last two", QStringLiteral("다라")},
        {"percent matches itself", QStringLiteral("%优")},
        {"underscore matches itself", QStringLiteral("_中")},
        {"a quote in the word", QStringLiteral("\"会")},
        {"star after the word", QStringLiteral("会*")},
        {"Greek letter before the ideograph", QStringLiteral("ω中")},
        {"half-width katakana then ideograph", QStringLiteral("ｱ会")},
        {"two short words", QStringLiteral("会 议")},
        {"short word and Latin prefix", QStringLiteral("meeting 会")},
        {"short word and trigram", QStringLiteral("会 议室开")},
        {"mixed CJK and Latin words", QStringLiteral("会 a会")},
    };
    for (const auto &[name, query] : some)
        QTest::newRow(name) << query << true;
    // Queries that just miss. 扣% would match 折扣50%优惠 if the percent sign were a wildcard, and Ω中
    // would match ω中 if case were folded beyond ASCII. 中x stands in a text after a NUL, where LIKE
    // does not see it.
    const QList<std::pair<const char *, QString>> none = {
        {"absent ideograph", QStringLiteral("龘")},
        {"absent pair", QStringLiteral("龘龘")},
        {"every word must match", QStringLiteral("会议 议 会 会 x会x xx")},
        {"only in guarded rows", QStringLiteral("机密")},
        {"percent not a wildcard", QStringLiteral("扣%")},
        {"underscore not a wildcard", QStringLiteral("b_中")},
        {"case outside ASCII differs", QStringLiteral("Ω中")},
        {"ideograph after NUL beyond LIKE", QStringLiteral("中x")},
        {"one present, one absent", QStringLiteral("会 龘")},
        {"operators are words that must match", QStringLiteral("会 OR 议 NOT 中")},
        {"short word and absent Latin prefix", QStringLiteral("会 zzyzx")},
        {"10,000 characters of distinct words", uniqueCJK(5000)},
        {"10,000 characters of one word", repeatedToSize(QStringLiteral("会 "), 10000) + QStringLiteral("龘")},
    };
    for (const auto &[name, query] : none)
        QTest::newRow(name) << query << false;
}

// Each short CJK word matches exactly the rows a LIKE over every clip would.
void tst_ClipSearch::shortCJKWordsFindWhatLikeFinds()
{
    QFETCH(QString, query);
    QFETCH(bool, findsSome);
    ClipDatabase &db = m_shortWordStore->database();
    const QList<qint64> expected = db.pool().read([&](Connection &c) { return likePlan(c, query); });
    // Checks the reference before the search is compared with it.
    QCOMPARE(expected.isEmpty(), !findsSome);
    QCOMPARE(idsOf(ClipSearch(db).search(query, 1000, 0)), expected);
    // One page from within the list. The reference is cut with mid(1, 2), which gives a shorter or
    // empty list when there are fewer rows, as the search should.
    QCOMPARE(idsOf(ClipSearch(db).search(query, 2, 1)), expected.mid(1, 2));
}

void tst_ClipSearch::shortCJKWordsFindWhatLikeFindsDuringCheckpoints()
{
    // A store of its own, since the writer keeps adding clips to it and moves its log into the
    // database file.
    TemporaryClipStore store;
    for (const StoredClip &clip : shortWordClips())
        addClip(store.database(), clip);
    const QStringList queries = {QStringLiteral("会"), QStringLiteral("中"), QStringLiteral("议会"),
                                 QStringLiteral("A会"), QStringLiteral("龘")};
    // Worked out once before the writer starts. It stays valid because the filler clips contain
    // none of these words.
    QHash<QString, QList<qint64>> expected;
    for (const QString &query : queries)
        expected.insert(query, store.database().pool().read([&](Connection &c) { return likePlan(c, query); }));

    // Clips no query matches, each followed by a checkpoint, written while the searches run.
    std::atomic<bool> stop = false;
    // Counts rounds of the writer, including those whose checkpoint gave up, so a busy log can't
    // keep the test from finishing.
    std::atomic<int> checkpoints = 0;
    // The thread uses the store and both atomics by reference, so it must be joined before they go
    // out of scope. Ending the scope with a joinable std::thread would also terminate the process.
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            addClip(store.database(), {QStringLiteral("filler %1 zz").arg(i), 0.5});
            try {
                store.database().checkpoint();
            } catch (const DatabaseError &) {
                // Searches that never stop reading can hold the log past the busy
                // timeout on a slow machine: the checkpoint gives up, as it should.
            }
            ++checkpoints;
        }
    });
    ClipSearch search(store.database());
    int rounds = 0;
    // Asks for at least 20 rounds on both sides, so that searches and checkpoints really overlap
    // and neither has finished before the other gets going. The variable rounds needs no atomic,
    // as this thread alone uses it.
    const auto enough = [&] { return checkpoints >= 20 && rounds >= 20; };
    // Bounds the loop to a minute. If it runs out, the check of enough() at the end fails and the
    // test does not hang.
    QDeadlineTimer deadline(60'000);
    bool same = true;
    while (same && !enough() && !deadline.hasExpired()) {
        // After the first difference the remaining searches are skipped by the && and the outer
        // loop ends.
        for (const QString &query : queries)
            same = same && idsOf(search.search(query, 1000, 0)) == expected.value(query);
        ++rounds;
    }
    // Stop and join come before the checks because QVERIFY returns from the function on failure,
    // which would leave the writer running. That is also why the loop gathers its result in a
    // variable.
    stop = true;
    writer.join();
    QVERIFY(same);
    QVERIFY(enough());
}

// As no test needs a GUI, a QCoreApplication is enough. Including the moc file here is required
// for a Q_OBJECT class defined in a source file.
QTEST_GUILESS_MAIN(tst_ClipSearch)
#include "tst_ClipSearch.moc"
