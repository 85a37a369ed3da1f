#include "records/ClipCategoryCounts.h"
#include "records/ClipRail.h"

#include <QTest>
#include <QTimeZone>

using OptionalText = std::optional<QString>;
using OptionalRail = std::optional<ClipRail>;
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(OptionalRail)

char *toString(const OptionalRail &rail)
{
    return qstrdup(rail ? qPrintable(rail->rawValue()) : "none");
}

class tst_ClipRail : public QObject
{
    Q_OBJECT

private slots:
    void rawValues();
    void railFor_data();
    void railFor();
    void countsFieldPerRail();
};

void tst_ClipRail::rawValues()
{
    QStringList raws;
    for (ClipRail rail : ClipRail::allCases()) {
        raws.append(rail.rawValue());
        QCOMPARE(ClipRail::fromRawValue(rail.rawValue()), OptionalRail(rail));
    }
    QCOMPARE(raws, (QStringList{"text", "code", "link", "image", "file"}));
    QCOMPARE(ClipRail::fromRawValue(u"Text"), std::nullopt);
    QCOMPARE(ClipRail::fromRawValue(u""), std::nullopt);
}

void tst_ClipRail::railFor_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<OptionalText>("text");
    QTest::addColumn<bool>("guarded");
    QTest::addColumn<OptionalRail>("rail");

    const OptionalText none;
    QTest::newRow("guarded image") << "image" << none << true << OptionalRail();
    QTest::newRow("guarded text") << "text" << OptionalText("hello") << true << OptionalRail();
    QTest::newRow("image with any text") << "image" << OptionalText("https://example.com") << false
                                         << OptionalRail(ClipRail::image);
    QTest::newRow("file") << "file" << OptionalText("notes") << false << OptionalRail(ClipRail::file);
    QTest::newRow("files") << "files" << none << false << OptionalRail(ClipRail::file);
    QTest::newRow("kind is exact") << "Image" << none << false << OptionalRail(ClipRail::text);
    QTest::newRow("rtf without text") << "rtf" << none << false << OptionalRail(ClipRail::text);
    QTest::newRow("plain text") << "text" << OptionalText("see you at lunch") << false << OptionalRail(ClipRail::text);
    QTest::newRow("json") << "text" << OptionalText("{\"a\": [1, 2]}") << false << OptionalRail(ClipRail::code);
    QTest::newRow("uuid") << "text" << OptionalText("123e4567-e89b-12d3-a456-426614174000") << false
                          << OptionalRail(ClipRail::code);
    QTest::newRow("url in html") << "html" << OptionalText("https://example.com/a?b=c") << false
                                 << OptionalRail(ClipRail::link);
    QTest::newRow("email") << "text" << OptionalText("ana@example.com") << false << OptionalRail(ClipRail::link);
    QTest::newRow("colour") << "text" << OptionalText("#1e90ff") << false << OptionalRail(ClipRail::text);
    QTest::newRow("file path in text") << "text" << OptionalText("/usr/local/bin/tool") << false
                                       << OptionalRail(ClipRail::file);
}

void tst_ClipRail::railFor()
{
    QFETCH(QString, kind);
    QFETCH(OptionalText, text);
    QFETCH(bool, guarded);
    QFETCH(OptionalRail, rail);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    QCOMPARE(ClipRail::railFor(kind, text, guarded, now, QTimeZone::utc()), rail);
}

void tst_ClipRail::countsFieldPerRail()
{
    ClipCategoryCounts counts;
    qint64 value = 1;
    for (ClipRail rail : ClipRail::allCases())
        counts.forRail(rail) = value++;
    ClipCategoryCounts expected;
    expected.text = 1;
    expected.code = 2;
    expected.link = 3;
    expected.image = 4;
    expected.file = 5;
    QVERIFY(counts == expected);
    QCOMPARE(std::as_const(counts).forRail(ClipRail::link), 3);
}

QTEST_GUILESS_MAIN(tst_ClipRail)
#include "tst_ClipRail.moc"
