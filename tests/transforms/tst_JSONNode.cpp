/*
 * Checks the JSON tree of JSONNode, the jsonPretty and jsonMinify transforms, and the string
 * functions jsonEscape and jsonUnescape. The central rule is that parsing keeps the spelling of
 * numbers and strings, the order of members and duplicate keys, so printing changes nothing but
 * the whitespace between tokens. Failures are compared through thrownError and failsWith, with
 * offsets that count UTF-8 bytes from the start of the input. Further tests cover the nesting
 * limit, nodes built by hand and the lifetime of nodes taken out of a tree.
 */
#include "TransformTestSupport.h"

#include "transforms/JSONNode.h"
#include "transforms/JSONTransforms.h"
#include "text/JSONEscape.h"

#include <QTest>

class tst_JSONNode : public QObject
{
    Q_OBJECT

private slots:
    void printing_data();
    void printing();
    void minifyOfPrettyGivesCompactInputBack_data();
    void minifyOfPrettyGivesCompactInputBack();
    void readErrors_data();
    void readErrors();
    void depthLimit();
    void deepInputFailsWithoutCrashing();
    void keepsOrderDuplicatesAndRawTokens();
    void handBuiltNodes();
    void nodesKeepTheirDocumentAlive();
    void escaping_data();
    void escaping();
    void unescaping_data();
    void unescaping();
};

void tst_JSONNode::printing_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("pretty");
    QTest::addColumn<QString>("minified");

    // Converting to double would lose the spelling of 1.50, -0 and 1E+5, and storing members in a
    // map would merge the two "a" keys.
    QTest::newRow("raw numbers and duplicate keys kept")
        << QStringLiteral("{\"n\": [1.50, -0, 1E+5, 0.0e-0], \"a\": 1, \"a\": 2}")
        << QStringLiteral("{\n  \"n\": [\n    1.50,\n    -0,\n    1E+5,\n    0.0e-0\n  ],\n  \"a\": 1,\n  \"a\": 2\n}")
        << QStringLiteral("{\"n\":[1.50,-0,1E+5,0.0e-0],\"a\":1,\"a\":2}");
    QTest::newRow("escapes written back unchanged")
        << QStringLiteral("[\"\\u00e9\\/\\t\", \"a\\\"b\", \"é 😀\"]")
        << QStringLiteral("[\n  \"\\u00e9\\/\\t\",\n  \"a\\\"b\",\n  \"é 😀\"\n]")
        << QStringLiteral("[\"\\u00e9\\/\\t\",\"a\\\"b\",\"é 😀\"]");
    QTest::newRow("object with one empty array member")
        << QStringLiteral("{\"k\":[]}") << QStringLiteral("{\n  \"k\": []\n}") << QStringLiteral("{\"k\":[]}");
    // A container is broken over several lines only when it has content.
    QTest::newRow("nested empty containers stay on their line")
        << QStringLiteral("[{}, [], {\"o\": {}}]")
        << QStringLiteral("[\n  {},\n  [],\n  {\n    \"o\": {}\n  }\n]")
        << QStringLiteral("[{},[],{\"o\":{}}]");
    QTest::newRow("whitespace around a scalar")
        << QStringLiteral(" \r\n\t42 \n") << QStringLiteral("42") << QStringLiteral("42");
    QTest::newRow("literals") << QStringLiteral("[true,false,null]")
                              << QStringLiteral("[\n  true,\n  false,\n  null\n]")
                              << QStringLiteral("[true,false,null]");
    QTest::newRow("whitespace inside strings kept")
        << QStringLiteral("{ \"a b\" :\n \" x  y \" }") << QStringLiteral("{\n  \"a b\": \" x  y \"\n}")
        << QStringLiteral("{\"a b\":\" x  y \"}");
}

void tst_JSONNode::printing()
{
    QFETCH(QString, input);
    QFETCH(QString, pretty);
    QFETCH(QString, minified);
    QCOMPARE(jsonPretty(input), pretty);
    QCOMPARE(jsonMinify(input), minified);
    // Feeding each output to the other function shows that both forms hold the same tokens and
    // that neither depends on the layout it reads.
    QCOMPARE(jsonMinify(pretty), minified);
    QCOMPARE(jsonPretty(minified), pretty);
}

void tst_JSONNode::minifyOfPrettyGivesCompactInputBack_data()
{
    QTest::addColumn<QString>("compact");
    // Inputs here must have no whitespace outside strings, or the round trip could not return them
    // unchanged.
    QTest::newRow("mixed") << QStringLiteral(
        "{\"a\":[1,{\"b\":null,\"b\":[true,\"x\\ny\"]},[]],\"c\":{},\"d\":-1.0E-7,\"é\":\"\\ud83d\\ude00\"}");
    QTest::newRow("array at top") << QStringLiteral("[[[[]]],\"\"]");
    QTest::newRow("string at top") << QStringLiteral("\"just text\"");
}

