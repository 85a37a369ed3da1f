/*
 * Checks the helpers that turn a clip's kind, byte count, age and time into the short labels of
 * the panel, comparing exact strings. The label, size and age checks are table driven: Qt Test
 * runs each _data() slot first, then calls the slot of the same name once per row, and QFETCH
 * reads that row's columns by name. The clock check stands alone. No state passes from one test to
 * the next.
 */
#include "preview/PanelDisplayHelpers.h"

#include "design/Theme.h"

#include <QTest>

class tst_PanelDisplayHelpers : public QObject
{
    Q_OBJECT

private:
    // Passing std::nullopt as contentKind builds a clip without a content kind, which the helpers
    // must handle too.
    static ClipItem item(ClipDisplayKind kind, std::optional<ContentKind> contentKind, bool masked = false)
    {
        ClipItem i;
        i.id = 1;
        i.kind = kind;
        i.contentKind = contentKind;
        i.isMasked = masked;
        return i;
    }

private slots:
    void badgeAndColour_data()
    {
        QTest::addColumn<ClipItem>("item");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<ThemeColor>("color");
        QTest::addColumn<bool>("lineNumbers");
        using K = ContentKind;
        using D = ClipDisplayKind;
        // Masking replaces the badge and colour but not the line number answer: masked JSON still
        // gives true, as unmasked JSON does.
        QTest::newRow("masked json") << item(D::text, K::json, true) << "SECRET" << Theme::amber << true;
        QTest::newRow("masked image") << item(D::image, std::nullopt, true) << "SECRET" << Theme::amber << false;
        QTest::newRow("file") << item(D::file, std::nullopt) << "FILE" << Theme::inkSecondary << false;
        // The display kind wins over the content kind here: the same filePath gives PATH on a text
        // clip but FILE on a file clip.
        QTest::newRow("file with path kind") << item(D::file, K::filePath) << "FILE" << Theme::inkSecondary << false;
        QTest::newRow("image") << item(D::image, std::nullopt) << "IMAGE" << Theme::typeImage << false;
        QTest::newRow("timestamp") << item(D::text, K::timestamp) << "TIME" << Theme::inkSecondary << false;
        QTest::newRow("color") << item(D::text, K::color) << "COLOR" << Theme::typeColor << false;
        QTest::newRow("path") << item(D::text, K::filePath) << "PATH" << Theme::inkSecondary << false;
        QTest::newRow("plain") << item(D::text, K::plainText) << "TEXT" << Theme::inkSecondary << false;
        QTest::newRow("no kind") << item(D::text, std::nullopt) << "TEXT" << Theme::inkSecondary << false;
        QTest::newRow("email") << item(D::text, K::email) << "EMAIL" << Theme::typeLink << false;
        QTest::newRow("json") << item(D::text, K::json) << "JSON" << Theme::typeJSON << true;
        QTest::newRow("jwt") << item(D::text, K::jwt) << "JWT" << Theme::typeJWT << false;
        QTest::newRow("url") << item(D::url, K::url) << "URL" << Theme::typeLink << false;
        QTest::newRow("base64") << item(D::text, K::base64) << "B64" << Theme::typeBase64 << false;
        QTest::newRow("uuid") << item(D::text, K::uuid) << "UUID" << Theme::inkSecondary << false;
        QTest::newRow("code") << item(D::code, K::code) << "</>" << Theme::typeCode << true;
    }
    void badgeAndColour()
    {
        QFETCH(ClipItem, item);
        QFETCH(QString, badge);
        QFETCH(ThemeColor, color);
        QFETCH(bool, lineNumbers);
        QCOMPARE(typeBadgeText(item), badge);
        QVERIFY(typeColor(item) == color);
        QCOMPARE(showsLineNumbers(item), lineNumbers);
    }

    void byteCount_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // A negative count stays in bytes with its sign.
        QTest::newRow("negative") << qint64(-5) << "-5 B";
        QTest::newRow("512") << qint64(512) << "512 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1.0 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays
        // in KB, and 1023.999 rounds to 1024.0.
        QTest::newRow("1048575") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
        QTest::newRow("50 MB") << qint64(52428800) << "50.0 MB";
    }
    void byteCount()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatByteCount(bytes), text);
    }

    void age_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // One minute is the least age shown, so zero and negative ages, as from a clock set back,
        // read 1m too.
        QTest::newRow("30 s") << 30.0 << "1m";
        QTest::newRow("0 s") << 0.0 << "1m";
        QTest::newRow("-30 s") << -30.0 << "1m";
        QTest::newRow("-3 h") << -10800.0 << "1m";
        QTest::newRow("3599 s") << 3599.0 << "59m";
        QTest::newRow("3600 s") << 3600.0 << "1h";
        QTest::newRow("90 min") << 5400.0 << "1h";
        // Ages are cut, not rounded, and days start at 48 hours: 172799 s is just under 48 h and
        // gives 47h, one second more gives 2d.
        QTest::newRow("172799 s") << 172799.0 << "47h";
        QTest::newRow("172800 s") << 172800.0 << "2d";
        // 1e300 does not fit a 64-bit integer, so the age has to be capped before conversion; the
        // expected day count is about 6e16 seconds.
        QTest::newRow("huge") << 1e300 << "694444444444d";
    }
    void age()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatAge(seconds), text);
    }

    void clockTimeInZone()
    {
        const QDateTime date(QDate(2026, 3, 4), QTime(7, 5, 9), QTimeZone::utc());
        QCOMPARE(clockTimeText(date, QTimeZone::utc()), QStringLiteral("07:05:09"));
        // Both zones are passed in, so the machine's own zone plays no part: 07:05:09 UTC plus 14
        // hours is 21:05:09.
        QCOMPARE(clockTimeText(date, QTimeZone(3600 * 14)), QStringLiteral("21:05:09"));
    }
};

QTEST_MAIN(tst_PanelDisplayHelpers)
#include "tst_PanelDisplayHelpers.moc"
