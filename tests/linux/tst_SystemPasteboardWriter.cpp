// What a paste puts on the real clipboard, as another application reads it.
#include "capture/PasteboardMarker.h"
#include "capture/PasteboardType.h"
#include "linux/SystemPasteboardAccess.h"
#include "linux/SystemPasteboardWriter.h"

#include "TestImages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

// Writes in this process and reads back with xclip in another, so the compared bytes have crossed
// the X server in the form other applications receive.
class tst_SystemPasteboardWriter : public QObject
{
    Q_OBJECT

private:
    // Reads the clipboard from a second process while this one serves it.
    QByteArray read(const QString &target)
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard"), QStringLiteral("-t"), target});
        // This process has to answer xclip's request, which it can do only while its event loop
        // runs; waitForFinished would block it and leave both sides waiting.
        if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 60000))
            return "(xclip timed out)";
        return xclip.readAllStandardOutput();
    }

    // TARGETS is the X11 request for the list of offered formats, which xclip prints one a line. A
    // final line break leaves an empty last entry, which does not matter to contains().
    QByteArrayList offered() { return read(QStringLiteral("TARGETS")).split('\n'); }

private slots:
    void initTestCase()
    {
        // A skip here skips the whole class.
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs an X11 display");
    }

    void everyFormOfAClipIsOffered()
    {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        // Encoded once, so the bytes read back can be compared with exactly those written.
        const QByteArray png = encodeImage(image, "png");
        const QByteArray html("<p>two <b>files</b></p>");
        const QList<QUrl> urls{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")),
                               QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))};
        const PasteboardItem item{QStringLiteral("two files \u00E9"),
                                  {{QString(PasteboardType::png), png}, {QString(PasteboardType::html), html}},
                                  urls,
                                  {QString(PasteboardMarker::internal)}};
        SystemPasteboardWriter writer(QGuiApplication::clipboard());
        QVERIFY(writer.write(item));

        const QByteArrayList targets = offered();
        for (const char *expected : {"UTF8_STRING", "text/plain", "image/png", "text/html", "text/uri-list",
                                     "x-special/gnome-copied-files", "application/x-quorvane-internal"}) {
            QVERIFY2(targets.contains(expected), expected);
        }
        // The hint belongs to concealed items only; offering it here would hide an ordinary paste
        // from clipboard managers that honour it.
        QVERIFY(!targets.contains("x-kde-passwordManagerHint"));
        QCOMPARE(read(QStringLiteral("UTF8_STRING")), item.string->toUtf8());
        QCOMPARE(read(QStringLiteral("image/png")), png);
        QCOMPARE(read(QStringLiteral("text/html")), html);
        // The action comes first, then the URLs, separated by single line feeds. Untrimmed, so a
        // line break at the end would fail.
        QCOMPARE(read(QStringLiteral("x-special/gnome-copied-files")),
                 QByteArray("copy\nfile:///tmp/a%20b.txt\nfile:///etc/hostname"));
        // The same URLs in the same order, but with CRLF between them as the uri-list format
        // requires; trimming drops a final line end.
        QCOMPARE(read(QStringLiteral("text/uri-list")).trimmed(),
                 QByteArray("file:///tmp/a%20b.txt\r\nfile:///etc/hostname"));
        QCOMPARE(read(QStringLiteral("application/x-quorvane-internal")), QByteArray());
    }

    void rtfAndTheConcealedMarkerTakeTheirLinuxForms()
    {
        const QByteArray rtf("{\\rtf1\\ansi secret}");
        const PasteboardItem item{QStringLiteral("secret"),
                                  {{QString(PasteboardType::rtf), rtf}},
                                  {},
                                  {QString(PasteboardMarker::internal), QString(PasteboardMarker::concealed)}};
        SystemPasteboardWriter writer(QGuiApplication::clipboard());
        QVERIFY(writer.write(item));
        QCOMPARE(read(QStringLiteral("text/rtf")), rtf);
        // The word is the hint's fixed value in KDE's convention and only happens to equal the
        // item's text.
        QCOMPARE(read(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));

        // Read back through capture's own mapping, the markers are the core's again.
        SystemPasteboardAccess access(QGuiApplication::clipboard());
        // The access is created after the write, so it has to report content that was already
        // there, with no change to wait for.
        const QStringList types = access.types();
        QVERIFY(types.contains(PasteboardMarker::internal));
        QVERIFY(types.contains(PasteboardMarker::concealed));
        QVERIFY(types.contains(PasteboardType::rtf));
    }
};

QTEST_MAIN(tst_SystemPasteboardWriter)
#include "tst_SystemPasteboardWriter.moc"
