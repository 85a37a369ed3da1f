/*
 * Checks which texts parse as a URI and what scheme and host come out. The table gives a text,
 * whether it is accepted, and the expected parts; the partner slot parses the text and compares
 * the parts only when parsing succeeded. Hosts have three outcomes that must stay apart: a name,
 * an empty string, and no value at all.
 */
#include "classification/URIComponents.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)

class tst_URIComponents : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void tst_URIComponents::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<std::optional<QString>>("host");
    const std::optional<QString> noAuthority;
    const auto host = [](const char *h) { return std::optional<QString>(QString::fromUtf8(h)); };

    QTest::newRow("web") << "https://a.example/p?q#f" << true << "https" << host("a.example");
    QTest::newRow("empty host") << "file:///tmp" << true << "file" << host("");
    QTest::newRow("no authority") << "mailto:a@b.co" << true << "mailto" << noAuthority;
    QTest::newRow("ipv6 full") << "http://[2001:db8:0:0:1:0:0:1]/" << true << "http"
                               << host("2001:db8:0:0:1:0:0:1");
    QTest::newRow("ipv6 with ipv4") << "http://[::ffff:192.0.2.1]/" << true << "http" << host("::ffff:192.0.2.1");
    // Seven written groups plus "::" for one zero group make the eight an IPv6 address holds.
    QTest::newRow("ipv6 seven and gap") << "http://[1:2:3:4:5:6:7::]/" << true << "http" << host("1:2:3:4:5:6:7::");
    QTest::newRow("ipvfuture") << "http://[v1.x:y]/" << true << "http" << host("v1.x:y");
    QTest::newRow("escape not utf-8 keeps no host") << "http://%ff/" << true << "http" << host("");
    QTest::newRow("ipv6 nine pieces") << "http://[1:2:3:4:5:6:7:8:9]/" << false << "" << noAuthority;
    QTest::newRow("ipv6 unclosed") << "http://[::1/" << false << "" << noAuthority;
    QTest::newRow("ipv4 octet with leading zero inside ipv6") << "http://[::1.02.3.4]/" << false << ""
                                                              << noAuthority;
    QTest::newRow("two at signs") << "http://a@b@c/" << false << "" << noAuthority;
    QTest::newRow("bracket in path") << "http://a/[x]" << false << "" << noAuthority;
    QTest::newRow("quote in query") << "http://a/?x=\"" << false << "" << noAuthority;
    QTest::newRow("second hash") << "http://a/#x#y" << false << "" << noAuthority;
    QTest::newRow("no scheme") << "//a/b" << false << "" << noAuthority;
}

void tst_URIComponents::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, scheme);
    QFETCH(std::optional<QString>, host);
    const std::optional<URIComponents> uri = URIComponents::parse(text);
    QCOMPARE(uri.has_value(), valid);
    // Rejected rows stop here, so their scheme and host columns are placeholders.
    if (uri) {
        QCOMPARE(uri->scheme, scheme);
        QCOMPARE(uri->host, host);
    }
}

QTEST_GUILESS_MAIN(tst_URIComponents)
#include "tst_URIComponents.moc"
