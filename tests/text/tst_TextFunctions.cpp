/*
 * Checks three string helpers whose results depend on the unit they count in: dropLeadingBytes
 * counts UTF-8 bytes, dropLeadingCharacters counts user-perceived characters, and splitSubstring
 * counts cuts. None of these units is the UTF-16 code unit that QString indexes by, so many rows
 * use text where they differ. Each test function takes its rows from the one of the same name
 * ending in _data.
 */
#include "text/TextFunctions.h"

#include <QTest>

#include <limits>

class tst_TextFunctions : public QObject
{
    Q_OBJECT

private slots:
    void droppingBytes_data();
    void droppingBytes();
    void droppingCharacters_data();
    void droppingCharacters();
    void splitting_data();
    void splitting();
};

void tst_TextFunctions::droppingBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("rest");
    QTest::newRow("ASCII") << QStringLiteral("data:abc") << qsizetype(5) << QStringLiteral("abc");
    // é is two bytes in UTF-8, so a count of 3 removes é and a.
    QTest::newRow("two-byte character counted as two") << QStringLiteral("éabc") << qsizetype(3) << QStringLiteral("bc");
    // The emoji is four bytes in UTF-8 but two code units in the QString; dropping four code units
    // would also lose the x.
    QTest::newRow("four-byte character") << QStringLiteral("😀x") << qsizetype(4) << QStringLiteral("x");
    QTest::newRow("zero") << QStringLiteral("abc") << qsizetype(0) << QStringLiteral("abc");
    QTest::newRow("shorter text") << QStringLiteral("ab") << qsizetype(10) << QString();
    QTest::newRow("exact length") << QStringLiteral("ab") << qsizetype(2) << QString();
}

void tst_TextFunctions::droppingBytes()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, count);
    QFETCH(QString, rest);
    QCOMPARE(dropLeadingBytes(count, text), rest);
}

void tst_TextFunctions::droppingCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("rest");
    QTest::newRow("combining mark is one character") << QStringLiteral("e\u0301xy") << qsizetype(1) << QStringLiteral("xy");
    // The flag is a pair of regional indicators, four code units in all, yet counts once; the
    // second character dropped is the a.
    QTest::newRow("flag is one character") << QStringLiteral("🇩🇪ab") << qsizetype(2) << QStringLiteral("b");
    QTest::newRow("CR LF is one character") << QStringLiteral("\r\nx") << qsizetype(1) << QStringLiteral("x");
    QTest::newRow("as many as the text has") << QStringLiteral("ab") << qsizetype(2) << QString();
    QTest::newRow("more than the text has") << QStringLiteral("ab") << qsizetype(5) << QString();
    QTest::newRow("zero") << QStringLiteral("ab") << qsizetype(0) << QStringLiteral("ab");
    QTest::newRow("empty") << QString() << qsizetype(1) << QString();
}

void tst_TextFunctions::droppingCharacters()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, count);
    QFETCH(QString, rest);
    QCOMPARE(dropLeadingCharacters(count, text), rest);
}

void tst_TextFunctions::splitting_data()
{
    // Stands for no limit, since no text can hold that many separators.
    const qsizetype unlimited = std::numeric_limits<qsizetype>::max();
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("maxSplits");
    QTest::addColumn<bool>("omitEmpty");
    QTest::addColumn<QStringList>("pieces");

    QTest::newRow("omitting") << QStringLiteral(",a,,b,") << unlimited << true << QStringList{"a", "b"};
    // Four separators make five pieces, including the empty ones at both ends.
    QTest::newRow("keeping") << QStringLiteral(",a,,b,") << unlimited << false << QStringList{"", "a", "", "b", ""};
    // The limit counts cuts, not pieces: one cut gives two pieces, and the second keeps its comma.
    QTest::newRow("rest after the last split") << QStringLiteral("a,b,c") << qsizetype(1) << false
                                               << QStringList{"a", "b,c"};
    // The two leading commas yield empty pieces that use up none of the limit, so the one cut
    // falls after a.
    QTest::newRow("empty pieces are not counted") << QStringLiteral(",,a,b,c") << qsizetype(1) << true
                                                  << QStringList{"a", "b,c"};
    // The rest starts right after the comma that ended a and is taken as it stands, even when
    // empty pieces are omitted.
    QTest::newRow("rest keeps its separators") << QStringLiteral("a,,b") << qsizetype(1) << true
                                               << QStringList{"a", ",b"};
    QTest::newRow("no splits") << QStringLiteral("a,b") << qsizetype(0) << false << QStringList{"a,b"};
    QTest::newRow("empty, omitting") << QString() << unlimited << true << QStringList();
    // Empty text still counts as one empty piece when those are kept.
    QTest::newRow("empty, keeping") << QString() << unlimited << false << QStringList{""};
    QTest::newRow("only separators, omitting") << QStringLiteral(",,,") << unlimited << true << QStringList();
}

void tst_TextFunctions::splitting()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, maxSplits);
    QFETCH(bool, omitEmpty);
    QFETCH(QStringList, pieces);
    QCOMPARE(splitSubstring(text, QLatin1Char(','), maxSplits, omitEmpty), pieces);
}

QTEST_GUILESS_MAIN(tst_TextFunctions)
#include "tst_TextFunctions.moc"
