#include "display/MenuTextFit.h"

#include <QFontDatabase>
#include <QTest>
#include <QTextBoundaryFinder>

namespace {

QFont menuFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(13);
    return font;
}

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

bool isBoundary(const QString &text, qsizetype position)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

} // namespace

class tst_MenuTextFit : public QObject
{
    Q_OBJECT

private slots:
    void flattened_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("line feed") << "a\nb" << "a b";
        QTest::newRow("CR LF is one break") << "a\r\nb" << "a b";
        QTest::newRow("LF CR are two") << "a\n\rb" << "a  b";
        QTest::newRow("tab, vertical tab, form feed") << "a\tb\vc\fd" << "a b c d";
        QTest::newRow("Unicode breaks") << u"a\u0085b\u2028c\u2029d"_qs << "a b c d";
        QTest::newRow("other characters stay") << u"é  x\u00A0y"_qs << u"é  x\u00A0y"_qs;
    }

    void flattened()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(MenuTextFit::flattened(text), expected);
    }

    void truncated()
    {
        const QStringList characters{"a", " ", "b", "\t", "c"};
        QCOMPARE(MenuTextFit::truncated(characters, 2, MenuTextFit::Mode::tail), u"a…"_qs);
        QCOMPARE(MenuTextFit::truncated(characters, 0, MenuTextFit::Mode::tail), u"…"_qs);
        QCOMPARE(MenuTextFit::truncated(characters, 3, MenuTextFit::Mode::middle), u"a …c"_qs);
        QCOMPARE(MenuTextFit::truncated(characters, 4, MenuTextFit::Mode::middle), u"a …\tc"_qs);
        QCOMPARE(MenuTextFit::truncated(characters, 1, MenuTextFit::Mode::middle), u"a…"_qs);
    }

    void textThatFitsIsOnlyFlattened()
    {
        const QFont font = menuFont();
        QCOMPARE(MenuTextFit::fit("two\nlines", font, MenuTextFit::Mode::tail, 1000), "two lines");
        const double exact = MenuTextFit::width("two lines", font);
        QCOMPARE(MenuTextFit::fit("two\nlines", font, MenuTextFit::Mode::tail, exact), "two lines");
    }

    // Keeping six characters is the most that fits: the space before the cut goes.
    void tailKeepsTheLongestStartThatFits()
    {
        const QFont font = menuFont();
        const double width = MenuTextFit::width(u"hello…"_qs, font);
        QVERIFY(MenuTextFit::width(u"hello w…"_qs, font) > width);
        QCOMPARE(MenuTextFit::fit("hello world", font, MenuTextFit::Mode::tail, width), u"hello…"_qs);
    }

    void middleKeepsBothEnds()
    {
        const QFont font = menuFont();
        const QString path = "/home/someone/projects/quorvane/Quorvane/shell/MenuTextFit.cpp";
        for (double width : {40.0, 80.0, 120.0, 200.0}) {
            const QString fitted = MenuTextFit::fit(path, font, MenuTextFit::Mode::middle, width);
            QVERIFY(MenuTextFit::width(fitted, font) <= width);
            const qsizetype cut = fitted.indexOf(MenuTextFit::ellipsis);
            QVERIFY(cut >= 0);
            const qsizetype head = cut;
            const qsizetype tail = fitted.size() - cut - 1;
            QVERIFY2(head == tail || head == tail + 1, qPrintable(fitted));
            QVERIFY(path.startsWith(fitted.left(head)));
            QVERIFY(path.endsWith(fitted.mid(cut + 1)));
        }
    }

    void nothingFitsGivesTheEllipsis_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one character") << "W";
        QTest::newRow("long text") << "Nothing of this fits";
        QTest::newRow("empty text") << "";
    }

    void nothingFitsGivesTheEllipsis()
    {
        QFETCH(QString, text);
        const QString fitted = MenuTextFit::fit(text, menuFont(), MenuTextFit::Mode::tail, 0.5);
        QCOMPARE(fitted, text.isEmpty() ? QString() : u"…"_qs);
    }

    // A cut never splits a character of several code points.
    void cutsBetweenCharacters()
    {
        const QFont font = menuFont();
        const QString family = u"👨‍👩‍👧"_qs;
        const QString text = family.repeated(20) + u"e\u0301"_qs.repeated(20);
        for (double width = 10; width < 400; width += 7) {
            for (MenuTextFit::Mode mode : {MenuTextFit::Mode::tail, MenuTextFit::Mode::middle}) {
                const QString fitted = MenuTextFit::fit(text, font, mode, width);
                const qsizetype cut = fitted.indexOf(MenuTextFit::ellipsis);
                QVERIFY(cut >= 0);
                QVERIFY(isBoundary(text, cut));
                QVERIFY(isBoundary(text, text.size() - (fitted.size() - cut - 1)));
                QVERIFY(characterCount(fitted) <= characterCount(text));
            }
        }
    }
};

QTEST_MAIN(tst_MenuTextFit)
#include "tst_MenuTextFit.moc"
