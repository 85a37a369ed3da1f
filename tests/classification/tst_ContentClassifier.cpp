/*
 * Checks ContentClassifier both through inspect, which picks one kind for a text and reports the
 * facts that go with it, and through single detectors such as isUUID, jwtInfo and jsonInfo. Most
 * tests are a table slot ending in _data and a slot that runs once per row. Calls to inspect pass
 * a fixed time and zone, so results do not depend on the clock or the machine's settings. The last
 * tests go past the size limits, feed in broken and random text, and compare the results of eight
 * threads with those of one.
 */
#include "classification/ContentClassifier.h"
#include "transforms/JSONNode.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include <QRandomGenerator>

#include <atomic>
#include <thread>
#include <vector>

// Test columns hold their values by metatype, so each type used with addColumn and QFETCH below
// has to be declared, apart from those Qt already knows.
Q_DECLARE_METATYPE(ContentKind)
Q_DECLARE_METATYPE(ContentInspection)
Q_DECLARE_METATYPE(std::optional<ColorRGBA>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(JSONInfo)

char *toString(const ContentKind &kind)
{
    // QCOMPARE prints the returned text when a comparison fails and then releases it with
    // delete[]. It therefore has to be a copy made by qstrdup; a pointer into the temporary byte
    // array would dangle.
    return qstrdup(kind.rawValue().toUtf8().constData());
}

// Gives QCOMPARE one line to print for a failed comparison. The kind and the counts are there each
// time, and the JSON, host and time parts are added only when set.
char *toString(const ContentInspection &inspection)
{
    QString text = QStringLiteral("%1 bytes=%2 lines=%3 cut=%4")
                       .arg(inspection.kind.rawValue())
                       .arg(inspection.byteCount)
                       .arg(inspection.lineCount)
                       .arg(inspection.wasTruncated);
    // A valid object with three members prints as valid=1 count=3. A dash stands for validity that
    // was left undecided, as for JSON past the parse limit, and -1 for a missing top level.
    if (inspection.json) {
        text += QStringLiteral(" json(valid=%1 count=%2)")
                    .arg(inspection.json->isValid ? QString::number(*inspection.json->isValid) : "-")
                    .arg(inspection.json->topLevel ? inspection.json->topLevel->count : -1);
    }
    if (inspection.host)
        text += QStringLiteral(" host=") + *inspection.host;
    // Converting to UTC first makes two equal instants print alike even if they are held in
    // different zones.
    if (inspection.timestamp)
        text += QStringLiteral(" at=") + inspection.timestamp->toUTC().toString(Qt::ISODateWithMs);
    return qstrdup(text.toUtf8().constData());
}

namespace {

// Token pieces use the URL-safe alphabet without padding. A trailing equals sign would make
// jwtInfo refuse the token, as the padding row in jwtInfo_data shows.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Encodes the header and payload but joins the signature as given. Rows can thus pass an empty
// signature, one with a character outside the alphabet, or a very long one that brings the token
// to an exact size.
QString makeJWT(const QByteArray &header, const QByteArray &payload, const QString &signature = "c2ln")
{
    return base64Url(header) + u'.' + base64Url(payload) + u'.' + signature;
}

QDateTime utc(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

// A JSON object of about `size` bytes with `members` members.
QString jsonObjectOfSize(qsizetype size, int *members)
{
    // A member takes 26 characters plus its number twice, and a comma before all but the first: 35
    // characters for a four-digit number. Stopping 40 short of the size leaves room for the last
    // member and the closing brace, so the result ends just under it. The padding in the long JSON
    // tests relies on that.
    QString text = QStringLiteral("{");
    int count = 0;
    while (text.size() < size - 40) {
        if (count > 0)
            text += u',';
        // The marker %1 stands twice in the pattern, and one arg call fills both places, so keys
        // are distinct and each value matches its key.
        text += QStringLiteral("\"key%1\":\"value value value %1\"").arg(count);
        ++count;
    }
    text += u'}';
    *members = count;
    return text;
}

// Both constants are built before main and so before initTestCase changes TZ. A UTC time and a
// named zone do not depend on that variable, so the order does no harm. The time equals the exp
// value used in jwtExpiryFollowsInspectionTime.
const QDateTime inspectionTime = utc(1'700'000'000);
const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));

} // namespace

// Qt Test runs initTestCase before the other slots and finds a table by its name, the test's name
// plus _data, so the two must be renamed together.
class tst_ContentClassifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void counts_data();
    void counts();
    void kinds_data();
    void kinds();
    void facts_data();
    void facts();

    void jwtExpiryFollowsInspectionTime();
    void jwtInfo_data();
    void jwtInfo();
    void isUUID_data();
    void isUUID();
    void parseColor_data();
    void parseColor();
    void isEmail_data();
    void isEmail();
    void urlHost_data();
    void urlHost();
    void isPlausibleEpoch_data();
    void isPlausibleEpoch();
    void isoDateUsesGivenZone();

    void jsonInfo_data();
    void jsonInfo();
    void isFilePath_data();
    void isFilePath();
    void isBase64_data();
    void isBase64();
    void isShellCommandLine_data();
    void isShellCommandLine();
    void isCode_data();
    void isCode();

    void cutAtTheAnalysisLimit();
    void longJSONIsParsedWhole();
    void jsonPastParseLimitIsJudgedByOpening();
    void badInputAlwaysGivesAnInspection_data();
    void badInputAlwaysGivesAnInspection();
    void randomTextsKeepTheInvariants();
    void concurrentInspectionsAgree();
};

// Tokyo differs from UTC and from Berlin, so a mix-up shows: midnight on 5 March is 15:00 UTC the
// day before in Tokyo, but 23:00 UTC in Berlin.
void tst_ContentClassifier::initTestCase()
{
    // Dates without a zone are read in the given zone, never the machine's.
    qputenv("TZ", "Asia/Tokyo");
}

// The rows fix the line rule: a line feed ends a line, and a last line with no line feed counts
// too. Empty text has no lines. Bytes are those of the UTF-8 form, not UTF-16 units.
void tst_ContentClassifier::counts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("lines");

    QTest::newRow("empty") << QString() << 0LL << 0LL;
    // The space after the line feed makes a second line, although the text is white space
    // throughout. Counting looks at the text as given, before trimming.
    QTest::newRow("spaces and a line feed") << "  \n " << 4LL << 2LL;
    QTest::newRow("one line") << "abc" << 3LL << 1LL;
    QTest::newRow("final line feed") << "abc\n" << 4LL << 1LL;
    // The second line feed ends an empty line and opens none after it, so the count is 2 and not
    // 3.
    QTest::newRow("two line feeds") << "abc\n\n" << 5LL << 2LL;
    QTest::newRow("two lines") << "a\nb" << 3LL << 2LL;
    QTest::newRow("CRLF counts once") << "a\r\nb\r\n" << 6LL << 2LL;
    QTest::newRow("lone CR ends no line") << "a\rb" << 3LL << 1LL;
    QTest::newRow("two-byte character") << QString::fromUtf8("é") << 2LL << 1LL;
    QTest::newRow("three-byte character") << QString::fromUtf8("€") << 3LL << 1LL;
    QTest::newRow("surrogate pair") << QString::fromUtf8("😀") << 4LL << 1LL;
    QTest::newRow("lone surrogate as U+FFFD") << QString(QChar(0xD800)) << 3LL << 1LL;
    QTest::newRow("NUL") << QString(QChar(0)) << 1LL << 1LL;
}

void tst_ContentClassifier::counts()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    QFETCH(qint64, lines);
    const ContentInspection inspection = ContentClassifier::inspect(text, inspectionTime, zone);
    QCOMPARE(inspection.byteCount, bytes);
    QCOMPARE(inspection.lineCount, lines);
    // The rows are a few bytes long, far under the analysis limit, so none may be reported as cut.
    QVERIFY(!inspection.wasTruncated);
}

