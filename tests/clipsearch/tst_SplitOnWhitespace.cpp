/*
 * Checks splitOnWhitespace() against a table of texts, each run with a limit on the number of
 * splits and a flag that drops empty pieces. split_data() fills the table and Qt Test runs split()
 * once for each row, so a new case needs only a new row.
 */
#include "search/SplitOnWhitespace.h"

#include <QTest>

#include <limits>

class tst_SplitOnWhitespace : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
};

void tst_SplitOnWhitespace::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("maxSplits");
    QTest::addColumn<bool>("omitEmpty");
    QTest::addColumn<QStringList>("pieces");

    // Stands for no limit, since no text can hold this many separators.
    const qsizetype all = std::numeric_limits<qsizetype>::max();
    QTest::newRow("words") << "hello big world" << all << true << QStringList{"hello", "big", "world"};
    QTest::newRow("runs of mixed white space") << " \t a \n\n b\r\n" << all << true << QStringList{"a", "b"};
    QTest::newRow("Unicode spaces") << QStringLiteral("a\u3000b\u00A0c\u2028d\u0085e") << all << true
                                    << QStringList{"a", "b", "c", "d", "e"};
    // Four single spaces are four separators and so give five pieces: one before the first space,
    // one between the two middle ones and one after the last are empty.
    QTest::newRow("empty pieces kept") << " a  b " << all << false << QStringList{"", "a", "", "b", ""};
    QTest::newRow("CRLF is one separator") << "a\r\nb" << all << false << QStringList{"a", "b"};
    QTest::newRow("empty text, omitting") << "" << all << true << QStringList{};
    QTest::newRow("empty text, keeping") << "" << all << false << QStringList{""};
    QTest::newRow("only spaces") << "   " << all << true << QStringList{};
    // The one split is spent on the first space, so the second space stays at the front of the
    // rest.
    QTest::newRow("one split leaves the rest whole") << "a  b c" << qsizetype(1) << true
                                                     << QStringList{"a", " b c"};
    // The two leading spaces use up nothing of the limit of 1, which is then spent after "a".
    QTest::newRow("leading empties do not count as splits")
        << "  a b c" << qsizetype(1) << true << QStringList{"a", "b c"};
    QTest::newRow("no splits") << "a b" << qsizetype(0) << true << QStringList{"a b"};
    // A mark attached to a space belongs to that space's character, which is white space.
    QTest::newRow("mark glued to a space") << QStringLiteral("hello \u0301world") << all << true
                                           << QStringList{"hello", "world"};
    QTest::newRow("CJK without spaces") << QStringLiteral("你好 世界") << all << true
                                        << QStringList{QStringLiteral("你好"), QStringLiteral("世界")};
    QTest::newRow("NUL is not white space") << QStringLiteral("a").append(QChar(0)).append("b") << all << true
                                            << QStringList{QStringLiteral("a").append(QChar(0)).append("b")};
}

void tst_SplitOnWhitespace::split()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, maxSplits);
    QFETCH(bool, omitEmpty);
    QFETCH(QStringList, pieces);
    QCOMPARE(splitOnWhitespace(text, maxSplits, omitEmpty), pieces);
}

QTEST_GUILESS_MAIN(tst_SplitOnWhitespace)
#include "tst_SplitOnWhitespace.moc"
