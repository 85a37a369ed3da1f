/*
 * Checks the text functions against tables of input and expected output: word splitting, the five
 * case styles built on words, and the line tools for sorting, removing duplicates and removing
 * blank lines. A last test covers trimming, plain text and line splitting directly. The tables
 * also fix how line ends are treated, which differs: case conversion keeps a final line feed,
 * while the line tools drop one.
 */
#include "transforms/TextTransforms.h"

#include <QLocale>
#include <QTest>

class tst_TextTransforms : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls the slot of this name once, before the first test, so the locale is set for all
    // of them.
    void initTestCase();
    void wordSplitting_data();
    void wordSplitting();
    void caseConversion_data();
    void caseConversion();
    void lineTools_data();
    void lineTools();
    void trimAndPlain();
};

void tst_TextTransforms::initTestCase()
{
    // Sorting follows the locale; pin it so the expected order holds everywhere.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void tst_TextTransforms::wordSplitting_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    // In a run of capitals the last one belongs to the lower-case letters after it, so the cut
    // falls before P, not after it.
    QTest::newRow("capital run before a word") << QStringLiteral("JSONParser") << QStringList{"JSON", "Parser"};
    QTest::newRow("lower then capital") << QStringLiteral("userId") << QStringList{"user", "Id"};
    QTest::newRow("digit then capital") << QStringLiteral("item2Count") << QStringList{"item2", "Count"};
    // A digit after a letter does not start a word, while a capital after a digit does, as in
    // item2Count.
    QTest::newRow("digits after letters stay") << QStringLiteral("base64") << QStringList{"base64"};
    QTest::newRow("ABc") << QStringLiteral("ABc") << QStringList{"A", "Bc"};
    QTest::newRow("A1B") << QStringLiteral("A1B") << QStringList{"A1", "B"};
    QTest::newRow("iPhone") << QStringLiteral("iPhone") << QStringList{"i", "Phone"};
    // Separators are dropped, and a run of them, such as the comma and space, yields no empty
    // word.
    QTest::newRow("punctuation separates") << QStringLiteral("--hello, world_x.y/z!") << QStringList{"hello", "world", "x", "y", "z"};
    // The accent stands between e and B, so the split must look past it to see lower case followed
    // by a capital.
    QTest::newRow("combining mark stays with its letter")
        << QStringLiteral("caf\u0065\u0301Bar") << QStringList{"caf\u0065\u0301", "Bar"};
    // A capital starts a word after a lower-case letter or a digit; these letters have no case, so
    // X stays attached.
    QTest::newRow("uncased letters do not split") << QStringLiteral("東京タワーX") << QStringList{"東京タワーX"};
    // The character is a number by category but has the upper-case property, and that is enough to
    // start a word.
    QTest::newRow("Roman numeral is an upper-case number") << QStringLiteral("partⅣ") << QStringList{"part", "Ⅳ"};
    // Text of separators alone gives an empty list, not a list with one empty string.
    QTest::newRow("nothing") << QStringLiteral(" -- ") << QStringList();
}

void tst_TextTransforms::wordSplitting()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QCOMPARE(splitWords(line), words);
}