// Fixes which kind wins for a whole text. The rows follow the detectors in groups and mostly come
// as pairs just inside and just outside a rule, so a changed limit or a changed order of detectors
// shows up here.
void tst_ContentClassifier::kinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ContentKind>("kind");
    // Wraps the enum value in ContentKind because the streamed value must have exactly the
    // column's type.
    const auto row = [](const char *name, const QString &text, ContentKind::Case kind) {
        QTest::newRow(name) << text << ContentKind(kind);
    };

    row("empty", "", ContentKind::plainText);
    row("white space only", "  \n ", ContentKind::plainText);
    row("two plain words", "hello world", ContentKind::plainText);
    row("one plain word", "hello", ContentKind::plainText);

    row("uuid", "123e4567-e89b-12d3-a456-426614174000", ContentKind::uuid);
    row("nil uuid", "00000000-0000-0000-0000-000000000000", ContentKind::uuid);
    row("uuid upper case, trimmed", " 123E4567-E89B-12D3-A456-426614174000\n", ContentKind::uuid);

    row("jwt", makeJWT(R"({"alg":"HS256","typ":"JWT"})", R"({"sub":"1"})"), ContentKind::jwt);
    row("jwt without signature", makeJWT(R"({"alg":"none"})", R"({"sub":"1"})", ""), ContentKind::jwt);

    row("hash colour", "#1a2B3c", ContentKind::color);
    row("three-digit colour", "#fff", ContentKind::color);
    // Three, six and eight digits make a colour; four do not, and no other detector takes the
    // text.
    row("four-digit hash is no colour", "#ffff", ContentKind::plainText);
    row("rgb with spaces", "rgb(10, 20, 30)", ContentKind::color);
    row("rgba token", "rgba(10,20,30,0.5)", ContentKind::color);

    row("email", "user@example.com", ContentKind::email);
    // The text starts like a www address as well, so this row holds only while the e-mail result
    // is preferred to the URL result.
    row("email before url", "www.user@example.com", ContentKind::email);
    row("url", "https://example.com/a?b=c#d", ContentKind::url);
    row("www url", "www.abc", ContentKind::url);
    row("www with two letters", "www.ab", ContentKind::plainText);
    row("scheme with digit first", "1http://example.com", ContentKind::plainText);
    // The prefix is 14 characters long, so 8178 more bring the text to exactly 8192 bytes, the
    // longest URL accepted. The next row adds one byte and falls through to plain text.
    row("url of 8192 bytes", "https://a.com/" + QString(8192 - 14, u'a'), ContentKind::url);
    row("url of 8193 bytes", "https://a.com/" + QString(8193 - 14, u'a'), ContentKind::plainText);

    row("unix seconds", "1700000000", ContentKind::timestamp);
    row("unix milliseconds", "1700000000000", ContentKind::timestamp);
    // The leading zero is needed: the same number with nine digits is refused further down,
    // because the digit count decides between seconds, milliseconds and no timestamp.
    row("lower range end", "0946684800", ContentKind::timestamp);
    row("below range", "0946684799", ContentKind::plainText);
    row("upper range end", "4102444800", ContentKind::timestamp);
    row("above range", "4102444801", ContentKind::plainText);
    row("nine digits", "946684800", ContentKind::plainText);
    row("eleven digits", "17000000000", ContentKind::plainText);
    row("twelve digits", "170000000000", ContentKind::plainText);
    row("iso date", "2024-03-05", ContentKind::timestamp);
    row("iso date trimmed", "\t 2024-03-05 \n", ContentKind::timestamp);
    row("iso date-time Z", "2024-03-05T10:20:30Z", ContentKind::timestamp);
    row("iso date-time with space", "2024-03-05 10:20:30", ContentKind::timestamp);
    row("impossible date", "2024-02-30", ContentKind::plainText);

    row("json object", R"({"a":1,"b":[1,2]})", ContentKind::json);
    row("json array with spaces", R"([1, 2, 3])", ContentKind::json);
    // The comma is missing, so parsing fails. The text still counts as JSON by its shape: matching
    // braces, a quote and a colon inside, and no semicolon or arrow.
    row("json-like object", R"({"a":1 "b":2})", ContentKind::json);
    row("json-like with semicolon", R"({"a":1; "b":2})", ContentKind::plainText);
    row("json on several lines", "{\n  \"a\": 1\n}", ContentKind::json);

    row("absolute path", "/usr/local/bin", ContentKind::filePath);
    row("home path", "~/x", ContentKind::filePath);
    row("path with spaces", "/Users/me/My Documents/a.txt", ContentKind::filePath);
    row("lone slash", "/", ContentKind::plainText);
    row("drive path", "C:\\x", ContentKind::filePath);
    // The bare drive root has three bytes and a drive path needs at least four.
    row("drive path of three bytes", "C:\\", ContentKind::plainText);

    row("base64 text", "aGVsbG8gd29ybGQ=", ContentKind::base64);
    row("base64 of twelve bytes", "aGVsbG8gd29y", ContentKind::base64);
    // The space splits the text into two runs, and Base64 is looked for only in an unbroken one.
    row("base64 with a space is not run", "aGVsbG8g d29ybGQ=", ContentKind::plainText);
    row("hex only", "deadbeefdeadbeef", ContentKind::plainText);

    row("git status", "git status", ContentKind::code);
    // A known tool name is not enough. The next word has to be a known subcommand, or the line
    // must hold an option or a path-like argument; otherwise an ordinary sentence starting with
    // such a word would become code.
    row("git unknown word", "git frobnicate", ContentKind::plainText);
    row("prompt and ls", "$ ls -la", ContentKind::code);
    row("cd home", "cd ~/src", ContentKind::code);
    row("cd word", "cd src", ContentKind::plainText);
    row("function line", "func main() {", ContentKind::code);
    row("two statements", "int a = 1;\nint b = 2;", ContentKind::code);
    row("braces", "if (x) {\n}", ContentKind::code);
    // Two lines that start with a keyword do not count alone: they have no semicolons, braces or
    // indented block to back them up.
    row("let lines without structure", "let a = 1\nlet b = 2", ContentKind::plainText);
    row("indented python", "def f(x):\n    return x", ContentKind::code);
    row("shell script", "# build\ngit pull\nmake -j4", ContentKind::code);
    // Each line would be a URL by itself, but the kind describes the whole text.
    row("urls on several lines", "https://a.com\nhttps://b.com", ContentKind::plainText);
    row("plain paragraph", "Dear Sam,\nsee you soon.", ContentKind::plainText);
    // Departs from the letter of the rules on purpose: CRLF is a line break, so a
    // Windows snippet is judged like its LF twin and not as one line.
    row("CRLF statements", "int a = 1;\r\nint b = 2;\r\n", ContentKind::code);
    row("CRLF shell script", "git pull\r\nmake -j4", ContentKind::code);
}

// Runs one row through inspect and also checks that the optional facts match the kind, so that no
// detector that was tried and lost leaves its result behind.
void tst_ContentClassifier::kinds()
{
    QFETCH(QString, text);
    QFETCH(ContentKind, kind);
    const ContentInspection inspection = ContentClassifier::inspect(text, inspectionTime, zone);
    QCOMPARE(inspection.kind, kind);
    // Only the deciding detector's fact is ever set.
    QCOMPARE(inspection.json.has_value(), kind == ContentKind::json);
    QCOMPARE(inspection.jwt.has_value(), kind == ContentKind::jwt);
    QCOMPARE(inspection.timestamp.has_value(), kind == ContentKind::timestamp);
    QCOMPARE(inspection.color.has_value(), kind == ContentKind::color);
    if (kind != ContentKind::url)
        QVERIFY(!inspection.host.has_value());
}