void tst_JSONNode::minifyOfPrettyGivesCompactInputBack()
{
    QFETCH(QString, compact);
    QCOMPARE(jsonMinify(jsonPretty(compact)), compact);
}

void tst_JSONNode::readErrors_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<qint64>("offset");

    QTest::newRow("empty") << QString() << qint64(0);
    // When input ends too early the offset is the length in bytes, here 3, one past the last
    // character.
    QTest::newRow("only whitespace") << QStringLiteral(" \n\t") << qint64(3);
    QTest::newRow("trailing garbage") << QStringLiteral("{} x") << qint64(3);
    QTest::newRow("second value") << QStringLiteral("1 2") << qint64(2);
    // The offset names the bracket, where a value had to follow, not the comma before it.
    QTest::newRow("trailing comma in array") << QStringLiteral("[1,]") << qint64(3);
    QTest::newRow("trailing comma in object") << QStringLiteral("{\"a\":1,}") << qint64(7);
    QTest::newRow("empty member") << QStringLiteral("{,}") << qint64(1);
    QTest::newRow("unquoted key") << QStringLiteral("{a:1}") << qint64(1);
    QTest::newRow("missing colon") << QStringLiteral("{\"a\" 1}") << qint64(5);
    QTest::newRow("missing value") << QStringLiteral("{\"a\":}") << qint64(5);
    QTest::newRow("missing comma") << QStringLiteral("[1 2]") << qint64(3);
    QTest::newRow("unclosed object") << QStringLiteral("{") << qint64(1);
    QTest::newRow("unclosed object after member") << QStringLiteral("{\"a\":1") << qint64(6);
    QTest::newRow("unclosed array") << QStringLiteral("[") << qint64(1);
    QTest::newRow("raw tab in string") << QStringLiteral("\"a\tb\"") << qint64(2);
    QTest::newRow("raw line feed in string") << QStringLiteral("[\"a\nb\"]") << qint64(3);
    QTest::newRow("unterminated string") << QStringLiteral("\"abc") << qint64(4);
    // For an escape the offset is that of the character after the backslash: quote 0, backslash 1,
    // x 2.
    QTest::newRow("bad escape") << QStringLiteral("\"\\x\"") << qint64(2);
    // A bad hex digit is reported at the u, offset 2, not at the G, offset 5.
    QTest::newRow("short unicode escape") << QStringLiteral("\"\\u12G4\"") << qint64(2);
    QTest::newRow("backslash at end") << QStringLiteral("\"\\") << qint64(2);
    // The 0 is a complete number by itself, so the 1 counts as trailing text.
    QTest::newRow("leading zero") << QStringLiteral("01") << qint64(1);
    QTest::newRow("point at end") << QStringLiteral("1.") << qint64(2);
    QTest::newRow("leading point") << QStringLiteral(".5") << qint64(0);
    QTest::newRow("plus sign") << QStringLiteral("+1") << qint64(0);
    QTest::newRow("lone minus") << QStringLiteral("-") << qint64(1);
    QTest::newRow("empty exponent") << QStringLiteral("1e") << qint64(2);
    QTest::newRow("exponent sign only") << QStringLiteral("1e+") << qint64(3);
    QTest::newRow("partial literal") << QStringLiteral("[tru]") << qint64(1);
    // A wrong literal is reported at its first letter, not where the spelling goes astray.
    QTest::newRow("misspelt literal") << QStringLiteral("nul") << qint64(0);
    // é fills bytes 2 and 3, so x is at byte 6, although it is at index 5 in the QString.
    QTest::newRow("offsets count UTF-8 bytes") << QStringLiteral("[\"é\",x]") << qint64(6);
    // The emoji fills bytes 1 to 4, the closing quote is 5 and the space 6, which puts the
    // exclamation mark at 7.
    QTest::newRow("offsets count four-byte characters") << QStringLiteral("\"😀\" !") << qint64(7);
}

void tst_JSONNode::readErrors()
{
    QFETCH(QString, input);
    QFETCH(qint64, offset);
    // The transforms must pass on the parser's error with its offset unchanged.
    QCOMPARE(thrownError([&] { JSONNode::parse(input); }), failsWith(ErrorCase::invalidJSON, offset));
    QCOMPARE(thrownError([&] { jsonPretty(input); }), failsWith(ErrorCase::invalidJSON, offset));
    QCOMPARE(thrownError([&] { jsonMinify(input); }), failsWith(ErrorCase::invalidJSON, offset));
}