void tst_TextTransforms::caseConversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("camel");
    QTest::addColumn<QString>("pascal");
    QTest::addColumn<QString>("snake");
    QTest::addColumn<QString>("kebab");
    QTest::addColumn<QString>("upperSnake");

    // A run of capitals is treated as an ordinary word: SQL becomes sql or Sql, and stays in
    // capitals only in the upper snake form.
    QTest::newRow("SQLQueryBuilder") << QStringLiteral("SQLQueryBuilder") << QStringLiteral("sqlQueryBuilder")
                                     << QStringLiteral("SqlQueryBuilder") << QStringLiteral("sql_query_builder")
                                     << QStringLiteral("sql-query-builder") << QStringLiteral("SQL_QUERY_BUILDER");
    QTest::newRow("getJSONValue") << QStringLiteral("getJSONValue") << QStringLiteral("getJsonValue")
                                  << QStringLiteral("GetJsonValue") << QStringLiteral("get_json_value")
                                  << QStringLiteral("get-json-value") << QStringLiteral("GET_JSON_VALUE");
    // Five spellings of the same two words must give the same results; userId is cut by case, the
    // others at their separators. The spelling doubles as the row name.
    for (const char *form : {"user_id", "user-id", "user id", "userId", "  User.ID "}) {
        QTest::newRow(form) << QString::fromLatin1(form) << QStringLiteral("userId") << QStringLiteral("UserId")
                            << QStringLiteral("user_id") << QStringLiteral("user-id") << QStringLiteral("USER_ID");
    }
    // Upper-casing can lengthen a word. The Pascal form changes only the first letter, so ß inside
    // the word stays.
    QTest::newRow("sharp s becomes SS") << QStringLiteral("große straße") << QStringLiteral("großeStraße")
                                        << QStringLiteral("GroßeStraße") << QStringLiteral("große_straße")
                                        << QStringLiteral("große-straße") << QStringLiteral("GROSSE_STRASSE");
    // Each line is converted on its own. A line without words comes back as it was, spaces
    // included, and the final line feed is kept.
    QTest::newRow("lines kept, wordless lines unchanged")
        << QStringLiteral("foo bar\n\n -- \nbaz qux\n") << QStringLiteral("fooBar\n\n -- \nbazQux\n")
        << QStringLiteral("FooBar\n\n -- \nBazQux\n") << QStringLiteral("foo_bar\n\n -- \nbaz_qux\n")
        << QStringLiteral("foo-bar\n\n -- \nbaz-qux\n") << QStringLiteral("FOO_BAR\n\n -- \nBAZ_QUX\n");
    // CR LF is a line break too: the line count is kept and lines come back joined by LF.
    QTest::newRow("CR LF lines") << QStringLiteral("foo bar\r\nbaz qux\r\n") << QStringLiteral("fooBar\nbazQux\n")
                                 << QStringLiteral("FooBar\nBazQux\n") << QStringLiteral("foo_bar\nbaz_qux\n")
                                 << QStringLiteral("foo-bar\nbaz-qux\n") << QStringLiteral("FOO_BAR\nBAZ_QUX\n");
    QTest::newRow("decomposed capital") << QStringLiteral("\u0065\u0301clair au chocolat")
                                        << QStringLiteral("\u0065\u0301clairAuChocolat")
                                        << QStringLiteral("\u0045\u0301clairAuChocolat")
                                        << QStringLiteral("\u0065\u0301clair_au_chocolat")
                                        << QStringLiteral("\u0065\u0301clair-au-chocolat")
                                        << QStringLiteral("\u0045\u0301CLAIR_AU_CHOCOLAT");
    QTest::newRow("empty") << QString() << QString() << QString() << QString() << QString() << QString();
}

void tst_TextTransforms::caseConversion()
{
    QFETCH(QString, text);
    QFETCH(QString, camel);
    QFETCH(QString, pascal);
    QFETCH(QString, snake);
    QFETCH(QString, kebab);
    QFETCH(QString, upperSnake);
    QCOMPARE(convertCase(text, CaseStyle::camel), camel);
    QCOMPARE(convertCase(text, CaseStyle::pascal), pascal);
    QCOMPARE(convertCase(text, CaseStyle::snake), snake);
    QCOMPARE(convertCase(text, CaseStyle::kebab), kebab);
    QCOMPARE(convertCase(text, CaseStyle::upperSnake), upperSnake);
}