// Compares whole inspections, so a fact set by mistake fails a row just as a wrong one does.
void tst_ContentClassifier::facts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ContentInspection>("expected");

    // Works out the counts apart from the classifier and leaves the facts unset for the row to
    // fill in. The text "[\n 1,\n 2\n]\n" has four line feeds, so 4 + 1 - 1 gives 4 lines.
    const auto inspection = [](const QString &text, ContentKind::Case kind) {
        ContentInspection result;
        result.kind = kind;
        result.byteCount = text.toUtf8().size();
        result.lineCount = text.isEmpty() ? 0 : text.count(u'\n') + 1 - (text.endsWith(u'\n') ? 1 : 0);
        return result;
    };

    {
        // The key a occurs twice and the count is still 3. A parser that kept members in a map
        // would report 2.
        const QString text = R"({"a":1,"b":{"c":2},"a":3})";
        ContentInspection expected = inspection(text, ContentKind::json);
        expected.json = JSONInfo{true, JSONTopLevel::object(3)};
        QTest::newRow("object keeps duplicate members") << text << expected;
    }
    {
        const QString text = "[\n 1,\n 2\n]\n";
        ContentInspection expected = inspection(text, ContentKind::json);
        expected.json = JSONInfo{true, JSONTopLevel::array(2)};
        QTest::newRow("array count") << text << expected;
    }
    {
        // Text that is JSON only by its shape is marked invalid, and its member count is 0 because
        // nothing was parsed.
        const QString text = R"({"a":1 "b":2})";
        ContentInspection expected = inspection(text, ContentKind::json);
        expected.json = JSONInfo{false, JSONTopLevel::object(0)};
        QTest::newRow("json-like object") << text << expected;
    }
    {
        const QString text = R"(["a" "b"])";
        ContentInspection expected = inspection(text, ContentKind::json);
        expected.json = JSONInfo{false, JSONTopLevel::array(0)};
        QTest::newRow("json-like array needs no colon") << text << expected;
    }
    {
        // User name and port are left out, and the capitals stay. QUrl would return the host in
        // lower case, so its result cannot simply be passed on.
        const QString text = "https://user@Example.COM:8080/x";
        ContentInspection expected = inspection(text, ContentKind::url);
        expected.host = "Example.COM";
        QTest::newRow("url host as written") << text << expected;
    }
    {
        // The host stays unset here, although urlHost gives an empty string for the same text:
        // inspect has to turn the empty host into no host.
        const QString text = "file:///etc/hosts";
        ContentInspection expected = inspection(text, ContentKind::url);
        QTest::newRow("url without host") << text << expected;
    }
    {
        const QString text = "www.example.org/path";
        ContentInspection expected = inspection(text, ContentKind::url);
        expected.host = "www.example.org";
        QTest::newRow("www url host") << text << expected;
    }
    {
        const QString text = "1700000000";
        ContentInspection expected = inspection(text, ContentKind::timestamp);
        expected.timestamp = utc(1'700'000'000);
        QTest::newRow("unix seconds") << text << expected;
    }
    {
        // Thirteen digits are milliseconds, and the last three must not be lost by going through
        // whole seconds.
        const QString text = "1700000000123";
        ContentInspection expected = inspection(text, ContentKind::timestamp);
        expected.timestamp = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
        QTest::newRow("unix milliseconds keep the fraction") << text << expected;
    }
    {
        // Two hours ahead of UTC, so 10:20:30 is 08:20:30 in UTC.
        const QString text = "2024-03-05T10:20:30+02:00";
        ContentInspection expected = inspection(text, ContentKind::timestamp);
        expected.timestamp = QDateTime(QDate(2024, 3, 5), QTime(8, 20, 30), Qt::UTC);
        QTest::newRow("iso with offset") << text << expected;
    }
    {
        const QString text = "#FFF";
        ContentInspection expected = inspection(text, ContentKind::color);
        expected.color = ColorRGBA{255, 255, 255, 1.0};
        QTest::newRow("short hash colour") << text << expected;
    }
    {
        const QString text = "RGBA(1, 2, 3, 0.25)";
        ContentInspection expected = inspection(text, ContentKind::color);
        expected.color = ColorRGBA{1, 2, 3, 0.25};
        QTest::newRow("function colour in capitals") << text << expected;
    }
    {
        // Trimming leaves nothing to classify, yet the counts still cover the full text: 4 bytes
        // and 2 lines.
        const QString text = "  \n ";
        QTest::newRow("white space") << text << inspection(text, ContentKind::plainText);
    }
}

void tst_ContentClassifier::facts()
{
    QFETCH(QString, text);
    QFETCH(ContentInspection, expected);
    QCOMPARE(ContentClassifier::inspect(text, inspectionTime, zone), expected);
}

