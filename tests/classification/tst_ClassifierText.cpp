/*
 * Checks the text helpers in ClassifierText: UTF-8 length, a head cut at a byte limit, repair of
 * lone surrogates, trimming, and the test for readable UTF-8. They share one rule: a surrogate
 * without its partner counts as U+FFFD, which takes three bytes, so the length and the repaired
 * text must agree. Cuts are made on bytes and not on characters, so many rows place a limit inside
 * a character.
 */
#include "classification/ClassifierText.h"

#include <QTest>

class tst_ClassifierText : public QObject
{
    Q_OBJECT

private slots:
    void utf8Length_data();
    void utf8Length();
    void utf8HeadCutsOnBytes_data();
    void utf8HeadCutsOnBytes();
    void loneSurrogatesBecomeReplacementCharacters();
    void trimmedRemovesWhiteSpaceOnly();
    void readableUtf8_data();
    void readableUtf8();
};

void tst_ClassifierText::utf8Length_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("ascii") << "abc" << 3LL;
    // One, two, three and four bytes for the four characters add up to 10.
    QTest::newRow("mixed") << QString::fromUtf8("aé€😀") << 10LL;
    QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) + "a" << 4LL;
    // A low half before a high half is no pair, so each becomes U+FFFD: 3 + 3 bytes.
    QTest::newRow("reversed pair") << QString(QChar(0xDE00)) + QChar(0xD83D) << 6LL;
}

void tst_ClassifierText::utf8Length()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    QCOMPARE(ClassifierText::utf8Length(text), bytes);
    // Encoding the repaired text gives the same number by another route, which ties the two
    // helpers together.
    QCOMPARE(qint64(ClassifierText::withoutLoneSurrogates(text).toUtf8().size()), bytes);
}

void tst_ClassifierText::utf8HeadCutsOnBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("head");
    const QString fffd(QChar(QChar::ReplacementCharacter));
    QTest::newRow("fits") << "abc" << 3LL << "abc";
    QTest::newRow("ascii cut") << "abcd" << 3LL << "abc";
    // The limit keeps a, b and the first of the two bytes of the last character. That stray byte
    // turns into U+FFFD, so the head, encoded again, takes 5 bytes and is longer than the limit of
    // 3.
    QTest::newRow("two-byte char cut") << QString::fromUtf8("abé") << 3LL << "ab" + fffd;
    QTest::newRow("three-byte char cut after 2") << QString::fromUtf8("ab€") << 4LL << "ab" + fffd;
    QTest::newRow("char ends at limit") << QString::fromUtf8("ab€x") << 5LL << QString::fromUtf8("ab€");
    QTest::newRow("pair cut after 3") << QString::fromUtf8("a😀") << 4LL << "a" + fffd;
    QTest::newRow("pair cut after 1") << QString::fromUtf8("a😀") << 2LL << "a" + fffd;
}

void tst_ClassifierText::utf8HeadCutsOnBytes()
{
    QFETCH(QString, text);
    QFETCH(qint64, limit);
    QFETCH(QString, head);
    const QString cut = ClassifierText::utf8Head(text, limit);
    // One U+FFFD for the cut character: the maximal-subpart repair of UTF-8 decoders.
    QCOMPARE(cut, head);
}

void tst_ClassifierText::loneSurrogatesBecomeReplacementCharacters()
{
    QString text = "a";
    text += QChar(0xDC00);
    text += QString::fromUtf8("😀");
    text += QChar(0xD800);
    const QString clean = ClassifierText::withoutLoneSurrogates(text);
    // Repair swaps one UTF-16 unit for one other, so positions in the text do not shift.
    QCOMPARE(clean.size(), text.size());
    QCOMPARE(clean, "a" + QString(QChar(QChar::ReplacementCharacter)) + QString::fromUtf8("😀")
                 + QString(QChar(QChar::ReplacementCharacter)));
}

void tst_ClassifierText::trimmedRemovesWhiteSpaceOnly()
{
    const QString ends = QString::fromUtf8("\t\n\v\f\r \u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000");
    QCOMPARE(ClassifierText::trimmed(QString(ends + "x y" + ends)).toString(), QString("x y"));
    // Zero-width space and the byte-order mark are not white space.
    const QString zeroWidth = QString::fromUtf8("\u200bx\ufeff");
    QCOMPARE(ClassifierText::trimmed(zeroWidth).toString(), zeroWidth);
}

void tst_ClassifierText::readableUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");
    QTest::newRow("text with tab and line breaks") << QByteArray("a\tb\r\nc") << true;
    QTest::newRow("multi-byte") << QString::fromUtf8("é€😀").toUtf8() << true;
    QTest::newRow("C1 control allowed") << QByteArray("\xc2\x85") << true;
    // The length is given because the constructor would otherwise stop at the NUL and see only a.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << false;
    QTest::newRow("escape") << QByteArray("a\x1b") << false;
    QTest::newRow("delete") << QByteArray("a\x7f") << false;
    // These two bytes would decode to 2F hex, the slash, which must be written as one byte.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
    // One past the last code point: the bytes would decode to 110000 hex.
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    QTest::newRow("truncated") << QByteArray("\xe2\x82") << false;
    QTest::newRow("lone continuation") << QByteArray("\x80") << false;
}

void tst_ClassifierText::readableUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    QCOMPARE(ClassifierText::isReadableUtf8(bytes), readable);
}

// The helpers under test work on strings and bytes alone, so no GUI application is needed.
QTEST_GUILESS_MAIN(tst_ClassifierText)
#include "tst_ClassifierText.moc"