void tst_JSONNode::depthLimit()
{
    // The outermost value has depth 0, so a value inside n brackets has depth n, and maxDepth is
    // the deepest allowed. With maxDepth + 1 brackets the innermost array is still allowed, but
    // the 1 inside it is one level too deep and is reported at its own offset, which equals the
    // number of brackets before it.
    const int levels = JSONNode::maxDepth + 1;
    const QString tooDeep = QString(levels, QLatin1Char('[')) + QLatin1Char('1') + QString(levels, QLatin1Char(']'));
    QCOMPARE(thrownError([&] { JSONNode::parse(tooDeep); }), failsWith(ErrorCase::invalidJSON, levels));

    // Without the 1 the same number of brackets is accepted, in parsing and in both printers.
    const QString deepestEmpty = QString(levels, QLatin1Char('[')) + QString(levels, QLatin1Char(']'));
    QCOMPARE(jsonMinify(deepestEmpty), deepestEmpty);
    QCOMPARE(jsonMinify(jsonPretty(deepestEmpty)), deepestEmpty);

    // One bracket fewer puts the 1 at depth maxDepth, the last level where a value may stand.
    const QString deepestValue = QString(levels - 1, QLatin1Char('[')) + QLatin1Char('1') + QString(levels - 1, QLatin1Char(']'));
    QCOMPARE(jsonMinify(deepestValue), deepestValue);
}

void tst_JSONNode::deepInputFailsWithoutCrashing()
{
    // The parser must stop at the first bracket that is too deep, at offset maxDepth + 1;
    // recursing through all million could overflow the stack. The missing closing brackets are not
    // what gets reported.
    const QString brackets(1000000, QLatin1Char('['));
    QCOMPARE(thrownError([&] { JSONNode::parse(brackets); }),
             failsWith(ErrorCase::invalidJSON, JSONNode::maxDepth + 1));
    QString objects;
    for (int i = 0; i < 100000; ++i)
        objects += QStringLiteral("{\"a\":");
    // Each level is the five bytes {"a": so the first object beyond the limit starts at five times
    // maxDepth + 1.
    QCOMPARE(thrownError([&] { JSONNode::parse(objects); }),
             failsWith(ErrorCase::invalidJSON, 5 * (JSONNode::maxDepth + 1)));
}

void tst_JSONNode::keepsOrderDuplicatesAndRawTokens()
{
    const JSONNode node = JSONNode::parse(QStringLiteral("{\"b\": 1.0, \"a\": [true, null], \"b\": \"\\u0041\"}"));
    QCOMPARE(node.kind(), JSONNode::Kind::object);
    QCOMPARE(node.members().size(), 3);
    // A key is the raw token, quotes included, so comparing it with a bare name would fail.
    QCOMPARE(node.members()[0].key(), QStringLiteral("\"b\""));
    QCOMPARE(node.members()[1].key(), QStringLiteral("\"a\""));
    QCOMPARE(node.members()[2].key(), QStringLiteral("\"b\""));
    QCOMPARE(node.members()[0].value().kind(), JSONNode::Kind::number);
    QCOMPARE(node.members()[0].value().rawText(), QStringLiteral("1.0"));
    // The escape is kept as written and not turned into A.
    QCOMPARE(node.members()[2].value().rawText(), QStringLiteral("\"\\u0041\""));
    const JSONNode &array = node.members()[1].value();
    QCOMPARE(array.kind(), JSONNode::Kind::array);
    QCOMPARE(array.elements().size(), 2);
    QCOMPARE(array.elements().at(0).kind(), JSONNode::Kind::boolean);
    QVERIFY(array.elements().at(0).boolValue());
    QCOMPARE(array.elements().at(1).kind(), JSONNode::Kind::null);
    // Asking a node for the children of the other container kind gives an empty list, not an
    // error.
    QVERIFY(array.members().isEmpty());
    QVERIFY(node.elements().isEmpty());
}

void tst_JSONNode::handBuiltNodes()
{
    // The factories differ in what they take: makeStringValue gets plain text and escapes it,
    // while member keys and numbers are given as finished JSON tokens.
    const JSONNode built = JSONNode::makeObject({
        JSONMember(QStringLiteral("\"k\""), JSONNode::makeStringValue(QStringLiteral("say \"hi\"\n"))),
        JSONMember(QStringLiteral("\"n\""), JSONNode::makeArray({JSONNode::makeNumber(QStringLiteral("2.0")),
                                                                   JSONNode::makeBool(false), JSONNode::makeNull()})),
    });
    QCOMPARE(built.minified(), QStringLiteral("{\"k\":\"say \\\"hi\\\"\\n\",\"n\":[2.0,false,null]}"));
    // Equality does not depend on whether a node was parsed or built by hand.
    QCOMPARE(JSONNode::parse(built.minified()), built);

    QString indented = QStringLiteral(">");
    // write appends to the string it is given. At level 1 the opening bracket follows directly,
    // the element gets two tabs and the closing bracket one.
    JSONNode::makeArray({JSONNode::makeNumber(QStringLiteral("1"))}).write(1, indented, QStringLiteral("\t"));
    QCOMPARE(indented, QStringLiteral(">[\n\t\t1\n\t]"));
}