// Inspects one token a second before, at and a second after its exp value. Expiry is the one fact
// here that depends on the time passed in.
void tst_ContentClassifier::jwtExpiryFollowsInspectionTime()
{
    const QString token = makeJWT(R"({"alg":"RS256"})", R"({"exp":1700000000})");
    const ContentInspection before = ContentClassifier::inspect(token, utc(1'699'999'999), zone);
    const ContentInspection at = ContentClassifier::inspect(token, utc(1'700'000'000), zone);
    const ContentInspection after = ContentClassifier::inspect(token, utc(1'700'000'001), zone);
    // QCOMPARE wants the same type on both sides, hence the wrapped kind here and the spelled-out
    // optionals below.
    QCOMPARE(before.kind, ContentKind(ContentKind::jwt));
    QCOMPARE(before.jwt->algorithm, std::optional<QString>("RS256"));
    QCOMPARE(before.jwt->expiry, std::optional<QDateTime>(utc(1'700'000'000)));
    QCOMPARE(before.jwt->isExpired, std::optional<bool>(false));
    // The moment of expiry itself already counts as expired, so the comparison includes equality.
    QCOMPARE(at.jwt->isExpired, std::optional<bool>(true));
    QCOMPARE(after.jwt->isExpired, std::optional<bool>(true));
    QVERIFY(!(before == at));
    // Both are expired and otherwise equal, so the inspection time must not be stored in the
    // result, or these two would differ.
    QCOMPARE(at, after);

    const QString plain = "hello world";
    QCOMPARE(ContentClassifier::inspect(plain, utc(0), zone), ContentClassifier::inspect(plain, utc(1'000'000), zone));
}

// Rows name what jwtInfo must return for a token. For refused tokens the last three columns are
// fillers that jwtInfo never reads.
void tst_ContentClassifier::jwtInfo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<std::optional<QString>>("algorithm");
    QTest::addColumn<qint64>("expiryMsecs"); // -1: absent
    QTest::addColumn<bool>("expired");

    const std::optional<QString> none;
    QTest::newRow("alg and exp in the future")
        << makeJWT(R"({"alg":"HS256","typ":"JWT"})", R"({"exp":1800000000})") << true
        << std::optional<QString>("HS256") << 1'800'000'000'000LL << false;
    // Half a second is kept: 1600000000.5 becomes 1600000000500 ms. That lies before the
    // inspection time, so the token is expired.
    QTest::newRow("exp with a fraction")
        << makeJWT(R"({"alg":"HS256"})", R"({"exp":1600000000.5})") << true
        << std::optional<QString>("HS256") << 1'600'000'000'500LL << true;
    QTest::newRow("typ without alg") << makeJWT(R"({"typ":"JWT"})", R"({"sub":"x"})") << true << none
                                     << -1LL << false;
    // Having alg in the header is enough to accept the token; a value that is not a string merely
    // leaves the algorithm unset.
    QTest::newRow("alg that is not a string") << makeJWT(R"({"alg":5})", R"({})") << true << none << -1LL
                                              << false;
    QTest::newRow("exp as a string") << makeJWT(R"({"alg":"HS256"})", R"({"exp":"1800000000"})") << true
                                     << std::optional<QString>("HS256") << -1LL << false;
    // A JSON true must not be read as the number 1, which would give an expiry one second after
    // the epoch.
    QTest::newRow("exp as a boolean") << makeJWT(R"({"alg":"HS256"})", R"({"exp":true})") << true
                                      << std::optional<QString>("HS256") << -1LL << false;
    // Such a number fits no 64-bit count of milliseconds, so the expiry is dropped before any
    // conversion while the token itself stays accepted.
    QTest::newRow("exp beyond any date") << makeJWT(R"({"alg":"HS256"})", R"({"exp":1e300})") << true
                                         << std::optional<QString>("HS256") << -1LL << false;
    QTest::newRow("header without alg and typ") << makeJWT(R"({"kid":"1"})", R"({"sub":"x"})") << false
                                                << none << -1LL << false;
    QTest::newRow("payload is an array") << makeJWT(R"({"alg":"HS256"})", R"([1,2,3,4,5,6])") << false
                                         << none << -1LL << false;
    QTest::newRow("header not json") << makeJWT("not json at all", R"({"sub":"x"})") << false << none
                                     << -1LL << false;
    QTest::newRow("two pieces") << base64Url(R"({"alg":"HS256"})") + "." + base64Url(R"({"sub":"1"})")
                                << false << none << -1LL << false;
    QTest::newRow("four pieces") << makeJWT(R"({"alg":"HS256"})", R"({"sub":"1"})") + ".x" << false
                                 << none << -1LL << false;
    // Only the signature may be empty, as the unsigned token in kinds_data shows; an empty payload
    // is refused.
    QTest::newRow("empty payload piece") << base64Url(R"({"alg":"HS256"})") + "..sig" << false << none
                                         << -1LL << false;
    QTest::newRow("padding is not allowed") << makeJWT(R"({"alg":"HS256"})", R"({"a":1})") + "=" << false
                                            << none << -1LL << false;
    QTest::newRow("standard alphabet is not allowed")
        << makeJWT(R"({"alg":"HS256"})", R"({"a":1})", "ab+c") << false << none << -1LL << false;
    QTest::newRow("19 bytes") << QString("eyJhbGciOiJIUzI1.a.") << false << none << -1LL << false;

    // A valid token padded through a long signature to the byte limits.
    const QString head = makeJWT(R"({"alg":"HS256"})", R"({"a":1})", "");
    // The head already ends with the second dot, so the added letters are the signature. 16383
    // bytes pass and 16384 do not, which makes the limit exclusive, unlike the URL limit, where
    // 8192 bytes still pass.
    QTest::newRow("16383 bytes") << head + QString(16383 - head.size(), u'A') << true
                                 << std::optional<QString>("HS256") << -1LL << false;
    QTest::newRow("16384 bytes") << head + QString(16384 - head.size(), u'A') << false << none << -1LL
                                 << false;
}

void tst_ContentClassifier::jwtInfo()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(std::optional<QString>, algorithm);
    QFETCH(qint64, expiryMsecs);
    QFETCH(bool, expired);

    const std::optional<JWTInfo> info = ContentClassifier::jwtInfo(text, inspectionTime);
    QCOMPARE(info.has_value(), accepted);
    // A refused token has nothing more to compare, and going on would read an empty optional.
    if (!info)
        return;
    QCOMPARE(info->algorithm, algorithm);
    // Expiry and the expired flag come together or not at all, so both are checked against the
    // same column.
    QCOMPARE(info->expiry.has_value(), expiryMsecs >= 0);
    QCOMPARE(info->isExpired.has_value(), expiryMsecs >= 0);
    if (expiryMsecs >= 0) {
        QCOMPARE(info->expiry->toMSecsSinceEpoch(), expiryMsecs);
        QCOMPARE(*info->isExpired, expired);
    }
}

void tst_ContentClassifier::isUUID_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("lower case") << "123e4567-e89b-12d3-a456-426614174000" << true;
    QTest::newRow("mixed case") << "123E4567-e89B-12d3-A456-426614174000" << true;
    QTest::newRow("all zeros") << "00000000-0000-0000-0000-000000000000" << true;
    // The length is still 36 and the number of dashes is right, so only a check of the dash
    // positions refuses it.
    QTest::newRow("dash moved") << "123e4567e-89b-12d3-a456-426614174000" << false;
    QTest::newRow("letter g") << "123e4567-e89b-12d3-a456-42661417400g" << false;
    QTest::newRow("35 bytes") << "123e4567-e89b-12d3-a456-42661417400" << false;
    QTest::newRow("37 bytes") << "123e4567-e89b-12d3-a456-4266141740000" << false;
    // The braces replace the first and last digits, which keeps the length at 36; the digit check
    // has to catch them.
    QTest::newRow("braces") << "{23e4567-e89b-12d3-a456-42661417400}" << false;
}

void tst_ContentClassifier::isUUID()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(ContentClassifier::isUUID(text), accepted);
}

// Covers the hash form and the function form. A value out of range gives no colour; it is not
// clamped to the nearest allowed one.
void tst_ContentClassifier::parseColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<ColorRGBA>>("color");
    const std::optional<ColorRGBA> none;
    const auto rgba = [](int r, int g, int b, double a) { return std::optional<ColorRGBA>(ColorRGBA{r, g, b, a}); };

    QTest::newRow("#fff") << "#fff" << rgba(255, 255, 255, 1);
    // Each digit of the short form is doubled: A1b becomes AA, 11 and BB hex, which is 170, 17 and
    // 187.
    QTest::newRow("#A1b") << "#A1b" << rgba(170, 17, 187, 1);
    QTest::newRow("six digits") << "#0080fF" << rgba(0, 128, 255, 1);
    QTest::newRow("eight digits, alpha 00") << "#11223300" << rgba(17, 34, 51, 0);
    // The last two digits are the alpha, scaled by 255: 80 hex is 128, so about 0.502.
    QTest::newRow("eight digits, alpha 80") << "#11223380" << rgba(17, 34, 51, 128 / 255.0);
    QTest::newRow("lone hash") << "#" << none;
    QTest::newRow("one digit") << "#f" << none;
    QTest::newRow("two digits") << "#ff" << none;
    QTest::newRow("four digits") << "#ffff" << none;
    QTest::newRow("five digits") << "#fffff" << none;
    QTest::newRow("seven digits") << "#fffffff" << none;
    QTest::newRow("nine digits") << "#fffffffff" << none;
    QTest::newRow("not hex") << "#ggg" << none;

    QTest::newRow("rgb") << "rgb(1,2,3)" << rgba(1, 2, 3, 1);
    QTest::newRow("capitals") << "RGB(1, 2, 3)" << rgba(1, 2, 3, 1);
    QTest::newRow("rgba") << "rgba(1, 2, 3, 0.5)" << rgba(1, 2, 3, 0.5);
    // The name does not fix the number of pieces: rgba may go without alpha, which is then 1, and
    // rgb may have one.
    QTest::newRow("rgba with three pieces") << "rgba(1,2,3)" << rgba(1, 2, 3, 1);
    QTest::newRow("rgb with four pieces") << "rgb(1,2,3,1)" << rgba(1, 2, 3, 1);
    // Spaces and the slash separate pieces just as commas do, and alpha may leave out the zero
    // before its point.
    QTest::newRow("space and slash form") << "rgb(1 2 3 / .25)" << rgba(1, 2, 3, 0.25);
    QTest::newRow("signs and zeros") << "rgb(+5,-0,007)" << rgba(5, 0, 7, 1);
    QTest::newRow("alpha 0 and 1") << "rgba(0,0,0,0)" << rgba(0, 0, 0, 0);
    QTest::newRow("255") << "rgb(255,255,255)" << rgba(255, 255, 255, 1);
    QTest::newRow("256") << "rgb(256,0,0)" << none;
    QTest::newRow("negative") << "rgb(-1,0,0)" << none;
    QTest::newRow("fraction") << "rgb(1.5,0,0)" << none;
    QTest::newRow("percentage") << "rgb(10%,0,0)" << none;
    QTest::newRow("alpha 1.5") << "rgba(1,2,3,1.5)" << none;
    QTest::newRow("alpha percentage") << "rgba(1,2,3,50%)" << none;
    // Number parsers in the manner of strtod accept nan and hexadecimal floats, so alpha needs its
    // own check of the characters allowed.
    QTest::newRow("alpha nan") << "rgba(1,2,3,nan)" << none;
    QTest::newRow("alpha hex float") << "rgba(1,2,3,0x1p-1)" << none;
    QTest::newRow("two pieces") << "rgb(1,2)" << none;
    QTest::newRow("five pieces") << "rgba(1,2,3,0.5,1)" << none;
    QTest::newRow("no closing parenthesis") << "rgb(1,2,3" << none;
    QTest::newRow("hsl") << "hsl(1,2,3)" << none;
    // Twenty digits overflow every built-in integer type; the result must be no colour and not a
    // wrapped-around channel value.
    QTest::newRow("huge channel") << "rgb(99999999999999999999,0,0)" << none;
}

void tst_ContentClassifier::parseColor()
{
    QFETCH(QString, text);
    QFETCH(std::optional<ColorRGBA>, color);
    const std::optional<ColorRGBA> parsed = ContentClassifier::parseColor(text);
    QCOMPARE(parsed.has_value(), color.has_value());
    // The presence check above has already matched, so reading parsed is allowed here.
    if (color) {
        QCOMPARE(parsed->red, color->red);
        QCOMPARE(parsed->green, color->green);
        QCOMPARE(parsed->blue, color->blue);
        // QCOMPARE allows doubles a tiny relative difference, so 128 / 255.0 need not match to the
        // last bit. Against 0 that tolerance vanishes and only 0 passes.
        QCOMPARE(parsed->alpha, color->alpha);
    }
}

// Limits are counted in bytes: up to 64 before the at sign and up to 254 in all. The domain needs
// at least two labels, and the last one at least two letters.
void tst_ContentClassifier::isEmail_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "a@b.co" << true;
    QTest::newRow("local symbols") << "first.last+tag_1%x-y@mail.example.org" << true;
    QTest::newRow("double dot in local part") << "a..b@b.co" << true;
    QTest::newRow("single-letter tld") << "a@b.c" << false;
    QTest::newRow("digit in tld") << "a@b.c1" << false;
    QTest::newRow("local of 64 bytes") << QString(64, u'a') + "@b.co" << true;
    QTest::newRow("local of 65 bytes") << QString(65, u'a') + "@b.co" << false;
    // 2 + 248 + 4 makes 254, the longest address accepted. The label of 248 letters passes too, so
    // no separate limit on label length applies.
    QTest::newRow("254 bytes") << "a@" + QString(248, u'b') + ".com" << true;
    QTest::newRow("255 bytes") << "a@" + QString(249, u'b') + ".com" << false;
    QTest::newRow("non-ascii local") << QString::fromUtf8("é@b.co") << false;
    QTest::newRow("non-ascii domain") << QString::fromUtf8("a@bé.co") << false;
    QTest::newRow("leading dot") << ".a@b.co" << false;
    QTest::newRow("trailing dot") << "a.@b.co" << false;
    QTest::newRow("empty local") << "@b.co" << false;
    QTest::newRow("two at signs") << "a@b@c.co" << false;
    QTest::newRow("one label") << "a@localhost" << false;
    QTest::newRow("empty label") << "a@b..co" << false;
    QTest::newRow("label starts with hyphen") << "a@-b.co" << false;
    QTest::newRow("label ends with hyphen") << "a@b-.co" << false;
    QTest::newRow("underscore in domain") << "a@b_c.co" << false;
}

void tst_ContentClassifier::isEmail()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(ContentClassifier::isEmail(text), accepted);
}

// The host column tells three outcomes apart: a host, an empty string for a URL without one, and
// no value for text that is no URL.
void tst_ContentClassifier::urlHost_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("host");
    const std::optional<QString> none;
    const auto host = [](const char *h) { return std::optional<QString>(QString::fromUtf8(h)); };

    QTest::newRow("https") << "https://example.com" << host("example.com");
    QTest::newRow("port, query, fragment") << "HTTP://Example.COM:8080/x?y=1#z" << host("Example.COM");
    QTest::newRow("user info") << "ftp://user:pw@files.example.org/" << host("files.example.org");
    // A URL, but one with nothing between the second and third slash. inspect reports it as a URL
    // and leaves the host unset.
    QTest::newRow("no host") << "file:///etc/hosts" << host("");
    // The brackets belong to the URL syntax and not to the host, so they are removed.
    QTest::newRow("ipv6 literal") << "http://[::1]:80/" << host("::1");
    QTest::newRow("ipv4") << "http://127.0.0.1/" << host("127.0.0.1");
    // 65 hex is the letter e; the host is returned with its escapes decoded.
    QTest::newRow("escaped host") << "http://%65xample.com" << host("example.com");
    QTest::newRow("any scheme") << "my+app.v2://thing" << host("thing");
    QTest::newRow("www") << "www.abc" << host("www.abc");
    QTest::newRow("www capitals") << "WWW.Example.com" << host("WWW.Example.com");
    QTest::newRow("www with two letters") << "www.ab" << none;
    QTest::newRow("nothing after separator") << "http://" << none;
    QTest::newRow("empty scheme") << "://x" << none;
    QTest::newRow("scheme starts with digit") << "1http://x" << none;
    QTest::newRow("bad scheme character") << "ht_tp://x" << none;
    QTest::newRow("space") << "http://a b" << none;
    QTest::newRow("caret") << "http://a^b" << none;
    QTest::newRow("bad escape") << "http://a/%zz" << none;
    QTest::newRow("port not digits") << "http://a:b/" << none;
    QTest::newRow("bad ipv6") << "http://[1::2::3]/" << none;
    // The host is not converted to an ASCII form first; a character outside ASCII makes the text
    // no URL.
    QTest::newRow("non-ascii") << QString::fromUtf8("http://bücher.de") << none;
    QTest::newRow("no separator") << "example.com" << none;
    QTest::newRow("8192 bytes") << "https://a.com/" + QString(8192 - 14, u'a') << host("a.com");
    QTest::newRow("8193 bytes") << "https://a.com/" + QString(8193 - 14, u'a') << none;
}

void tst_ContentClassifier::urlHost()
{
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, host);
    QCOMPARE(ContentClassifier::urlHost(text), host);
}

