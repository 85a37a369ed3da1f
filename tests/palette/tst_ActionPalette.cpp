/*
 * Drives the action palette through the operations its interface uses (select a clip, open, type,
 * move, apply, lock, close) and checks the rows, the preview and what reaches a pasteboard held in
 * memory. Transforms run on the global thread pool and their results come back as queued events,
 * so a test can act in the gap between starting a transform and receiving its result.
 * PaletteFixture::settle() closes that gap, and finish() also runs the pastes to their end.
 * Expected outputs are mostly computed by calling the same transform directly, so these tests
 * check the palette's handling of a transform more than the transform itself.
 */
#include "capture/PasteboardMarker.h"
#include "palette/ActionPalette.h"
#include "text/TransformError.h"
#include "transforms/Transforms.h"

#include "EventWaits.h"
#include "PaletteFixture.h"

#include <QSignalSpy>
#include <QTest>

// Registers the type with Qt's metatype system, through which addColumn, newRow and QFETCH carry
// the values of a data row.
Q_DECLARE_METATYPE(std::optional<ContentKind>)
Q_DECLARE_METATYPE(ClipDisplayKind)

namespace {

// Compact JSON, so that pretty-printing visibly changes it. With the json content kind the first
// two rows are json.pretty and json.minify, which many tests rely on when they move the highlight
// by one.
const QString jsonText = QStringLiteral(R"({"name":"quorvane","tags":[1,2,3]})");

// Runs the transform directly on the calling thread, as the reference for what the palette
// computes on the pool. The id must name an existing transform, since the lookup result is
// dereferenced unchecked, and an input the transform rejects would throw out of the test.
QString expectedOutput(const QString &id, const QString &text)
{
    return Transforms::transform(id, TimestampZone::local)->apply(text);
}

} // namespace

class tst_ActionPalette : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for each test function and each data row, so settings, clipboard writes and counters
    // never carry over from one to the next.
    std::unique_ptr<PaletteFixture> f;