void tst_JSONNode::nodesKeepTheirDocumentAlive()
{
    // Both are declared outside the block so that they outlive root, which is destroyed at its
    // end. Whatever storage the parsed nodes refer to must stay alive through these copies alone.
    JSONNode child;
    JSONMember member;
    {
        const JSONNode root = JSONNode::parse(QStringLiteral("{\"k\": [\"v\", {\"n\": 1.50}]}"));
        child = root.members()[0].value().elements()[1];
        member = root.members()[0];
    }
    QCOMPARE(child.minified(), QStringLiteral("{\"n\":1.50}"));
    QCOMPARE(member.key(), QStringLiteral("\"k\""));
    QCOMPARE(member.value().elements()[0].rawText(), QStringLiteral("\"v\""));

    // A hand-built node holding parsed parts outlives them too.
    const JSONNode wrapper = JSONNode::makeArray({child, std::move(child)});
    // Braced elements are evaluated from left to right, so the first is a copy of child and the
    // second takes child over. A node that was moved from must read as null.
    QCOMPARE(child.kind(), JSONNode::Kind::null);
    QCOMPARE(wrapper.minified(), QStringLiteral("[{\"n\":1.50},{\"n\":1.50}]"));
    JSONNode copy = wrapper;
    // The new value comes from inside the tree that copy gives up, so the assignment must not
    // release the old tree before it has secured the element.
    copy = copy.elements()[0];
    QCOMPARE(copy.minified(), QStringLiteral("{\"n\":1.50}"));
}

void tst_JSONNode::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short escapes") << QStringLiteral("\b\t\n\f\r\"\\")
                                   << QStringLiteral("\\b\\t\\n\\f\\r\\\"\\\\");
    // JSON has no short escape for the vertical tab, 0x0b, so it is written in the long form like
    // the other two.
    QTest::newRow("other controls as lower-case \\u") << QStringLiteral("\x01|\x1f|\x0b")
                                                     << QStringLiteral("\\u0001|\\u001f|\\u000b");
    QTest::newRow("slash, DEL and non-ASCII stay") << QStringLiteral("/\x7f é😀") << QStringLiteral("/\x7f é😀");
}

void tst_JSONNode::escaping()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(jsonEscape(text), escaped);
    // Unescaping accepts the bare escaped text, without quotes around it, and must restore the
    // original.
    QCOMPARE(jsonUnescape(escaped), text);
}

void tst_JSONNode::unescaping_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<std::optional<TransformError>>("error");

    QTest::newRow("bare") << QStringLiteral("a\\nb \\u00e9") << QStringLiteral("a\nb é") << noError();
    // Whitespace outside the quotes is dropped along with them.
    QTest::newRow("quoted, same result") << QStringLiteral(" \"a\\nb \\u00e9\"\n") << QStringLiteral("a\nb é") << noError();
    QTest::newRow("surrogate pair joined") << QStringLiteral("\\ud83d\\ude00") << QStringLiteral("😀") << noError();
    QTest::newRow("empty") << QString() << QString() << noError();
    QTest::newRow("just two quotes") << QStringLiteral("\"\"") << QString() << noError();
    // The offset fits the text with quotes put around it: quote 0, a 1, inner quote 2, which ends
    // the string, and b 3 as trailing text.
    QTest::newRow("unescaped quote inside") << QStringLiteral("a\"b") << QString()
                                            << failsWith(ErrorCase::invalidJSON, 3);
    // Again counted with an added opening quote: the q is at 2, though it is at 1 in the input.
    QTest::newRow("invalid escape") << QStringLiteral("\\q") << QString() << failsWith(ErrorCase::invalidJSON, 2);
    // Half a surrogate pair is no character, so it is refused, not replaced by U+FFFD as
    // base64Encode does. The offset is 0 in both rows.
    QTest::newRow("lone high surrogate escape") << QStringLiteral("\\ud800x") << QString()
                                                << failsWith(ErrorCase::invalidJSON, 0);
    QTest::newRow("lone low surrogate escape") << QStringLiteral("\\udc00") << QString()
                                               << failsWith(ErrorCase::invalidJSON, 0);
}

void tst_JSONNode::unescaping()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(std::optional<TransformError>, error);
    QString result;
    QCOMPARE(thrownError([&] { result = jsonUnescape(input); }), error);
    if (!error)
        QCOMPARE(result, output);
}

QTEST_GUILESS_MAIN(tst_JSONNode)
#include "tst_JSONNode.moc"