// isPlausibleEpoch gets the text and the time already read from it. The text matters for its
// length, 10 or 13, and the time has to lie between the two bounds, which are themselves accepted.
void tst_ContentClassifier::isPlausibleEpoch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("secs");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("10 bytes, 2000-01-01") << "0946684800" << 946'684'800LL << true;
    QTest::newRow("10 bytes, before 2000") << "0946684799" << 946'684'799LL << false;
    QTest::newRow("10 bytes, 2100-01-01") << "4102444800" << 4'102'444'800LL << true;
    QTest::newRow("10 bytes, after 2100") << "4102444801" << 4'102'444'801LL << false;
    QTest::newRow("13 bytes") << "1700000000000" << 1'700'000'000LL << true;
    QTest::newRow("9 bytes") << "946684800" << 946'684'800LL << false;
    // The instant lies within the range, so the length of 12 alone causes the refusal.
    QTest::newRow("12 bytes") << "946684800000" << 946'684'800LL << false;
}

void tst_ContentClassifier::isPlausibleEpoch()
{
    QFETCH(QString, text);
    QFETCH(qint64, secs);
    QFETCH(bool, accepted);
    QCOMPARE(ContentClassifier::isPlausibleEpoch(text, utc(secs)), accepted);
}

void tst_ContentClassifier::isoDateUsesGivenZone()
{
    // Berlin is UTC+1 in March and UTC+2 in July.
    const ContentInspection winter = ContentClassifier::inspect("2024-03-05", inspectionTime, zone);
    // Midnight in Berlin on 5 March is 23:00 UTC on the day before, so even the date changes.
    QCOMPARE(winter.timestamp, std::optional<QDateTime>(QDateTime(QDate(2024, 3, 4), QTime(23, 0), Qt::UTC)));
    const ContentInspection summer = ContentClassifier::inspect("2024-07-01 12:30", inspectionTime, zone);
    QCOMPARE(summer.timestamp, std::optional<QDateTime>(QDateTime(QDate(2024, 7, 1), QTime(10, 30), Qt::UTC)));
    // The text names its own zone with Z, and that overrides the zone passed in: 12:30 stays
    // 12:30.
    const ContentInspection zoned = ContentClassifier::inspect("2024-07-01T12:30:00Z", inspectionTime, zone);
    QCOMPARE(zoned.timestamp, std::optional<QDateTime>(QDateTime(QDate(2024, 7, 1), QTime(12, 30), Qt::UTC)));
}

