/*
 * Checks the translation between the MIME types and X11 targets that applications offer and the
 * pasteboard identifiers this program uses. Table rows map one offered name at a time, a list test
 * covers order and repeats, and a round trip asks for the types behind an identifier and maps each
 * one back. A last table checks in which order plain-text targets are to be tried. The mapping is
 * called without an object, so the tests share no state and need neither a clipboard nor a
 * particular order.
 */
#include "linux/PasteboardMimeMapping.h"

#include "capture/PasteboardMarker.h"
#include "capture/PasteboardType.h"

#include <QTest>

class tst_PasteboardMimeMapping : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs an offered name with the identifier expected for it; an empty identifier
    // means the name carries no content and must be left out.
    void identifierForMimeType_data()
    {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("identifier");

        // The conversion to QString is needed here and in the rows below: a value streamed into a
        // row must have the type its column was declared with.
        const QString plain = PasteboardType::string;
        // Each row is named after its target, so a failure names the spelling that broke. Both
        // cases of the charset value are listed because applications write either.
        for (const char *name : {"UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "text/plain",
                                 "text/plain;charset=utf-8", "text/plain;charset=UTF-8"})
            QTest::newRow(name) << QString::fromLatin1(name) << plain;
        QTest::newRow("html") << QStringLiteral("text/html") << QString(PasteboardType::html);
        QTest::newRow("rtf") << QStringLiteral("text/rtf") << QString(PasteboardType::rtf);
        QTest::newRow("application/rtf") << QStringLiteral("application/rtf") << QString(PasteboardType::rtf);
        QTest::newRow("png") << QStringLiteral("image/png") << QString(PasteboardType::png);
        QTest::newRow("tiff") << QStringLiteral("image/tiff") << QString(PasteboardType::tiff);
        // Two different formats for copied files share one identifier, so the mapping is
        // many-to-one and cannot be inverted to a single name.
        QTest::newRow("uri list") << QStringLiteral("text/uri-list") << QString(PasteboardType::fileURL);
        QTest::newRow("gnome files") << QStringLiteral("x-special/gnome-copied-files") << QString(PasteboardType::fileURL);
        QTest::newRow("own marker") << QStringLiteral("application/x-quorvane-internal")
                                    << QString(PasteboardMarker::internal);
        QTest::newRow("former product's marker") << QStringLiteral("application/x-strayfold-internal")
                                                 << QString(PasteboardMarker::legacyInternal);
        QTest::newRow("marker offered under its own name")
            << QStringLiteral("org.nspasteboard.TransientType") << QString(PasteboardMarker::transient);
        QTest::newRow("other types pass through") << QStringLiteral("image/jpeg") << QStringLiteral("image/jpeg");
        // These three belong to the X11 selection protocol: TARGETS asks for the list of types,
        // TIMESTAMP for the time of ownership, SAVE_TARGETS for a clipboard manager to take over.
        // A null and an empty QString compare equal, so either passes.
        QTest::newRow("TARGETS is no content") << QStringLiteral("TARGETS") << QString();
        QTest::newRow("TIMESTAMP is no content") << QStringLiteral("TIMESTAMP") << QString();
        QTest::newRow("SAVE_TARGETS is no content") << QStringLiteral("SAVE_TARGETS") << QString();
    }

    void identifierForMimeType()
    {
        QFETCH(QString, mimeType);
        QFETCH(QString, identifier);
        QCOMPARE(PasteboardMimeMapping::identifierForMimeType(mimeType), identifier);
    }

    void listsKeepOrderAndNameEachTypeOnce()
    {
        // Seven offers shrink to three identifiers: TARGETS is dropped, text/html comes first,
        // UTF8_STRING gives plain text and image/jpeg passes through. The later text/plain, STRING
        // and second text/html repeat identifiers already listed, so the first occurrence fixes
        // the position.
        const QStringList offered{QStringLiteral("TARGETS"), QStringLiteral("text/html"),
                                  QStringLiteral("UTF8_STRING"), QStringLiteral("image/jpeg"),
                                  QStringLiteral("text/plain"), QStringLiteral("STRING"),
                                  QStringLiteral("text/html")};
        QCOMPARE(PasteboardMimeMapping::identifiersForMimeTypes(offered),
                 (QStringList{QString(PasteboardType::html), QString(PasteboardType::string),
                              QStringLiteral("image/jpeg")}));
        QCOMPARE(PasteboardMimeMapping::identifiersForMimeTypes({}), QStringList());
    }

    // The two directions must agree: any MIME type named for an identifier has to map back to that
    // same identifier, or content asked for under it would be filed under another.
    void everyIdentifierCanBeAskedFor()
    {
        for (const QString &identifier :
             {QString(PasteboardType::string), QString(PasteboardType::html), QString(PasteboardType::rtf),
              QString(PasteboardType::png), QString(PasteboardType::tiff), QString(PasteboardType::fileURL),
              QString(PasteboardMarker::internal), QString(PasteboardMarker::legacyInternal)}) {
            const QStringList mimeTypes = PasteboardMimeMapping::mimeTypesForIdentifier(identifier);
            // Without this check an empty answer would skip the inner loop and pass unnoticed.
            QVERIFY(!mimeTypes.isEmpty());
            for (const QString &mimeType : mimeTypes)
                QCOMPARE(PasteboardMimeMapping::identifierForMimeType(mimeType), identifier);
        }
    }

    // Here the results are the offered target names themselves, sorted by preference, not
    // identifiers.
    void plainTextTargetsBestFirst_data()
    {
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QStringList>("targets");

        QTest::newRow("UTF-8 before Latin-1")
            << QStringList{QStringLiteral("STRING"), QStringLiteral("TARGETS"), QStringLiteral("UTF8_STRING")}
            << QStringList{QStringLiteral("UTF8_STRING"), QStringLiteral("STRING")};
        // The charset counts as UTF-8 even when quoted and in capitals. The name comes back with
        // its quotes, exactly as offered, since that is the name the owner of the selection knows.
        QTest::newRow("a UTF-8 charset before another")
            << QStringList{QStringLiteral("text/plain;charset=ISO-8859-15"), QStringLiteral("text/plain;charset=\"UTF-8\"")}
            << QStringList{QStringLiteral("text/plain;charset=\"UTF-8\""), QStringLiteral("text/plain;charset=ISO-8859-15")};
        // The offered order is reversed here, so the ranking and not the offer decides; text/html
        // is no plain text and drops out.
        QTest::newRow("only the older targets")
            << QStringList{QStringLiteral("COMPOUND_TEXT"), QStringLiteral("TEXT"), QStringLiteral("text/html")}
            << QStringList{QStringLiteral("TEXT"), QStringLiteral("COMPOUND_TEXT")};
        QTest::newRow("no text") << QStringList{QStringLiteral("image/png")} << QStringList();
    }

    void plainTextTargetsBestFirst()
    {
        QFETCH(QStringList, offered);
        QFETCH(QStringList, targets);
        QCOMPARE(PasteboardMimeMapping::plainTextTargets(offered), targets);
    }
};

QTEST_GUILESS_MAIN(tst_PasteboardMimeMapping)
#include "tst_PasteboardMimeMapping.moc"