void tst_TextTransforms::lineTools_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sorted");
    QTest::addColumn<QString>("unique");
    QTest::addColumn<QString>("noBlank");

    QTest::newRow("empty") << QString() << QString() << QString() << QString();
    // b, B and b rank as equal and keep their input order, and file2 comes before file10 because 2
    // is less than 10. Duplicates are matched with case, so B survives while the second b goes,
    // although the two are not adjacent.
    QTest::newRow("numbers by value, case ignored, stable")
        << QStringLiteral("b\nfile10\nB\nfile2\nA\nb") << QStringLiteral("A\nb\nB\nb\nfile2\nfile10")
        << QStringLiteral("b\nfile10\nB\nfile2\nA") << QStringLiteral("b\nfile10\nB\nfile2\nA\nb");
    QTest::newRow("one trailing line feed dropped") << QStringLiteral("b\na\n") << QStringLiteral("a\nb")
                                                    << QStringLiteral("b\na") << QStringLiteral("b\na");
    // Only one line feed is dropped, so the lines are b, a and an empty one, which sorts first.
    QTest::newRow("two trailing line feeds: an empty line")
        << QStringLiteral("b\na\n\n") << QStringLiteral("\na\nb") << QStringLiteral("b\na\n") << QStringLiteral("b\na");
    // A no-break space counts as blank. The two blank lines differ in content, so uniqueLines
    // keeps both, and the spaces around z are not trimmed.
    QTest::newRow("blank lines of spaces and tabs")
        << QStringLiteral("x\n \t\u00a0\n\ny\n  z ") << QStringLiteral("\n \t\u00a0\n  z \nx\ny")
        << QStringLiteral("x\n \t\u00a0\n\ny\n  z ") << QStringLiteral("x\ny\n  z ");
    // Both spellings of é are one line to uniqueLines, which keeps the first; sorting keeps both
    // in input order.
    QTest::newRow("canonically equal lines are duplicates")
        << QStringLiteral("\u00e9\ne\u0301\nx") << QStringLiteral("\u00e9\ne\u0301\nx")
        << QStringLiteral("\u00e9\nx") << QStringLiteral("\u00e9\ne\u0301\nx");
    // CR LF text behaves as LF text: no line keeps its carriage return.
    QTest::newRow("CR LF lines") << QStringLiteral("b\r\na\r\n\r\nb\r\n") << QStringLiteral("\na\nb\nb")
                                 << QStringLiteral("b\na\n") << QStringLiteral("b\na\nb");
    // The text has two lines, b\ra and \r. The second is not treated as blank, so removeBlankLines
    // leaves it in.
    QTest::newRow("lone carriage return is not a break")
        << QStringLiteral("b\ra\n\r") << QStringLiteral("\r\nb\ra") << QStringLiteral("b\ra\n\r")
        << QStringLiteral("b\ra\n\r");
}

void tst_TextTransforms::lineTools()
{
    QFETCH(QString, text);
    QFETCH(QString, sorted);
    QFETCH(QString, unique);
    QFETCH(QString, noBlank);
    QCOMPARE(sortLines(text), sorted);
    QCOMPARE(uniqueLines(text), unique);
    QCOMPARE(removeBlankLines(text), noBlank);
}

void tst_TextTransforms::trimAndPlain()
{
    // Trimming covers Unicode white space at both ends, here U+2028, U+3000 and U+0085, and leaves
    // the space between the words.
    QCOMPARE(trimText(QStringLiteral("\r\n \u2028\t hi there \u3000\u0085\n")), QStringLiteral("hi there"));
    QCOMPARE(trimText(QStringLiteral(" \n")), QString());
    const QString odd = QStringLiteral(" a\r\n") + QChar(0xD800) + QStringLiteral("\u00a0");
    QCOMPARE(plainText(odd), odd);
    // An empty line in the middle is kept, but the final line feed adds none. The extra
    // parentheses stop the macro from splitting the list at its commas.
    QCOMPARE(splitLines(QStringLiteral("a\r\nb\n\nc\n")), (QStringList{"a", "b", "", "c"}));
    // Empty text has no lines at all, rather than one empty line.
    QCOMPARE(splitLines(QString()), QStringList());
}

QTEST_GUILESS_MAIN(tst_TextTransforms)
#include "tst_TextTransforms.moc"