private slots:
    void init() { f = std::make_unique<PaletteFixture>(); }
    void cleanup()
    {
        // Work still on the pool, and results already queued, are finished while the palette and
        // its fakes exist. Resetting first would let leftovers of one test run into the next.
        PaletteFixture::settle();
        f.reset();
    }

    // Opening needs both a selected clip and an unlocked palette. A refused attempt must also stay
    // silent: the spy counts no paletteOpenChanged until the palette really opens.
    void opensOnlyOnAnUnlockedSelection()
    {
        QSignalSpy opened(&f->palette, &ActionPalette::paletteOpenChanged);
        // No clip has been set yet, so this attempt has nothing to open on.
        f->palette.openPalette();
        QVERIFY(!f->palette.paletteOpen());

        f->palette.setClip(PaletteFixture::clip(jsonText, ContentKind::json));
        f->palette.setLocked(true);
        f->palette.openPalette();
        QVERIFY(!f->palette.paletteOpen());
        QCOMPARE(opened.count(), 0);

        // Unlocking makes opening possible again, and the clip set while it was unlocked before is
        // still selected, so no second setClip is needed.
        f->palette.setLocked(false);
        f->palette.openPalette();
        QVERIFY(f->palette.paletteOpen());
        // With an empty query the rows are exactly the transforms applicable to json, in the order
        // Transforms lists them. The comparison covers order as well as content.
        QCOMPARE(f->resultIDs(), [] {
            QStringList ids;
            for (const ClipTransform &t : Transforms::applicable(QStringLiteral("json"), TimestampZone::local))
                ids.append(t.id());
            return ids;
        }());
    }

    // Locking does more than hide the palette: the query, the rows and the preview are cleared
    // too, so none of the clip's text stays readable through them.
    void lockingCloses()
    {
        f->open(PaletteFixture::clip(jsonText, ContentKind::json));
        f->palette.setPaletteQuery(QStringLiteral("min"));
        f->palette.setLocked(true);
        QVERIFY(!f->palette.paletteOpen());
        QVERIFY(f->palette.paletteQuery().isEmpty());
        QVERIFY(f->palette.paletteResults().isEmpty());
        QVERIFY(!f->palette.palettePreview());
    }

    void blockedClipsOfferNothing_data()
    {
        QTest::addColumn<bool>("masked");
        QTest::addColumn<ClipDisplayKind>("kind");
        QTest::addColumn<PaletteBlock>("block");
        // Masking is tested before the display kind: a masked image reports protectedClip, not
        // image.
        QTest::newRow("masked") << true << ClipDisplayKind::text << PaletteBlock::protectedClip;
        QTest::newRow("masked image") << true << ClipDisplayKind::image << PaletteBlock::protectedClip;
        QTest::newRow("image") << false << ClipDisplayKind::image << PaletteBlock::image;
        // Files share the image block; there is no separate value for them in this table.
        QTest::newRow("file") << false << ClipDisplayKind::file << PaletteBlock::image;
    }

    // A blocked clip still lets the palette open, so the reason can be shown, but there are no
    // rows and no preview, and applying does nothing in either mode.
    void blockedClipsOfferNothing()
    {
        QFETCH(bool, masked);
        QFETCH(ClipDisplayKind, kind);
        QFETCH(PaletteBlock, block);
        PaletteClip clip = PaletteFixture::clip(QStringLiteral("sk_live_123"));
        clip.isMasked = masked;
        clip.kind = kind;
        f->open(clip);
        QVERIFY(f->palette.paletteOpen());
        QCOMPARE(f->palette.paletteBlock(), std::optional(block));
        QVERIFY(f->palette.paletteResults().isEmpty());
        QVERIFY(!f->palette.palettePreview());

        f->palette.applySelectedTransform(false);
        f->palette.applySelectedTransform(true);
        // Without this the checks below would pass even if an apply had been started, because its
        // write would simply not have arrived yet.
        f->finish();
        QVERIFY(f->fakes.pasteboard.writes.isEmpty());
        QCOMPARE(f->hides, 0);

        // Selecting a plain clip while open lifts the block.
        f->palette.setClip(PaletteFixture::clip(QStringLiteral("hello"), ContentKind::plainText, 2));
        // The block is worked out again when the clip changes, without closing and reopening the
        // palette.
        QCOMPARE(f->palette.paletteBlock(), std::nullopt);
        QVERIFY(!f->palette.paletteResults().isEmpty());
    }

    void defaultActionIsPreselected_data()
    {
        QTest::addColumn<std::optional<ContentKind>>("contentKind");
        QTest::addColumn<QString>("chosenDefault");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("withSettings");
        QTest::addColumn<QString>("highlighted");

        using K = std::optional<ContentKind>;
        // An empty chosenDefault means that nothing is stored, so the row shows the built-in
        // choice for that content kind.
        QTest::newRow("json") << K(ContentKind::json) << QString() << QString() << true << "json.pretty";
        QTest::newRow("json, minify chosen") << K(ContentKind::json) << "json.minify" << QString() << true
                                             << "json.minify";
        // The built-in default for a JWT is its payload, which is not the first row: the
        // blank-query row below shows jwt.decode at the top.
        QTest::newRow("jwt") << K(ContentKind::jwt) << QString() << QString() << true << "jwt.payload";
        QTest::newRow("jwt, header chosen") << K(ContentKind::jwt) << "jwt.header" << QString() << true
                                            << "jwt.header";
        QTest::newRow("timestamp") << K(ContentKind::timestamp) << QString() << QString() << true << "time.iso";
        QTest::newRow("timestamp, local chosen") << K(ContentKind::timestamp) << "time.local" << QString() << true
                                                 << "time.local";
        // Only an exactly empty query preselects; blanks list the same rows from the top.
        QTest::newRow("jwt, blank query") << K(ContentKind::jwt) << QString() << " " << true << "jwt.decode";
        // Typed text ranks the rows by match, so the best match is highlighted and the stored or
        // built-in default plays no part.
        QTest::newRow("jwt, typed") << K(ContentKind::jwt) << QString() << "jwt" << true << "jwt.header";
        // Without a settings store there is no default action to look up, and the highlight falls
        // back to the first row.
        QTest::newRow("jwt, no settings") << K(ContentKind::jwt) << QString() << QString() << false
                                          << "jwt.decode";
        QTest::newRow("no content kind: plain text, first row") << K() << QString() << QString() << true
                                                                << "case.camel";
        QTest::newRow("url has no default") << K(ContentKind::url) << QString() << QString() << true
                                            << "url.query-json";
    }

    void defaultActionIsPreselected()
    {
        QFETCH(std::optional<ContentKind>, contentKind);
        QFETCH(QString, chosenDefault);
        QFETCH(QString, query);
        QFETCH(bool, withSettings);
        QFETCH(QString, highlighted);

        // A second palette over the same coordinator, differing only in having no settings store.
        ActionPalette bare(f->coordinator, f->fakes.clock, nullptr);
        ActionPalette &palette = withSettings ? f->palette : bare;
        if (!chosenDefault.isEmpty()) {
            // Picks the setting that belongs to the row's content kind. The optional can be
            // dereferenced because the rows that choose a default all have a kind, and timestamp
            // is what remains after json and jwt.
            const DefaultActionKey key = *contentKind == ContentKind::json ? DefaultActionKey::json
                : *contentKind == ContentKind::jwt                         ? DefaultActionKey::jwt
                                                                           : DefaultActionKey::timestamp;
            // Stored before the palette opens, since the preselection has to find it when the rows
            // are first listed.
            f->settings.set(defaultActionSetting(key), chosenDefault);
        }
        palette.setClip(PaletteFixture::clip(QStringLiteral("text"), contentKind));
        palette.openPalette();
        palette.setPaletteQuery(query);
        QVERIFY(palette.selectedTransform());
        QCOMPARE(palette.selectedTransform()->id(), highlighted);
    }

    // A changed query searches again and puts the highlight back on the first row, wherever it
    // was. A query without matches leaves no highlight and no preview.
    void typingResearchesAndHighlightsTheTop()
    {
        f->open(PaletteFixture::clip(QStringLiteral("aGVsbG8="), ContentKind::base64));
        QSignalSpy results(&f->palette, &ActionPalette::paletteResultsChanged);
        f->palette.setPaletteQuery(QStringLiteral("b64"));
        // One change of the query gives one signal, so a view rebuilds its rows once per
        // keystroke.
        QCOMPARE(results.count(), 1);
        QCOMPARE(f->resultIDs(),
                 (QStringList{"base64.decode", "base64.encode", "base64url.encode"}));
        f->palette.selectPaletteIndex(2);
        // The trailing blank makes this a different query, so the highlight moves from row 2 back
        // to row 0.
        f->palette.setPaletteQuery(QStringLiteral("b64 "));
        QCOMPARE(f->palette.paletteIndex(), 0);

        f->palette.setPaletteQuery(QStringLiteral("tsr"));
        QVERIFY(f->palette.paletteResults().isEmpty());
        QVERIFY(!f->palette.selectedTransform());
        QVERIFY(!f->palette.palettePreview());
    }

    void previewShowsTheOutputOfTheHighlightedTransform()
    {
        f->open(PaletteFixture::clip(jsonText, ContentKind::json));
        QVERIFY(f->palette.palettePreview());
        // A preview exists as soon as the palette opens, before any result has arrived. It holds
        // the original text with neither output nor error, which is the computing state.
        QCOMPARE(*f->palette.palettePreview(), (PalettePreview{jsonText, std::nullopt, std::nullopt}));
        QTRY_VERIFY(!f->palette.palettePreview()->isComputing());
        QCOMPARE(f->palette.palettePreview()->output, expectedOutput("json.pretty", jsonText));

        f->palette.movePaletteSelection(1);
        QCOMPARE(f->highlightedID(), QStringLiteral("json.minify"));
        // Moving the highlight drops the old output at once, so the pretty-printed text is never
        // shown beside the minify row.
        QVERIFY(f->palette.palettePreview()->isComputing());
        QTRY_COMPARE(f->palette.palettePreview()->output, expectedOutput("json.minify", jsonText));
    }

    void previewShowsFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("error");
        QTest::newRow("invalid json") << "{\"a\":" << "format json" << "Not valid JSON";
        QTest::newRow("invalid base64") << "@@@@" << "base64 decode" << "Not valid Base64";
        // Trimming succeeds here but leaves an empty string, and an empty output is reported as an
        // error instead of being shown as a blank preview.
        QTest::newRow("empty output") << "  \n\t " << "trim" << "Nothing to transform";
        QTest::newRow("only blank lines") << "\n\n\n" << "remove blank" << "Nothing to transform";
    }

    void previewShowsFailures()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, error);
        f->open(PaletteFixture::clip(text));
        f->palette.setPaletteQuery(query);
        // The preview is tested for presence before it is dereferenced, as the condition is
        // evaluated repeatedly while the event loop runs.
        QTRY_VERIFY(f->palette.palettePreview() && !f->palette.palettePreview()->isComputing());
        QCOMPARE(*f->palette.palettePreview(), (PalettePreview{text, std::nullopt, error}));
    }

    // The limit counts UTF-8 bytes and is inclusive: 262,144 bytes are still previewed, 262,145
    // are not.
    void previewIsRefusedAboveTheLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        const QString ascii(ActionPalette::previewByteLimit, QLatin1Char('a'));
        // Half as many characters at two bytes each: 131,072 × 2 = 262,144 bytes, exactly the
        // limit.
        const QString twoByte(ActionPalette::previewByteLimit / 2, QChar(0x00E9));
        QTest::newRow("262,144 ASCII bytes") << ascii << false;
        QTest::newRow("one byte more") << ascii + QLatin1Char('a') << true;
        QTest::newRow("262,144 bytes of two-byte characters") << twoByte << false;
        QTest::newRow("one byte more after them") << twoByte + QLatin1Char('a') << true;
        // Fewer UTF-16 units than the limit, more bytes.
        QTest::newRow("three-byte characters") << QString(100'000, QChar(0x4E2D)) << true;
    }

    void previewIsRefusedAboveTheLimit()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        f->open(PaletteFixture::clip(text));
        f->palette.setPaletteQuery(QStringLiteral("upper snake"));
        // left() counts UTF-16 units, which equals counting characters here because each character
        // in these rows is a single unit.
        const QString original = text.left(ActionPalette::originalCharacterLimit);
        if (refused) {
            // Read without waiting: the refusal is decided on the spot and never goes through the
            // computing state.
            QCOMPARE(*f->palette.palettePreview(),
                     (PalettePreview{original, std::nullopt, QStringLiteral("Too large to preview")}));
            // Applying still runs on the whole text.
            f->palette.applySelectedTransform(true);
            f->finish();
            QCOMPARE(f->fakes.pasteboard.writes.size(), 1);
            // The limit guards the preview alone, so the pasted output covers the full text,
            // beyond both the byte limit and the shortened original.
            QCOMPARE(f->fakes.pasteboard.current->string, expectedOutput("case.upper-snake", text));
        } else {
            QTRY_VERIFY(!f->palette.palettePreview()->isComputing());
            QCOMPARE(f->palette.palettePreview()->original, original);
            QCOMPARE(f->palette.palettePreview()->output, expectedOutput("case.upper-snake", text));
        }
    }

    // The original is shortened by what a reader sees as characters. The emoji is three surrogate
    // pairs joined by two U+200D, so cutting at 400 UTF-16 units would leave half of its first
    // pair.
    void originalKeepsWholeCharacters()
    {
        // 399 letters, then a family emoji of seven UTF-16 units as the 400th character.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        const QString text = QString(399, QLatin1Char('x')) + family + QStringLiteral("tail");
        f->open(PaletteFixture::clip(text));
        QCOMPARE(f->palette.palettePreview()->original, QString(399, QLatin1Char('x')) + family);
    }

    // Results of rows the highlight has already left must be discarded, in whatever order the pool
    // finishes them.
    void onlyTheFinallyHighlightedPreviewLands()
    {
        f->open(PaletteFixture::clip(jsonText, ContentKind::json));
        QList<std::optional<QString>> outputs;
        // Connected after opening, so the computing state set by open() is not recorded, but a
        // late result of the first row would be.
        connect(&f->palette, &ActionPalette::palettePreviewChanged, this, [&] {
            if (f->palette.palettePreview())
                outputs.append(f->palette.palettePreview()->output);
        });
        for (int step = 0; step < 4; ++step)
            f->palette.movePaletteSelection(1);
        const QString last = f->highlightedID();
        PaletteFixture::settle();
        // One entry means the four moves emitted nothing themselves: the preview was computing for
        // the same original before and after each, so its value did not change. Only the last
        // row's output is a change.
        QCOMPARE(outputs, (QList<std::optional<QString>>{expectedOutput(last, jsonText)}));

        // Up on the first row keeps the highlight and restarts the preview.
        f->palette.selectPaletteIndex(0);
        PaletteFixture::settle();
        QSignalSpy changed(&f->palette, &ActionPalette::palettePreviewChanged);
        QSignalSpy index(&f->palette, &ActionPalette::paletteIndexChanged);
        f->palette.movePaletteSelection(-1);
        QCOMPARE(index.count(), 0);
        QVERIFY(f->palette.palettePreview()->isComputing());
        PaletteFixture::settle();
        // The two changes are the finished preview going back to computing, and then the new
        // output arriving.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(f->palette.palettePreview()->output, expectedOutput(f->highlightedID(), jsonText));
    }

    // Closing while the first preview is still being computed: the late result must not bring a
    // preview back to a closed palette.
    void closingDropsThePreview()
    {
        f->open(PaletteFixture::clip(jsonText, ContentKind::json));
        f->palette.closePalette();
        PaletteFixture::settle();
        QVERIFY(!f->palette.palettePreview());
        QVERIFY(f->palette.paletteResults().isEmpty());

        // Reopening starts from an empty query.
        f->palette.openPalette();
        f->palette.setPaletteQuery(QStringLiteral("minify"));
        f->palette.closePalette();
        f->palette.openPalette();
        QVERIFY(f->palette.paletteQuery().isEmpty());
        // With the query gone the default action is preselected again; the minify row matched
        // before closing is not remembered.
        QCOMPARE(f->highlightedID(), QStringLiteral("json.pretty"));
    }

    void textLoadedLaterStartsThePreviewInPlace()
    {
        PaletteClip clip = PaletteFixture::clip(jsonText, ContentKind::json);
        // Stands for a clip whose text has not been read yet. The rows depend on the content kind
        // alone, so they can be listed and moved through, but there is nothing to preview.
        clip.text.reset();
        f->open(clip);
        f->palette.movePaletteSelection(1);
        QVERIFY(!f->palette.palettePreview());
        clip.text = jsonText;
        // Same id as before, so this counts as an update of the selected clip: the highlight stays
        // on the second row instead of returning to the default.
        f->palette.setClip(clip);
        QCOMPARE(f->highlightedID(), QStringLiteral("json.minify"));
        QTRY_COMPARE(f->palette.palettePreview()->output, expectedOutput("json.minify", jsonText));
    }

    // Expiry is checked against the clock when a preview or an apply starts, not just when the
    // clip is selected. The clip lasts 60 seconds and the clock moves 61, so both must be refused.
    void expiredClipIsNotTransformed()
    {
        PaletteClip clip = PaletteFixture::clip(jsonText, ContentKind::json);
        clip.expiresAt = f->fakes.clock.now().addSecs(60);
        f->open(clip);
        QVERIFY(f->palette.palettePreview());
        f->fakes.clock.advance(std::chrono::seconds(61));
        f->palette.movePaletteSelection(1);
        QVERIFY(!f->palette.palettePreview());
        f->palette.applySelectedTransform(false);
        f->finish();
        QVERIFY(f->fakes.pasteboard.writes.isEmpty());
    }

    void applyPastesTheOutput_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<int>("keystrokes");
        QTest::addColumn<QStringList>("statusNotices");
        QTest::newRow("with accessibility") << true << 1 << QStringList();
        // Without the permission no key press can be sent, but the output is still written to the
        // clipboard and a status notice tells the user to expect a copy only.
        QTest::newRow("without accessibility")
            << false << 0 << QStringList{PasteCoordinator::copiedOnlyNotice(false)};
    }

    void applyPastesTheOutput()
    {
        QFETCH(bool, trusted);
        QFETCH(int, keystrokes);
        QFETCH(QStringList, statusNotices);
        // Set before applying, because it decides whether the paste ends with a keystroke.
        f->fakes.trust.trusted = trusted;
        f->open(PaletteFixture::clip(jsonText, ContentKind::json));
        f->palette.applySelectedTransform(false);
        // True right after the call, as the result cannot be delivered before the event loop runs.
        QVERIFY(f->palette.isApplying());
        f->finish();

        QVERIFY(!f->palette.paletteOpen());
        QCOMPARE(f->hides, 1);
        QCOMPARE(f->fakes.pasteboard.writes.size(), 1);
        const PasteboardItem &item = f->fakes.pasteboard.writes.first();
        QCOMPARE(item.string, expectedOutput("json.pretty", jsonText));
        QVERIFY(item.data.isEmpty()); // plain text
        // The marker labels the write as the program's own.
        QVERIFY(item.markers.contains(QString(PasteboardMarker::internal)));
        QCOMPARE(f->fakes.keystrokes.posts.size(), keystrokes);
        QCOMPARE(f->statusNotices, statusNotices);
        QVERIFY(f->notices.shown.isEmpty());
    }

    // Copying ends like a paste, with the palette closed and the panel hidden once, but sends no
    // keystroke. No notice is due either, since a copy is all that was asked for.
    void copyOnlyWritesAndHides()
    {
        f->open(PaletteFixture::clip(QStringLiteral("Hello World"), ContentKind::plainText));
        f->palette.setPaletteQuery(QStringLiteral("snake"));
        f->palette.applySelectedTransform(true);
        f->finish();
        QVERIFY(!f->palette.paletteOpen());
        QCOMPARE(f->hides, 1);
        QCOMPARE(f->fakes.pasteboard.writes.size(), 1);
        QCOMPARE(f->fakes.pasteboard.current->string, QStringLiteral("hello_world"));
        QVERIFY(f->fakes.keystrokes.posts.isEmpty());
        QVERIFY(f->statusNotices.isEmpty());
        QVERIFY(f->notices.shown.isEmpty());
    }

    // The panel hides only after a successful transform. On failure the error takes the place of
    // the preview and isApplying() is cleared, so the user can choose another row.
    void failedApplyStaysOpenWithTheError()
    {
        const QString broken = QStringLiteral("{\"a\": [1, 2,");
        f->open(PaletteFixture::clip(broken, ContentKind::json));
        f->palette.applySelectedTransform(false);
        f->finish();
        QVERIFY(f->palette.paletteOpen());
        QCOMPARE(*f->palette.palettePreview(), (PalettePreview{broken, std::nullopt, QStringLiteral("Not valid JSON")}));
        QVERIFY(f->fakes.pasteboard.writes.isEmpty());
        QCOMPARE(f->hides, 0);
        QVERIFY(!f->palette.isApplying());
    }

    void emptyOutputLeavesTheClipboardAlone_data()
    {
        QTest::addColumn<bool>("copyOnly");
        QTest::newRow("paste") << false;
        QTest::newRow("copy only") << true;
    }

    void emptyOutputLeavesTheClipboardAlone()
    {
        QFETCH(bool, copyOnly);
        PasteboardItem before;
        before.string = QStringLiteral("what the user had");
        // Placed directly in the fake, not through a write, so the list of writes stays empty
        // unless the palette adds to it.
        f->fakes.pasteboard.current = before;
        f->open(PaletteFixture::clip(QStringLiteral(" \n \n"), ContentKind::plainText));
        f->palette.setPaletteQuery(QStringLiteral("trim"));
        f->palette.applySelectedTransform(copyOnly);
        f->finish();
        QCOMPARE(f->fakes.pasteboard.current, std::optional(before));
        QVERIFY(f->fakes.pasteboard.writes.isEmpty());
        QVERIFY(f->fakes.keystrokes.posts.isEmpty());
        QCOMPARE(f->hides, 0);
        QVERIFY(f->palette.paletteOpen());
        QCOMPARE(f->palette.palettePreview()->error, QStringLiteral("Nothing to transform"));
        QVERIFY(f->notices.shown.isEmpty());
    }

    void secondApplyWhileOneRunsDoesNothing_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("return twice") << false;
        QTest::newRow("double click on a row") << true;
    }

    // While one apply is pending a further one is ignored, so two quick presses give one write,
    // one keystroke and one hide.
    void secondApplyWhileOneRunsDoesNothing()
    {
        QFETCH(bool, doubleClick);
        f->open(PaletteFixture::clip(jsonText, ContentKind::json));
        for (int press = 0; press < 2; ++press) {
            // A double click selects the row before each apply. Selecting the same row again must
            // neither cancel the running apply nor open the way for a second.
            if (doubleClick)
                f->palette.selectPaletteIndex(1);
            f->palette.applySelectedTransform(false);
        }
        f->finish();
        QCOMPARE(f->fakes.pasteboard.writes.size(), 1);
        QCOMPARE(f->fakes.keystrokes.posts.size(), 1);
        QCOMPARE(f->hides, 1);
    }

    // An apply belongs to the opening and the clip it was started on. If either has changed by the
    // time the result arrives, the result is dropped without touching the clipboard or hiding the
    // panel.
    void staleApplyIsDropped_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("escape") << "close";
        QTest::newRow("panel hidden") << "hide";
        QTest::newRow("locked") << "lock";
        QTest::newRow("another clip selected") << "select";
        QTest::newRow("closed and opened again") << "reopen";
        QTest::newRow("clip became masked") << "mask";
    }

    void staleApplyIsDropped()
    {
        QFETCH(QString, meanwhile);
        PaletteClip clip = PaletteFixture::clip(jsonText, ContentKind::json);
        f->open(clip);
        f->palette.applySelectedTransform(false);
        if (meanwhile == u"close" || meanwhile == u"hide") {
            f->palette.closePalette();
        } else if (meanwhile == u"lock") {
            f->palette.setLocked(true);
        } else if (meanwhile == u"select") {
            // The text is identical and the id differs, so comparing texts would not be enough to
            // notice the change.
            f->palette.setClip(PaletteFixture::clip(jsonText, ContentKind::json, 2));
        } else if (meanwhile == u"reopen") {
            f->palette.closePalette();
            f->palette.openPalette();
            // Reopening starts without a pending apply, otherwise the old one would block the new
            // opening until its result came in.
            QVERIFY(!f->palette.isApplying());
        } else if (meanwhile == u"mask") {
            // The opposite case: the id stays the same, and the change to masked alone must stop
            // the paste.
            clip.isMasked = true;
            f->palette.setClip(clip);
        }
        f->finish();
        QVERIFY(f->fakes.pasteboard.writes.isEmpty());
        QVERIFY(f->fakes.keystrokes.posts.isEmpty());
        QCOMPARE(f->hides, 0);

        if (meanwhile == u"reopen") {
            // The new opening applies on its own.
            f->palette.applySelectedTransform(true);
            f->finish();
            // A total of one write also shows that the earlier apply did not come through late.
            QCOMPARE(f->fakes.pasteboard.writes.size(), 1);
        }
    }

    // The transform is fixed when the apply starts. Moving the highlight afterwards changes the
    // preview but neither redirects nor cancels the running apply.
    void applyUsesTheTransformHighlightedWhenItBegan()
    {
        f->open(PaletteFixture::clip(jsonText, ContentKind::json));
        f->palette.applySelectedTransform(true);
        f->palette.movePaletteSelection(1);
        f->finish();
        QCOMPARE(f->fakes.pasteboard.current->string, expectedOutput("json.pretty", jsonText));
    }

    // Destroying the palette while its transform may still be running on the pool: the result must
    // find no receiver, so neither the paste nor the onHide callback happens.
    void resultsOfAGonePaletteAreDropped()
    {
        auto palette = std::make_unique<ActionPalette>(f->coordinator, f->fakes.clock, &f->settings);
        palette->onHide = [this] { ++f->hides; };
        palette->setClip(PaletteFixture::clip(jsonText, ContentKind::json));
        palette->openPalette();
        palette->applySelectedTransform(false);
        palette.reset();
        f->finish();
        QVERIFY(f->fakes.pasteboard.writes.isEmpty());
        QCOMPARE(f->hides, 0);
    }

    void timestampsUseTheZoneOfTheSettings()
    {
        const QString seconds = QStringLiteral("1700000000");
        // Stored before opening, so that the transforms listed for the clip are already made for
        // UTC.
        f->settings.set(SettingsKey::timestampZone, TimestampZone(TimestampZone::utc).rawValue());
        f->open(PaletteFixture::clip(seconds, ContentKind::timestamp));
        QCOMPARE(f->highlightedID(), QStringLiteral("time.iso"));
        QTRY_VERIFY(!f->palette.palettePreview()->isComputing());
        QCOMPARE(f->palette.palettePreview()->output,
                 Transforms::transform(QStringLiteral("time.iso"), TimestampZone::utc)->apply(seconds));
        // A literal as well as the computed value: it holds whatever the machine's own zone is,
        // and would show an error shared by the palette and the direct call.
        QCOMPARE(f->palette.palettePreview()->output, QStringLiteral("2023-11-14T22:13:20Z"));
    }

    // The stored kind is only "text"; the palette clip takes its display kind code and content
    // kind json from the listed item. The text is passed separately, and the expiry is carried
    // over from the item.
    void clipOfAListedItem()
    {
        ClipRecord record;
        record.id = 42;
        record.kind = QStringLiteral("text");
        record.text = jsonText;
        record.expiresAt = 1'800'000'000;
        const QDateTime now = f->fakes.clock.now();
        const ClipItem item = *ClipItem::make(record, std::nullopt, true, now);
        const PaletteClip clip = PaletteClip::of(item, record.text);
        QCOMPARE(clip.id, 42);
        QCOMPARE(clip.kind, ClipDisplayKind::code);
        QCOMPARE(clip.contentKind, std::optional<ContentKind>(ContentKind::json));
        QCOMPARE(clip.text, record.text);
        QCOMPARE(clip.expiresAt, item.expiresAt);
        QVERIFY(!clip.isMasked);
    }

    void errorTexts_data()
    {
        // Held as int so that -1, which is no TransformError case, can stand for an exception of
        // another type.
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        using C = TransformError::Case;
        QTest::newRow("json") << int(C::invalidJSON) << "Not valid JSON";
        QTest::newRow("base64") << int(C::invalidBase64) << "Not valid Base64";
        QTest::newRow("utf8") << int(C::notUTF8Text) << "Result is not UTF-8 text";
        QTest::newRow("jwt") << int(C::invalidJWT) << "Not a valid JWT";
        QTest::newRow("timestamp") << int(C::invalidTimestamp) << "Not a recognised timestamp";
        QTest::newRow("url") << int(C::invalidURLEncoding) << "Invalid percent-encoding";
        QTest::newRow("empty") << int(C::emptyInput) << "Nothing to transform";
        QTest::newRow("anything else") << -1 << "Could not apply this action";
    }

    void errorTexts()
    {
        QFETCH(int, error);
        QFETCH(QString, text);
        // paletteErrorText takes an exception_ptr, so a foreign exception such as runtime_error
        // has to fall back to the general message without its own text being shown.
        const std::exception_ptr thrown = error < 0
            ? std::make_exception_ptr(std::runtime_error("boom"))
            : std::make_exception_ptr(TransformError{TransformError::Case(error), 7});
        QCOMPARE(ActionPalette::paletteErrorText(thrown), text);
    }
};

// Supplies main() with an application object for the event loop. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_ActionPalette)
#include "tst_ActionPalette.moc"
