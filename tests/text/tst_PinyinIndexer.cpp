/*
 * Checks the two search strings that PinyinIndexer::index derives from a text. index_data supplies
 * the rows, and index compares both results exactly, spaces included. The rows fix the layout of
 * the pinyin string: all pieces run together, then the same pieces separated by spaces. Text
 * without Chinese characters gives two empty strings, and so does text whose first one lies beyond
 * character 2000.
 */
#include "text/PinyinIndexer.h"

#include <QTest>

class tst_PinyinIndexer : public QObject
{
    Q_OBJECT

private slots:
    void index_data();
    void index();
};

void tst_PinyinIndexer::index_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pinyin");
    QTest::addColumn<QString>("initials");

    QTest::newRow("phrase") << QStringLiteral("你好世界") << "nihaoshijie ni hao shi jie" << "nhsj";
    // With a single piece the joined form and the spaced list would be identical, so it appears
    // once.
    QTest::newRow("one character: no word list") << QStringLiteral("中") << "zhong" << "z";
    QTest::newRow("mixed, Latin lower-cased") << QStringLiteral("Hello 世界") << "helloshijie hello shi jie" << "hsj";
    // A run of Latin letters is one piece with one initial: abc, zhong, wen, def give "azwd".
    QTest::newRow("Latin glued to Han") << QStringLiteral("abc中文def") << "abczhongwendef abc zhong wen def"
                                        << "azwd";
    QTest::newRow("umlaut vowel loses its dots") << QStringLiteral("绿") << "lu" << "l";
    QTest::newRow("Latin letters kept, not ASCII-folded") << QStringLiteral("Straße 中")
                                                         << "straßezhong straße zhong" << "sz";
    // U+20000 takes two UTF-16 code units, so a lookup unit by unit would miss it.
    QTest::newRow("surrogate-pair ideograph") << QStringLiteral("\U00020000") << "he" << "h";
    QTest::newRow("compatibility ideograph") << QStringLiteral("\uF900") << "qi" << "q";
    QTest::newRow("Latin only") << QStringLiteral("Hello world") << "" << "";
    QTest::newRow("kana only") << QStringLiteral("こんにちは") << "" << "";
    QTest::newRow("Hangul only") << QStringLiteral("안녕하세요") << "" << "";
    QTest::newRow("empty") << QString() << "" << "";

    // The cap counts user-perceived characters: 1999 letters carrying four accents
    // each (five code units) still leave room for the ideograph.
    QString accented;
    for (int i = 0; i < 1999; ++i)
        accented += QStringLiteral("e\u0301\u0302\u0303\u0304");
    const QString es(1999, QLatin1Char('e'));
    QTest::newRow("ideograph at character 2000") << accented + QStringLiteral("中")
                                                 << es + "zhong " + es + " zhong" << "ez";
    QTest::newRow("ideograph after character 2000") << QString(2000, QLatin1Char('a')) + QStringLiteral("中")
                                                    << "" << "";
    // The extra accented e is character 2000, which pushes the ideograph to 2001.
    QTest::newRow("ideograph after 2000 accented characters") << accented + QStringLiteral("e\u0301中")
                                                              << "" << "";
}

void tst_PinyinIndexer::index()
{
    QFETCH(QString, text);
    QFETCH(QString, pinyin);
    QFETCH(QString, initials);
    const PinyinIndexer::Result result = PinyinIndexer::index(text);
    QCOMPARE(result.pinyin, pinyin);
    QCOMPARE(result.initials, initials);
}

QTEST_GUILESS_MAIN(tst_PinyinIndexer)
#include "tst_PinyinIndexer.moc"