// jsonInfo takes the byte count apart from the text. Rows can therefore pass a short text with a
// large count and reach the path for JSON too long to parse, without building megabytes.
void tst_ContentClassifier::jsonInfo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("byteCount");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<JSONInfo>("info");
    const qint64 large = ContentClassifier::maxJSONBytes + 1;
    const auto info = [](std::optional<bool> valid, JSONTopLevel top) { return JSONInfo{valid, top}; };

    QTest::newRow("empty object") << "{}" << 2LL << true << info(true, JSONTopLevel::object(0));
    QTest::newRow("empty array") << "[]" << 2LL << true << info(true, JSONTopLevel::array(0));
    QTest::newRow("nested") << R"({"a":{"b":[1,2]},"c":null})" << 26LL << true
                            << info(true, JSONTopLevel::object(2));
    QTest::newRow("only the top level is counted") << R"([[1,2,3],{"a":[4,5]},[],"x"])" << 28LL << true
                                                   << info(true, JSONTopLevel::array(4));
    {
        // Exactly maxDepth brackets around a string still parse. One more is refused by the
        // parser, and the text then counts by its shape alone. The quoted string matters, because
        // an array without a quote would not pass the shape rule.
        const int levels = JSONNode::maxDepth;
        const QString deepest = QString(levels, u'[') + "\"a\"" + QString(levels, u']');
        QTest::newRow("deepest value parses") << deepest << qint64(deepest.size()) << true
                                              << info(true, JSONTopLevel::array(1));
        const QString tooDeep = QString(u'[') + deepest + u']';
        QTest::newRow("too deep is only JSON-shaped") << tooDeep << qint64(tooDeep.size()) << true
                                                      << info(false, JSONTopLevel::array(0));
    }
    QTest::newRow("missing comma") << R"({"a":1 "b":2})" << 13LL << true
                                   << info(false, JSONTopLevel::object(0));
    QTest::newRow("with semicolon") << R"({"a":1; "b":2})" << 14LL << false << JSONInfo{};
    QTest::newRow("with arrow") << R"({"a"=>1, "b":2})" << 15LL << false << JSONInfo{};
    // An object needs a colon as well as a quote to pass by shape, while an array needs just the
    // quote, as the array-like row below shows.
    QTest::newRow("object without colon") << R"({"a" 1})" << 7LL << false << JSONInfo{};
    QTest::newRow("array without quote") << "[1 2]" << 5LL << false << JSONInfo{};
    QTest::newRow("array-like") << R"(["a" "b"])" << 9LL << true << info(false, JSONTopLevel::array(0));
    QTest::newRow("wrong closer") << R"({"a":1 ])" << 8LL << false << JSONInfo{};
    QTest::newRow("trailing garbage") << R"({"a":1}x)" << 8LL << false << JSONInfo{};
    QTest::newRow("not an opener") << R"("a")" << 3LL << false << JSONInfo{};

    QTest::newRow("large: letter after brace") << "{ \n x" << large << false << JSONInfo{};
    // Past the parse limit only the first character after the opener is judged. Validity stays
    // unset, as nothing was parsed, and the count is 0 although elements are in sight.
    QTest::newRow("large: digit after bracket") << "[1, 2" << large << true
                                                << info(std::nullopt, JSONTopLevel::array(0));
    // The no-break space counts as white space and is skipped before the quote is judged.
    QTest::newRow("large: quote after brace") << "{\u00a0\"a" << large << true
                                              << info(std::nullopt, JSONTopLevel::object(0));
    QTest::newRow("large: closer") << "[ ]" << large << true << info(std::nullopt, JSONTopLevel::array(0));
    QTest::newRow("large: nothing after opener") << "[   " << large << false << JSONInfo{};
    // The accent joins the quote before it into one visible character, and that is not the plain
    // quote the rule asks for.
    QTest::newRow("large: quote with combining mark") << "[\"\u0301" << large << false << JSONInfo{};
}

void tst_ContentClassifier::jsonInfo()
{
    QFETCH(QString, text);
    QFETCH(qint64, byteCount);
    QFETCH(bool, accepted);
    QFETCH(JSONInfo, info);
    const std::optional<JSONInfo> found = ContentClassifier::jsonInfo(text, byteCount);
    QCOMPARE(found.has_value(), accepted);
    // Refused rows carry an empty JSONInfo as filler, so the facts are compared only when
    // something was found.
    if (found)
        QVERIFY(*found == info);
}

// A path needs a known prefix and something after it, and may have at most 1024 bytes. Spaces are
// allowed under a condition, since a slash followed by words can be ordinary text.
void tst_ContentClassifier::isFilePath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("absolute") << "/usr/bin" << true;
    QTest::newRow("home and one letter") << "~/a" << true;
    QTest::newRow("relative") << "./run.sh" << true;
    QTest::newRow("parent") << "../lib" << true;
    QTest::newRow("lone slash") << "/" << false;
    QTest::newRow("home alone") << "~/" << false;
    QTest::newRow("space after prefix") << "/ a/b" << false;
    // The second slash makes the spaces credible as part of a path; with one slash the next row is
    // refused.
    QTest::newRow("space with two slashes") << "/a b/c" << true;
    QTest::newRow("space with one slash") << "/a b" << false;
    QTest::newRow("tab") << "/a\tb" << false;
    QTest::newRow("url") << "file:///a/b" << false;
    QTest::newRow("no prefix") << "usr/bin" << false;
    QTest::newRow("drive of three bytes") << "C:\\" << false;
    QTest::newRow("drive of four bytes") << "C:\\x" << true;
    // The tab is refused after a slash prefix but accepted here, so the two forms do not share
    // their character checks.
    QTest::newRow("drive with tab") << "d:\\a\tb" << true;
    QTest::newRow("drive needs a letter") << "1:\\x" << false;
    QTest::newRow("1024 bytes") << "/" + QString(1023, u'a') << true;
    QTest::newRow("1025 bytes") << "/" + QString(1024, u'a') << false;
}

void tst_ContentClassifier::isFilePath()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(ContentClassifier::isFilePath(text), accepted);
}

// Content that decodes to readable text passes from 12 bytes on. Binary content needs more
// evidence in the encoded text, such as length, a digit and letters of both cases, since many
// ordinary words use the same alphabet.
void tst_ContentClassifier::isBase64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("readable text") << "aGVsbG8gd29ybGQ=" << true;
    QTest::newRow("12 bytes, readable") << "aGVsbG8gd29y" << true;
    QTest::newRow("11 bytes") << "aGVsbG8gd29" << false;
    QTest::newRow("12 bytes, binary") << "AAECAwQFBgcI" << false;
    QTest::newRow("24 bytes, binary with digit and both cases") << "AAECAwQFBgcICQoLDA0ODxAR" << true;
    QTest::newRow("binary without letters") << "-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_" << false;
    // Hexadecimal digits all lie in the Base64 alphabet, so a hash or a plain number would pass
    // without this exclusion.
    QTest::newRow("hex only") << "deadbeefcafebabe0123" << false;
    QTest::newRow("digits only") << "123456789012" << false;
    // Plus and slash belong to the standard alphabet, minus and underscore to the URL-safe one; a
    // text may use one of the two, not both.
    QTest::newRow("mixed + and -") << "ab+cdefghij-" << false;
    QTest::newRow("mixed / and _") << "ab/cdefghij_" << false;
    QTest::newRow("decodes to fewer than 4 bytes") << "YWI=========" << false;
    QTest::newRow("url-safe readable") << base64Url("subject?>>name") << true;
    // Builds 16384 null characters and replaces each with four letters, giving exactly 65536
    // bytes, the longest text accepted. The next row has one group of four more.
    QTest::newRow("65536 bytes") << QString(65536 / 4, QChar()).replace(QChar(), "YWJj") << true;
    QTest::newRow("65540 bytes") << QString(65540 / 4, QChar()).replace(QChar(), "YWJj") << false;
}

void tst_ContentClassifier::isBase64()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(ContentClassifier::isBase64(text), accepted);
}

