/*
 * Feeds the same text to two readers, JSONNode::parse with a walk over its top node and
 * JSONOutline::validate, and requires equal results from both. A table row holds an input and
 * either the expected kind and child count or the expected error with its offset. thrownError
 * turns a thrown error into an optional, so success and failure compare in the same way.
 */
#include "TransformTestSupport.h"

#include "transforms/JSONNode.h"
#include "text/JSONOutline.h"

#include <QTest>

Q_DECLARE_METATYPE(JSONOutline)

inline char *toString(const JSONOutline &outline)
{
    // QCOMPARE finds this overload through the argument's namespace and prints its result on a
    // mismatch. The array comes from QTest::toString, and QTest deletes it.
    return QTest::toString(QStringLiteral("JSONOutline(kind %1, count %2)").arg(int(outline.kind)).arg(outline.count));
}

namespace {

// The outline of the full tree, read the long way.
JSONOutline outlineOfTree(const JSONNode &node)
{
    switch (node.kind()) {
    case JSONNode::Kind::object:
        return {node.kind(), node.members().size()};
    case JSONNode::Kind::array:
        return {node.kind(), node.elements().size()};
    default:
        return {node.kind(), 0};
    }
}

// nested(2, "1") gives [[1]]; with an empty inner text the innermost pair is an empty array.
QString nested(int levels, const QString &inner)
{
    return QString(levels, u'[') + inner + QString(levels, u']');
}

} // namespace

class tst_JSONOutline : public QObject
{
    Q_OBJECT

private slots:
    // QTest pairs a slot with the slot of the same name plus _data, and runs it once for each row.
    void agreesWithTheTree_data();
    void agreesWithTheTree();
};

void tst_JSONOutline::agreesWithTheTree_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<JSONOutline>("outline");
    QTest::addColumn<std::optional<TransformError>>("error");
    using Kind = JSONNode::Kind;
    const auto valid = [](const char *name, const QString &input, Kind kind, qsizetype count) {
        QTest::newRow(name) << input << JSONOutline{kind, count} << noError();
    };
    const auto invalid = [](const char *name, const QString &input, qint64 offset) {
        // The blank outline only fills its column, since outlines are compared only when no error
        // is expected.
        QTest::newRow(name) << input << JSONOutline{} << failsWith(ErrorCase::invalidJSON, offset);
    };
    const int maxDepth = JSONNode::maxDepth;

    valid("empty object", QStringLiteral("{}"), Kind::object, 0);
    valid("empty array in whitespace", QStringLiteral(" \r\n\t[ ]\n"), Kind::array, 0);
    valid("duplicate keys each count", QStringLiteral(R"({"a":1,"b":{"c":[1,2,3]},"a":[]})"), Kind::object, 3);
    valid("nested children are not counted", QStringLiteral(R"([[1,2,3],{"a":[4,5]},[],"x"])"), Kind::array, 4);
    valid("escapes and non-ASCII text", QStringLiteral(R"(["\u00e9\ud83d\ude00\"\\\/", "é😀"])"), Kind::array, 2);
    valid("string at top", QStringLiteral(R"("[1,2]")"), Kind::string, 0);
    valid("number at top", QStringLiteral("-1.5E+3"), Kind::number, 0);
    valid("true at top", QStringLiteral("true"), Kind::boolean, 0);
    valid("false at top", QStringLiteral(" false "), Kind::boolean, 0);
    valid("null at top", QStringLiteral("null"), Kind::null, 0);
    valid("deepest value", nested(maxDepth, QStringLiteral("1")), Kind::array, 1);
    // Depth counts the containers around a value, so maxDepth + 1 brackets still pass when the
    // innermost is empty: that one has just maxDepth around it.
    valid("deepest empty container", nested(maxDepth + 1, QString()), Kind::array, 1);
    valid("wide array", QStringLiteral("[") + QStringLiteral("0,").repeated(9999) + QStringLiteral("0]"), Kind::array, 10000);

    invalid("empty", QString(), 0);
    invalid("only whitespace", QStringLiteral(" \n\t"), 3);
    invalid("trailing garbage after a container", QStringLiteral("{} x"), 3);
    invalid("second container", QStringLiteral("[1,2] ["), 6);
    // The offset is that of the closing bracket where a value should start, not of the comma at
    // 14.
    invalid("trailing comma deep inside", QStringLiteral(R"([{"a":[1,2]},3,])"), 15);
    invalid("trailing comma in object", QStringLiteral(R"({"a":1,})"), 7);
    invalid("unquoted key", QStringLiteral("{a:1}"), 1);
    invalid("missing colon", QStringLiteral(R"({"a" 1})"), 5);
    invalid("unclosed object after member", QStringLiteral(R"({"a":1)"), 6);
    invalid("raw tab in string", QStringLiteral("\"a\tb\""), 2);
    invalid("bad escape", QStringLiteral(R"("\x")"), 2);
    invalid("lone surrogate in string", QStringView(u"[\"a\xD800\"]").toString(), 7);
    invalid("leading zero", QStringLiteral("01"), 1);
    invalid("point at end", QStringLiteral("[1.]"), 3);
    // A broken literal is reported at its first letter, not where it breaks off.
    invalid("partial literal", QStringLiteral("[tru]"), 1);
    // é takes two bytes, so x is at byte 6 although its QString index is 5.
    invalid("offsets count UTF-8 bytes", QStringLiteral("[\"é\",x]"), 6);
    invalid("offsets count four-byte characters", QStringLiteral("\"😀\" !"), 7);
    // The brackets fill offsets 0 to maxDepth, so the value that is too deep starts at maxDepth +
    // 1.
    invalid("one level too deep", nested(maxDepth + 1, QStringLiteral("1")), maxDepth + 1);
    invalid("a million open brackets", QString(1000000, u'['), maxDepth + 1);
    // Each opening is five bytes long, so the first value past the limit starts at 5 * (maxDepth +
    // 1).
    invalid("deep open objects", QStringLiteral(R"({"a":)").repeated(100000), 5 * (maxDepth + 1));
}

void tst_JSONOutline::agreesWithTheTree()
{
    QFETCH(QString, input);
    QFETCH(JSONOutline, outline);
    QFETCH(std::optional<TransformError>, error);

    std::optional<JSONOutline> fromTree;
    const std::optional<TransformError> treeError
        = thrownError([&] { fromTree = outlineOfTree(JSONNode::parse(input)); });
    std::optional<JSONOutline> checked;
    const std::optional<TransformError> checkError = thrownError([&] { checked = JSONOutline::validate(input); });

    // Errors go first: a failed QCOMPARE leaves the function, so the optionals below are
    // dereferenced only after both readers succeeded.
    QCOMPARE(treeError, error);
    QCOMPARE(checkError, treeError);
    if (!error) {
        QCOMPARE(*fromTree, outline);
        QCOMPARE(*checked, *fromTree);
    }
}

QTEST_GUILESS_MAIN(tst_JSONOutline)
#include "tst_JSONOutline.moc"
