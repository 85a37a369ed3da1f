/*
 * Checks a content kind against its three strings and its use as a value. One slot fills a table
 * of kinds with raw value, badge and symbol, and its partner reads a row at a time and compares in
 * both directions, from kind to strings and from raw value back to kind. Qt Test pairs the two by
 * the _data suffix, so column names and types must agree with the QFETCH lines. The other slots
 * pin the order of the full list, the strictness of the raw value lookup, hashing in a QSet and
 * the default kind.
 */
#include "classification/ContentKind.h"

#include <QSet>
#include <QTest>

Q_DECLARE_METATYPE(ContentKind)

class tst_ContentKind : public QObject
{
    Q_OBJECT

private slots:
    void namesOfEachKind_data();
    void namesOfEachKind();
    void allCasesInDeclarationOrder();
    void rawValueMatchIsExact_data();
    void rawValueMatchIsExact();
    void kindsFormSets();
};

void tst_ContentKind::namesOfEachKind_data()
{
    QTest::addColumn<ContentKind>("kind");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("symbol");
    // A streamed value must have exactly its column's type, so each row builds a ContentKind
    // object instead of passing the bare constant.
    QTest::newRow("json") << ContentKind(ContentKind::json) << "json" << "JSON" << "curlybraces";
    QTest::newRow("jwt") << ContentKind(ContentKind::jwt) << "jwt" << "JWT" << "key.horizontal";
    QTest::newRow("url") << ContentKind(ContentKind::url) << "url" << "URL" << "link";
    QTest::newRow("base64") << ContentKind(ContentKind::base64) << "base64" << "B64" << "number.square";
    QTest::newRow("timestamp") << ContentKind(ContentKind::timestamp) << "timestamp" << "TIME" << "clock";
    QTest::newRow("color") << ContentKind(ContentKind::color) << "color" << "HEX" << "paintpalette";
    QTest::newRow("uuid") << ContentKind(ContentKind::uuid) << "uuid" << "UUID" << "number";
    QTest::newRow("email") << ContentKind(ContentKind::email) << "email" << "@" << "at";
    QTest::newRow("filePath") << ContentKind(ContentKind::filePath) << "filePath" << "/" << "folder";
    QTest::newRow("code") << ContentKind(ContentKind::code) << "code" << "</>"
                          << "chevron.left.forwardslash.chevron.right";
    QTest::newRow("plainText") << ContentKind(ContentKind::plainText) << "plainText" << "Aa" << "textformat";
}

void tst_ContentKind::namesOfEachKind()
{
    QFETCH(ContentKind, kind);
    QFETCH(QString, raw);
    QFETCH(QString, badge);
    QFETCH(QString, symbol);
    QCOMPARE(kind.rawValue(), raw);
    QCOMPARE(kind.badge(), badge);
    QCOMPARE(kind.symbolName(), symbol);
    const std::optional<ContentKind> back = ContentKind::fromRawValue(raw);
    QVERIFY(back.has_value());
    QVERIFY(*back == kind);
}

void tst_ContentKind::allCasesInDeclarationOrder()
{
    const QList<ContentKind> &cases = ContentKind::allCases();
    QCOMPARE(cases.size(), 11);
    QVERIFY(cases.first() == ContentKind::json);
    QVERIFY(cases.last() == ContentKind::plainText);
    // A kind's numeric value is its place in the list: json is 0 and plainText is 10. A case added
    // to only one of the two fails here.
    for (qsizetype i = 0; i < cases.size(); ++i)
        QCOMPARE(int(cases[i].value()), int(i));
}

void tst_ContentKind::rawValueMatchIsExact_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plainText") << "plainText" << true;
    QTest::newRow("filePath") << "filePath" << true;
    QTest::newRow("letter case differs") << "PlainText" << false;
    QTest::newRow("all lower") << "filepath" << false;
    QTest::newRow("badge is not a raw value") << "JSON" << false;
    QTest::newRow("padded") << " json" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_ContentKind::rawValueMatchIsExact()
{
    QFETCH(QString, raw);
    QFETCH(bool, accepted);
    QCOMPARE(ContentKind::fromRawValue(raw).has_value(), accepted);
}

void tst_ContentKind::kindsFormSets()
{
    // json is listed twice: the six entries must collapse to five, which needs equality and
    // hashing to agree.
    const QSet<ContentKind> codeRail{ContentKind::json, ContentKind::jwt, ContentKind::base64,
                                     ContentKind::uuid, ContentKind::code, ContentKind::json};
    QCOMPARE(codeRail.size(), 5);
    QVERIFY(codeRail.contains(ContentKind::uuid));
    QVERIFY(!codeRail.contains(ContentKind::url));
    // A kind made without an argument is plainText.
    ContentKind kind;
    QVERIFY(kind == ContentKind::plainText);
}

QTEST_GUILESS_MAIN(tst_ContentKind)
#include "tst_ContentKind.moc"