// A line counts when it starts with a known command and its arguments look like arguments. Outer
// white space, a prompt and repeated spaces are ignored, but the case of the command matters.
void tst_ContentClassifier::isShellCommandLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("git status") << "git status" << true;
    QTest::newRow("git unknown word") << "git frobnicate" << false;
    // The subcommand is as unknown as in the row above; the option alone tips the balance.
    QTest::newRow("git with option") << "git frobnicate --x" << true;
    QTest::newRow("tool with path character") << "docker foo/bar" << true;
    QTest::newRow("tool with colon") << "ssh host:22" << true;
    QTest::newRow("tool alone") << "git" << false;
    QTest::newRow("cd home") << "cd ~/x" << true;
    // As a bare word may be plain English, cd needs a path-like argument.
    QTest::newRow("cd word") << "cd x" << false;
    QTest::newRow("prompt and ls") << "$ ls -la" << true;
    QTest::newRow("indented with tabs") << "\t  rm -rf build  " << true;
    QTest::newRow("echo quoted") << "echo \"hi\"" << true;
    QTest::newRow("extra spaces") << "git    status" << true;
    QTest::newRow("unknown command") << "python -m http.server" << false;
    QTest::newRow("case matters") << "Git status" << false;
}

void tst_ContentClassifier::isShellCommandLine()
{
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    QCOMPARE(ContentClassifier::isShellCommandLine(line), accepted);
}

// Several separate signs make code: a keyword line with a marker, two lines with statement endings
// or braces, an indented block, or lines that are shell commands. Rows that differ in one detail
// show which sign decides.
void tst_ContentClassifier::isCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("keyword line with brace") << "function f() {" << true;
    QTest::newRow("keyword line with arrow") << "const f = x => x" << true;
    QTest::newRow("keyword line without marker") << "return value" << false;
    QTest::newRow("include") << "#include <stdio.h>;" << true;
    QTest::newRow("two semicolon lines") << "a = 1;\nb = 2;" << true;
    QTest::newRow("brace lines") << "x {\n}" << true;
    // Only one line ends the way code does, and the rule needs two; in the row above the closing
    // brace is the second.
    QTest::newRow("one ending and a brace") << "x {\ny" << false;
    QTest::newRow("let lines") << "let a = 1\nlet b = 2" << false;
    QTest::newRow("indented keyword block") << "if x:\n  y()" << true;
    // Unlike the row above, it has neither the colon nor the call, so the indentation has nothing
    // to support it.
    QTest::newRow("indented without call") << "if x\n  y" << false;
    QTest::newRow("shell script with comment") << "# setup\nnpm install\ncd ./app" << true;
    // Comment lines are passed over in a shell script, but at least one real command has to
    // remain, or a list of headings would count as a script.
    QTest::newRow("comments only") << "# a\n# b" << false;
    QTest::newRow("blank lines dropped") << "\n\ngit status\n\n" << true;
    QTest::newRow("CRLF lines like LF lines") << "a = 1;\r\nb = 2;\r\n" << true;
    QTest::newRow("CRLF indented block") << "def f():\r\n  return 1" << true;
    QTest::newRow("no lines") << "\n\n" << false;
}

void tst_ContentClassifier::isCode()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(ContentClassifier::isCode(text), accepted);
}

// Checks both sides of maxAnalyzedBytes. The kind of longer text is mostly judged on its head,
// while the byte count still covers all of it.
void tst_ContentClassifier::cutAtTheAnalysisLimit()
{
    const QString exact(ContentClassifier::maxAnalyzedBytes, u'a');
    const ContentInspection notCut = ContentClassifier::inspect(exact, inspectionTime, zone);
    QCOMPARE(notCut.byteCount, ContentClassifier::maxAnalyzedBytes);
    QVERIFY(!notCut.wasTruncated);

    const ContentInspection cut = ContentClassifier::inspect(exact + u'a', inspectionTime, zone);
    // The count is that of the full text, one more than the limit, and not the size of the head.
    QCOMPARE(cut.byteCount, ContentClassifier::maxAnalyzedBytes + 1);
    QVERIFY(cut.wasTruncated);
    QCOMPARE(cut.kind, ContentKind(ContentKind::plainText));

    // Base64 is never tried on a cut token.
    const QString base64 = QString(65536 / 4, QChar()).replace(QChar(), "YWJj");
    QCOMPARE(ContentClassifier::inspect(base64, inspectionTime, zone).kind, ContentKind(ContentKind::base64));
    // Four more letters take the text over the limit. Its head would still look like Base64, so
    // the refusal has to come from the cut and not from the characters.
    const ContentInspection longBase64 = ContentClassifier::inspect(base64 + "YWJj", inspectionTime, zone);
    QVERIFY(longBase64.wasTruncated);
    QCOMPARE(longBase64.kind, ContentKind(ContentKind::plainText));

    // A character cut in the middle leaves no trace beyond the head.
    const QString split = QString(ContentClassifier::maxAnalyzedBytes - 1, u'a') + QString::fromUtf8("€");
    const ContentInspection splitInspection = ContentClassifier::inspect(split, inspectionTime, zone);
    QCOMPARE(splitInspection.byteCount, ContentClassifier::maxAnalyzedBytes + 2);
    QVERIFY(splitInspection.wasTruncated);

    // A cut token still gets the e-mail, URL and path tests on its head.
    const QString longUrl = "https://example.com/" + QString(70000, u'a');
    // The head is far longer than the 8192 bytes allowed for a URL, so the test is made and fails.
    QCOMPARE(ContentClassifier::inspect(longUrl, inspectionTime, zone).kind, ContentKind(ContentKind::plainText));
    const QString cutCode = "git status\n" + QString(70000, u'x');
    const ContentInspection cutCodeInspection = ContentClassifier::inspect(cutCode, inspectionTime, zone);
    QVERIFY(cutCodeInspection.wasTruncated);
    QCOMPARE(cutCodeInspection.lineCount, 2LL);
}

