/*
 * Compares the text HTMLTextReader::plainText takes out of HTML with two kinds of expectation. For
 * ordinary snippets the expected text is worked out at run time by QTextDocument, so the reader
 * must follow Qt's own import; for the other snippets it is written out in the table. Qt Test
 * feeds the rows of a _data slot one by one to the slot of the same name without the suffix.
 */
#include "capture/HTMLTextReader.h"

#include <QTest>
#include <QTextDocument>

class tst_HTMLTextReader : public QObject
{
    Q_OBJECT

private slots:
    // Ordinary HTML gives the text Qt's rich-text import gives, which earlier clips were
    // stored with.
    void sameTextAsQtForOrdinaryHTML_data()
    {
        QTest::addColumn<QString>("html");
        const char *const cases[] = {
            "<p>Hello <b>world</b></p>",
            "<p>a</p><p>b</p>",
            "<p>a</p><p></p><p>b</p>",
            "a<br>b<br/>c",
            "  lead   space\n\n and   more  ",
            "<ul><li>one</li><li>two</li></ul>after",
            "<ol><li>x<li>y</ol>",
            "<h1>Title</h1><p>text</p>",
            "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>",
            "<pre>  keep\n   this  </pre>after",
            "x &amp; y &lt;z&gt; &quot;q&quot; &#65;&#x42; &nbsp;n&copy; &eacute;&mdash;&euro;",
            "<head><title>T</title><style>p{}</style></head><body>Body</body>",
            "<script>var x = '<p>';</script>visible",
            "a<!-- hidden <p> -->b",
            "<span>a</span> <span>b</span>",
            "<p>line1\nline2</p>",
            "<div>a</div>\n<div>b</div>",
            "<b>un<i>closed",
            "<blockquote>q</blockquote>z",
            "<p>a<br></p><p>b</p>",
            "text<p>para</p>tail",
            "<meta charset=utf-8><p>x</p>",
            "<html><body><!--StartFragment--><span style=\"color:red\">Red</span> text<!--EndFragment--></body></html>",
            "<hr>after",
            "&unknown; &amp",
            "<dl><dt>t</dt><dd>d</dd></dl>",
            "a\tb",
            "<p> a </p>",
            "<div><p>a</p></div><div>b</div>",
            "<br><br>x",
            "x<br>",
            "<a href=\"https://example.org/?a=1&b=2\" title='x > y'>link</a> text",
        };
        // The snippet doubles as the row name, so a failure shows which HTML caused it; a new
        // snippet must differ from the others to be told apart.
        for (const char *html : cases)
            QTest::newRow(html) << QString::fromUtf8(html);
    }

    void sameTextAsQtForOrdinaryHTML()
    {
        QFETCH(QString, html);
        QTextDocument document;
        document.setHtml(html);
        QCOMPARE(HTMLTextReader::plainText(html), document.toPlainText());
    }

    void textOfHTMLThatQtReadsPoorly_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");

        // Closing the inner block ends its line, so c starts a new one although no tag opens in
        // front of it.
        QTest::newRow("text after a nested block") << QStringLiteral("<div>a<div>b</div>c</div>")
                                                   << QStringLiteral("a\nb\nc");
        QTest::newRow("thousands of unclosed tags")
            << QString(QStringLiteral("<div><b>")).repeated(4000) + QStringLiteral("end") << QStringLiteral("end");
        QTest::newRow("tag cut off by the end") << QStringLiteral("before<a href=\"x") << QStringLiteral("before");
        QTest::newRow("comment never closed") << QStringLiteral("a<!-- b") << QStringLiteral("a");
        QTest::newRow("script never closed") << QStringLiteral("a<script>b") << QStringLiteral("a");
        // Zero and 110000 hex, one past the last code point, each become U+FFFD. Of the eleven
        // nines, eight are read as the number, which is out of range, and the last three stay as
        // text with the semicolon.
        QTest::newRow("big and invalid numeric references")
            << QStringLiteral("&#0;&#x110000;&#99999999999;") << QStringLiteral("\uFFFD\uFFFD\uFFFD999;");
        QTest::newRow("astral numeric reference") << QStringLiteral("&#x1F389;") << QStringLiteral("\U0001F389");
        // A space after the sign means no tag begins, so nothing up to the later greater-than sign
        // is swallowed.
        QTest::newRow("a lone less-than sign is text") << QStringLiteral("5 < 6 and 7 > 3")
                                                        << QStringLiteral("5 < 6 and 7 > 3");
        QTest::newRow("image only") << QStringLiteral("<img src=\"a.png\">") << QString();
        QTest::newRow("CRLF in preformatted text") << QStringLiteral("<pre>a\r\nb</pre>") << QStringLiteral("a\nb");
    }

    void textOfHTMLThatQtReadsPoorly()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(HTMLTextReader::plainText(html), text);
    }

    // Unclosed tags cost no more than any other: a pass over 96 KB of them finishes at
    // once (Qt's import needs about 20 s), and the text survives.
    void unclosedTagsAreReadInOnePass()
    {
        // 32768 tags of three characters make 98304 characters before the one word that must
        // survive.
        const QString html = QString(QStringLiteral("<b>")).repeated(32 * 1024) + QStringLiteral("kept");
        QCOMPARE(HTMLTextReader::plainText(html), QStringLiteral("kept"));
    }
};

// QTextDocument needs the GUI application object this macro creates; QTEST_GUILESS_MAIN would give
// only a QCoreApplication.
QTEST_MAIN(tst_HTMLTextReader)
#include "tst_HTMLTextReader.moc"