// JSON is the exception to judging by the head: up to maxJSONBytes the parser gets the full text.
// The head of this object would end in the middle of its members and could give neither validity
// nor the count.
void tst_ContentClassifier::longJSONIsParsedWhole()
{
    int members = 0;
    const QString object = jsonObjectOfSize(200'000, &members);
    const ContentInspection inspection = ContentClassifier::inspect(object, inspectionTime, zone);
    // The flag is set although the JSON facts come from the whole text, so it does not mean that
    // they are incomplete.
    QVERIFY(inspection.wasTruncated);
    QCOMPARE(inspection.kind, ContentKind(ContentKind::json));
    QVERIFY(*inspection.json == (JSONInfo{true, JSONTopLevel::object(members)}));

    // Up to the parse limit the whole text is still parsed.
    const QString padded = object + QString(ContentClassifier::maxJSONBytes - object.size(), u' ');
    const ContentInspection atLimit = ContentClassifier::inspect(padded, inspectionTime, zone);
    QCOMPARE(atLimit.byteCount, ContentClassifier::maxJSONBytes);
    QVERIFY(*atLimit.json == (JSONInfo{true, JSONTopLevel::object(members)}));
}

void tst_ContentClassifier::jsonPastParseLimitIsJudgedByOpening()
{
    int members = 0;
    const QString object = jsonObjectOfSize(200'000, &members);
    // One space more than in the test above. The same valid object now gets no verdict on validity
    // and a count of 0.
    const QString padded = object + QString(ContentClassifier::maxJSONBytes + 1 - object.size(), u' ');
    const ContentInspection inspection = ContentClassifier::inspect(padded, inspectionTime, zone);
    QCOMPARE(inspection.byteCount, ContentClassifier::maxJSONBytes + 1);
    QCOMPARE(inspection.kind, ContentKind(ContentKind::json));
    QVERIFY(*inspection.json == (JSONInfo{std::nullopt, JSONTopLevel::object(0)}));

    // Over the limit by three bytes. A letter follows the brace where a quote or the closer should
    // be, so the opening alone rules JSON out.
    const QString notJSON = "{ x" + QString(ContentClassifier::maxJSONBytes, u'y');
    QCOMPARE(ContentClassifier::inspect(notJSON, inspectionTime, zone).kind, ContentKind(ContentKind::plainText));
}

// Broken, huge and deeply nested texts must all come back with a kind, without a crash or an
// endless run.
void tst_ContentClassifier::badInputAlwaysGivesAnInspection_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ContentKind>("kind");
    QTest::addColumn<bool>("truncated");

    // The lone half is replaced by U+FFFD before parsing, so the string value is well formed and
    // the text is valid JSON.
    QString surrogates = "{\"a\":\"";
    surrogates += QChar(0xD800);
    surrogates += "\"}";
    QTest::newRow("lone high surrogate in json") << surrogates << ContentKind(ContentKind::json) << false;
    QString lowFirst = "git status ";
    lowFirst += QChar(0xDC00);
    QTest::newRow("lone low surrogate") << lowFirst << ContentKind(ContentKind::code) << false;
    QTest::newRow("NUL inside") << QString("abc") + QChar(0) + "def" << ContentKind(ContentKind::plainText)
                                << false;
    QTest::newRow("only NULs") << QString(100, QChar(0)) << ContentKind(ContentKind::plainText) << false;
    QTest::newRow("replacement characters") << QString(5, QChar(QChar::ReplacementCharacter))
                                            << ContentKind(ContentKind::plainText) << false;
    QTest::newRow("10 MB of one letter") << QString(10'000'000, u'a') << ContentKind(ContentKind::plainText)
                                         << true;
    QTest::newRow("10 MB of lines") << QString(5'000'000, QChar()).replace(QChar(), "a\n")
                                    << ContentKind(ContentKind::plainText) << true;
    // This is past the parse limit, so only the opening is judged, and a bracket after a bracket
    // is an allowed start.
    QTest::newRow("10 MB of braces") << QString(10'000'000, u'[') << ContentKind(ContentKind::json) << true;
    // Short enough to go to the parser, which refuses the depth. The shape rule then refuses it as
    // well, because an array needs a quote somewhere, so no kind but plain text remains.
    QTest::newRow("deep nesting") << QString(100'000, u'[') + QString(100'000, u']')
                                  << ContentKind(ContentKind::plainText) << true;
    QTest::newRow("10 MB of white space") << QString(10'000'000, u' ') << ContentKind(ContentKind::plainText)
                                          << true;
    // The first pair starts two bytes before the limit, so the cut falls between the second and
    // third of its four bytes.
    QString halfPair(ContentClassifier::maxAnalyzedBytes - 2, u'a');
    halfPair += QString::fromUtf8("😀😀");
    QTest::newRow("surrogate pair cut by the byte limit") << halfPair << ContentKind(ContentKind::plainText)
                                                          << true;
}

void tst_ContentClassifier::badInputAlwaysGivesAnInspection()
{
    QFETCH(QString, text);
    QFETCH(ContentKind, kind);
    QFETCH(bool, truncated);
    const ContentInspection inspection = ContentClassifier::inspect(text, inspectionTime, zone);
    QCOMPARE(inspection.kind, kind);
    QCOMPARE(inspection.wasTruncated, truncated);
}

// Strings together random pieces and checks rules that hold for any text: the byte count, the
// match between kind and facts, and equal treatment of CRLF and LF.
void tst_ContentClassifier::randomTextsKeepTheInvariants()
{
    // Pieces that steer texts into every detector and its edges.
    const QList<QString> pieces{
        "{", "}", "[", "]", "\"", ":", ",", ";", "=>", "/", "~/", "./", "\\", "C:", "://", "www.",
        "http", "@", ".", "-", "_", "+", "=", "#", "$ ", "rgb(", "rgba(", ")", "git", "cd", "let ",
        "func ", "  ", "\t", "\n", "\r\n", "\r", " ", "0", "17", "2024-03-05", "T10:20Z", "ff",
        "eyJhbGciOiJIUzI1NiJ9", "aGVsbG8", "x", "Q", QString(QChar(0)), QString(QChar(0xD800)),
        QString(QChar(0xDC00)), QString::fromUtf8("é"), QString::fromUtf8("😀"), QString::fromUtf8("\u0301"),
        QString::fromUtf8("\u00a0"), QString::fromUtf8("\u2028")};
    // The fixed seed gives the same 3000 texts on each run, so a failure can be repeated.
    QRandomGenerator random(20240305);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // Gives 0 to 39 pieces, so empty text is among the cases.
        const int count = random.bounded(40);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(int(pieces.size()))];
        const ContentInspection inspection = ContentClassifier::inspect(text, inspectionTime, zone);

        // Repairs lone surrogates here without calling ClassifierText, so that the expected byte
        // count does not come from the code being tested.
        QString clean = text;
        for (qsizetype i = 0; i < clean.size(); ++i) {
            // For a high half followed by a low half, the index skips the low one; otherwise the
            // next round would take it for a lone half. Two separate pieces can also meet and form
            // such a pair.
            const bool paired = (clean[i].isHighSurrogate() && i + 1 < clean.size() && clean[i + 1].isLowSurrogate());
            if (paired)
                ++i;
            else if (clean[i].isSurrogate())
                clean[i] = QChar(QChar::ReplacementCharacter);
        }
        QCOMPARE(inspection.byteCount, qint64(clean.toUtf8().size()));
        QCOMPARE(inspection.json.has_value(), inspection.kind == ContentKind::json);
        QCOMPARE(inspection.jwt.has_value(), inspection.kind == ContentKind::jwt);
        QCOMPARE(inspection.timestamp.has_value(), inspection.kind == ContentKind::timestamp);
        QCOMPARE(inspection.color.has_value(), inspection.kind == ContentKind::color);
        if (inspection.host) {
            QCOMPARE(inspection.kind, ContentKind(ContentKind::url));
            // An empty host is reported as no host, so one that is present has text in it.
            QVERIFY(!inspection.host->isEmpty());
        }
        // CRLF text is judged like its LF twin (a lone CR has no such twin).
        if (text.count(u'\r') == text.count(QLatin1StringView("\r\n"))) {
            QString unix = text;
            unix.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
            // Only the kinds are compared, because the byte counts differ by one for each CRLF.
            QCOMPARE(ContentClassifier::inspect(unix, inspectionTime, zone).kind, inspection.kind);
        }
    }
}

// Runs the same inspections from eight threads at once and counts results that differ from those
// of a single thread. Shared state inside the classifier that changed between calls could show up
// here.
void tst_ContentClassifier::concurrentInspectionsAgree()
{
    int members = 0;
    // Places 3 and 15 are read by number at the end, so new texts belong after them.
    const QList<QString> texts{
        "",
        "hello world",
        "123e4567-e89b-12d3-a456-426614174000",
        makeJWT(R"({"alg":"HS256"})", R"({"exp":1700000000})"),
        "#abcdef",
        "rgb(1, 2, 3)",
        "user@example.com",
        "https://example.com/x",
        "1700000000",
        "2024-03-05 10:00",
        R"({"a":[1,2,3]})",
        "~/Documents/file.txt",
        "aGVsbG8gd29ybGQ=",
        "git status",
        "int a = 1;\nint b = 2;",
        jsonObjectOfSize(150'000, &members),
        QString(100'000, u'z'),
    };
    QList<ContentInspection> expected;
    for (const QString &text : texts)
        expected.append(ContentClassifier::inspect(text, inspectionTime, zone));

    // Counted in an atomic because the threads cannot use QCOMPARE usefully: on failure it
    // returns, and that would leave only the lambda.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value, since the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined before the function
        // ends.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (qsizetype i = 0; i < texts.size(); ++i) {
                    // Each thread starts at another place: thread 3 begins with text 3 and, after
                    // text 16, wraps round to 0. Different detectors thus tend to run at the same
                    // time.
                    const qsizetype at = (i + t) % texts.size();
                    if (!(ContentClassifier::inspect(texts[at], inspectionTime, zone) == expected[at]))
                        ++mismatches;
                }
            }
        });
    }
    // All threads must finish before the count is read, and destroying a thread that was not
    // joined would end the program.
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(mismatches.load(), 0);
    // Agreement would also hold if each result were equally wrong, so two of the expected kinds
    // are checked by value.
    QCOMPARE(expected[3].kind, ContentKind(ContentKind::jwt));
    QCOMPARE(expected[15].kind, ContentKind(ContentKind::json));
}

// The classifier is tested on text, dates and JSON alone, so a core application object is enough.
QTEST_GUILESS_MAIN(tst_ContentClassifier)
#include "tst_ContentClassifier.moc"
