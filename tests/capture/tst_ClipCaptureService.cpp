#include "capture/ClipCaptureService.h"
#include "capture/PasteboardMarker.h"
#include "capture/PasteboardReadError.h"
#include "guard/SecretMasker.h"
#include "platform/ClockTimer.h"
#include "search/ClipSearch.h"
#include "records/ContentHash.h"
#include "storage/EncryptedImageStore.h"
#include "records/NewClip.h"

#include "CaptureServiceFixture.h"
#include "EventWaits.h"
#include "SessionLog.h"
#include "TestImages.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

namespace {

// Named in copies whose type list is written by hand, where the list has to announce the plain
// text along with the richer type or the marker under test.
const QString plainType = QStringLiteral("public.utf8-plain-text");
// Must equal the source a new fixture reports: plainCopyIsStored sets no source and still expects
// this one. It is also what entry() falls back on.
const QString editor = QStringLiteral("org.example.Editor");
using DataByType = QHash<QString, QByteArray>;

// Builds the row expected in the guard log. Leaving the source out means the usual editor, while
// passing an empty optional expects a row without a source, as the sourceless row of skipsAndDrops
// does.
GuardLogEntry entry(const QDateTime &date, const QString &rule, std::optional<QString> source = editor)
{
    return GuardLogEntry{date, rule, std::move(source)};
}

// The category is the same in each match, so rows built with this differ in rule, severity, action
// and position, which are what the choice of a label is tested on.
SecretMatch match(const QString &rule, SecretSeverity severity, GuardAction action, qsizetype at, qsizetype length)
{
    return SecretMatch{rule, SecretCategory::apiKey, severity, action, TextRange{at, length}};
}

// Stored clip times are seconds in a double. Dividing as double keeps the milliseconds as a
// fraction: 1500 ms gives 1.5, where integer division would give 1.
double seconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

// Looks a timer up by object name among the service's children. The result is null when there is
// no such timer, so callers test the pointer before using it unless the timer must exist at that
// point.
ClockTimer *task(ClipCaptureService &service, const char *name)
{
    return service.findChild<ClockTimer *>(QString::fromLatin1(name));
}

} // namespace

// QtTest runs each private slot as a test, apart from the ones ending in _data, which supply the
// rows for the slot of the same name. A row's columns are fetched by name and type, so a renamed
// column or a changed type has to be changed in both slots.
class tst_ClipCaptureService : public QObject
{
    Q_OBJECT

private slots:
    // Store pipeline

    void plainCopyIsStored()
    {
        CaptureServiceFixture f;
        // ignoreMessage does more than silence the line: the test fails if the message does not
        // arrive. It has to be set before the copy that causes it.
        QTest::ignoreMessage(QtDebugMsg, "stored kind=text sensitive=false");
        f.copyText(QStringLiteral("meeting notes"));

        const QList<ClipRecord> clips = f.clips();
        QCOMPARE(clips.size(), 1);
        QCOMPARE(clips.first().kind, QStringLiteral("text"));
        QCOMPARE(clips.first().text, std::optional(QStringLiteral("meeting notes")));
        QCOMPARE(clips.first().sourceBundle, std::optional(editor));
        // Compared for equality with the fixture's time, so the clip must carry the time of that
        // clock and not of the system's.
        QCOMPARE(clips.first().createdAt, seconds(f.now()));
        QVERIFY(!clips.first().sensitive);
        // An ordinary clip carries none of the guard's fields: a masked preview or an expiry here
        // would mean that harmless text was treated as a secret.
        QVERIFY(!clips.first().maskedPreview);
        QVERIFY(!clips.first().expiresAt);
        QVERIFY(f.guardLog().isEmpty());
        QVERIFY(f.events.isEmpty());
    }

    // A large copy is announced once handled, so the program can give its memory back.
    void largeCopiesAreAnnounced_data()
    {
        QTest::addColumn<qsizetype>("characters");
        QTest::addColumn<int>("announced");
        QTest::newRow("small") << qsizetype(1000) << 0;
        // A QChar takes two bytes, so half of largeClipBytes in characters is exactly the limit in
        // bytes. This row is one character, or two bytes, below it, and the next row shows that
        // the limit itself already counts as large.
        QTest::newRow("just below") << qsizetype(ClipCaptureService::largeClipBytes / 2 - 1) << 0;
        QTest::newRow("large") << qsizetype(ClipCaptureService::largeClipBytes / 2) << 1;
    }

    void largeCopiesAreAnnounced()
    {
        QFETCH(qsizetype, characters);
        QFETCH(int, announced);
        CaptureServiceFixture f;
        QSignalSpy spy(f.service.get(), &ClipCaptureService::largeClipHandled);
        QTest::ignoreMessage(QtDebugMsg, "stored kind=text sensitive=false");
        f.copyText(QString(characters, u'a'));
        QCOMPARE(f.clips().size(), 1);
        // The signal may arrive after the clip is stored, hence the waiting comparison. For the
        // rows expecting 0 it passes at once and proves little, so pending events are then
        // delivered and the count is read again, which also catches a second announcement.
        QTRY_COMPARE(spy.count(), announced);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), announced);
    }

    void richAndFileCopiesKeepTheirKind()
    {
        CaptureServiceFixture f;
        // The HTML goes into the rich data and the plain string beside it becomes the clip's text,
        // so the tags do not end up in the text.
        f.access->copy({QStringLiteral("public.html"), plainType}, QStringLiteral("Hello world"),
                       {{QStringLiteral("public.html"), "<p>Hello <b>world</b></p>"}});
        f.poll();
        // The plain string says just "a.txt", yet the stored text is expected to be the full local
        // paths, one per line. The second name contains a space to show that the paths are stored
        // decoded and not as percent-encoded URLs.
        f.access->copy({QStringLiteral("public.file-url"), plainType}, QStringLiteral("a.txt"), {},
                       {QUrl::fromLocalFile(QStringLiteral("/home/u/a.txt")),
                        QUrl::fromLocalFile(QStringLiteral("/home/u/b c.txt"))});
        f.poll();

        const QList<ClipRecord> clips = f.clips();
        QCOMPARE(clips.size(), 2);
        // The later copy is listed first, so index 1 is the HTML clip and index 0 the files.
        QCOMPARE(clips.at(1).kind, QStringLiteral("html"));
        QCOMPARE(clips.at(1).richBlob, std::optional(QByteArray("<p>Hello <b>world</b></p>")));
        QCOMPARE(clips.at(1).text, std::optional(QStringLiteral("Hello world")));
        QCOMPARE(clips.at(0).kind, QStringLiteral("file"));
        QCOMPARE(clips.at(0).text, std::optional(QStringLiteral("/home/u/a.txt\n/home/u/b c.txt")));
    }

    // Every way a change is kept out of the store, with its trace in the guard log.
    void skipsAndDrops_data()
    {
        QTest::addColumn<QStringList>("extraTypes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("source");
        QTest::addColumn<GuardSettings>("settings");
        QTest::addColumn<QString>("expectedRule"); // empty: no entry
        // The number in the line counts the plain text type as well as the extra ones: no marker
        // gives 1, one marker gives 2, two markers give 3.
        QTest::addColumn<QString>("expectedLine");
        // Tells whether the text itself may be fetched. Markers and excluded applications are
        // decided without reading it, while a secret to be dropped can be recognised only by
        // reading.
        QTest::addColumn<bool>("contentRead");

        const GuardSettings defaults = GuardSettings::defaults();
        // With the default settings the same key is stored masked, as caughtSecretsAreStoredMasked
        // shows, so the drop has to be asked for by category.
        GuardSettings cloudDropped = defaults;
        cloudDropped.categoryActions.insert(SecretCategory::cloudKey, GuardAction::drop);
        GuardSettings otpDropped = defaults;
        otpDropped.categoryActions.insert(SecretCategory::otp, GuardAction::drop);
        const std::optional<QString> noSource;

        QTest::newRow("concealed") << QStringList{PasteboardMarker::concealed} << QStringLiteral("hunter2")
                                   << std::optional(editor) << defaults << QStringLiteral("concealed")
                                   << QStringLiteral("skipped change (concealed), 2 types") << false;
        // A missing source must not hide the entry: the rule is still logged, with an empty
        // source.
        QTest::newRow("concealed without a source")
            << QStringList{PasteboardMarker::concealed} << QStringLiteral("hunter2") << noSource << defaults
            << QStringLiteral("concealed") << QStringLiteral("skipped change (concealed), 2 types") << false;
        QTest::newRow("transient") << QStringList{PasteboardMarker::transient} << QStringLiteral("draft")
                                   << std::optional(editor) << defaults << QStringLiteral("transient")
                                   << QStringLiteral("skipped change (transient), 2 types") << false;
        QTest::newRow("our own paste") << QStringList{PasteboardMarker::internal} << QStringLiteral("pasted")
                                       << std::optional(editor) << defaults << QString()
                                       << QStringLiteral("skipped change (internal), 2 types") << false;
        // The internal marker outranks the concealed one: the change is skipped as internal and
        // leaves no guard entry. This row lists the concealed marker first and the next row lists
        // it last, so the outcome may not depend on the order of the types.
        QTest::newRow("our own paste of a secret")
            << QStringList{PasteboardMarker::concealed, PasteboardMarker::internal} << QStringLiteral("hunter2")
            << std::optional(editor) << defaults << QString()
            << QStringLiteral("skipped change (internal), 3 types") << false;
        QTest::newRow("the former product's paste of a secret")
            << QStringList{PasteboardMarker::legacyInternal, PasteboardMarker::concealed} << QStringLiteral("hunter2")
            << std::optional(editor) << defaults << QString()
            << QStringLiteral("skipped change (internal), 3 types") << false;
        QTest::newRow("the former product's paste")
            << QStringList{PasteboardMarker::legacyInternal} << QStringLiteral("pasted") << std::optional(editor)
            << defaults << QString() << QStringLiteral("skipped change (internal), 2 types") << false;
        QTest::newRow("auto-generated") << QStringList{PasteboardMarker::autoGenerated} << QStringLiteral("x")
                                        << std::optional(editor) << defaults << QStringLiteral("auto-generated")
                                        << QStringLiteral("skipped change (auto-generated), 2 types") << false;
        QTest::newRow("excluded application") << QStringList{} << QStringLiteral("vault entry")
                                              << std::optional(QStringLiteral("com.bitwarden.desktop")) << defaults
                                              << QStringLiteral("excluded-app")
                                              << QStringLiteral("skipped change (excluded-app), 1 types") << false;
        // The identifier is written in capitals to show that exclusion compares without regard to
        // case.
        QTest::newRow("excluded application in another case")
            << QStringList{} << QStringLiteral("vault entry") << std::optional(QStringLiteral("ORG.KEEPASSXC.KEEPASSXC"))
            << defaults << QStringLiteral("excluded-app") << QStringLiteral("skipped change (excluded-app), 1 types")
            << false;
        QTest::newRow("secret whose action is drop")
            << QStringList{} << QStringLiteral("key ") + awsKeyID() << std::optional(editor) << cloudDropped
            << QStringLiteral("aws-access-key-id") << QStringLiteral("dropped kind=text") << true;
        // The code is wrapped in a space and a newline, so recognition has to ignore white space
        // around it. The source matters as well: it is the messages application the code is
        // expected from.
        QTest::newRow("one-time code dropped")
            << QStringList{} << QStringLiteral(" 482913\n") << std::optional(QStringLiteral("com.apple.MobileSMS"))
            << otpDropped << QStringLiteral("otp") << QStringLiteral("dropped kind=text") << true;
    }

    void skipsAndDrops()
    {
        QFETCH(QStringList, extraTypes);
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, source);
        QFETCH(GuardSettings, settings);
        QFETCH(QString, expectedRule);
        QFETCH(QString, expectedLine);
        QFETCH(bool, contentRead);

        CaptureServiceFixture f(settings);
        f.source = source;
        // Forgets reads made while the fixture was set up, so that the check below sees those of
        // this copy alone.
        f.access->reads.clear();
        QTest::ignoreMessage(QtDebugMsg, qPrintable(expectedLine));
        f.copyText(text, extraTypes);

        QVERIFY(f.clips().isEmpty());
        // This guards the order of work: if the service fetched the string before looking at
        // markers and source, the skipped rows would fail here although nothing was stored.
        QCOMPARE(f.access->contentReads().contains(QStringLiteral("string")), contentRead);
        // A single expected list serves both the stored log and the events, so the two must agree
        // in rule, source and time. For the internal rows both have to be empty.
        const QList<GuardLogEntry> expected =
            expectedRule.isEmpty() ? QList<GuardLogEntry>{} : QList<GuardLogEntry>{entry(f.now(), expectedRule, source)};
        QCOMPARE(f.guardLog(), expected);
        QCOMPARE(f.events, expected);
    }

    // What a desktop session's log keeps of each copy: nothing. Which application a copy
    // came from and whether it held a secret are debugging lines only.
    void copiesLeaveNoLineInTheSessionLog_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<std::optional<QString>>("plain");
        QTest::addColumn<DataByType>("data");
        QTest::addColumn<GuardSettings>("settings");
        QTest::addColumn<int>("stored");

        const GuardSettings defaults = GuardSettings::defaults();
        GuardSettings cloudDropped = defaults;
        cloudDropped.categoryActions.insert(SecretCategory::cloudKey, GuardAction::drop);
        const QString png = QStringLiteral("public.png");
        const QString rtf = QStringLiteral("public.rtf");
        const std::optional<QString> none;
        QTest::newRow("text") << QStringList{plainType} << std::optional(QStringLiteral("notes")) << DataByType{}
                              << defaults << 1;
        QTest::newRow("caught secret, masked") << QStringList{plainType} << std::optional(QStringLiteral("key ") + awsKeyID())
                                               << DataByType{} << defaults << 1;
        QTest::newRow("caught secret, dropped") << QStringList{plainType}
                                                << std::optional(QStringLiteral("key ") + awsKeyID()) << DataByType{}
                                                << cloudDropped << 0;
        QTest::newRow("concealed") << QStringList{plainType, PasteboardMarker::concealed}
                                   << std::optional(QStringLiteral("hunter2")) << DataByType{} << defaults << 0;
        QTest::newRow("our own paste") << QStringList{plainType, PasteboardMarker::internal}
                                       << std::optional(QStringLiteral("pasted")) << DataByType{} << defaults << 0;
        QTest::newRow("image") << QStringList{png} << none << DataByType{{png, pngOf(8, 8, qRgb(1, 2, 3))}} << defaults
                               << 1;
        // The first 40 bytes of a valid PNG: enough to look like a picture, too few to decode.
        // Nothing is stored, and even this failure must stay out of the session log.
        QTest::newRow("image that does not decode")
            << QStringList{png} << none << DataByType{{png, pngOf(8, 8, qRgb(1, 2, 3)).left(40)}} << defaults << 0;
        QTest::newRow("nothing readable") << QStringList{rtf} << none << DataByType{{rtf, "not rtf"}} << defaults << 0;
    }

    void copiesLeaveNoLineInTheSessionLog()
    {
        QFETCH(QStringList, types);
        QFETCH(std::optional<QString>, plain);
        QFETCH(DataByType, data);
        QFETCH(GuardSettings, settings);
        QFETCH(int, stored);

        CaptureServiceFixture f(settings);
        SessionLog log;
        f.access->copy(types, plain, data);
        f.poll();
        // Checked before the log, because an empty log would prove nothing if the row had not
        // taken its intended path, such as a secret being masked (1 clip) or dropped (0 clips).
        QCOMPARE(f.clips().size(), stored);
        QCOMPARE(log.lines(), QStringList());
    }

    void caughtSecretsAreStoredMasked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("source");
        QTest::addColumn<QString>("rule");
        // An empty value means that the clip is masked but stays. The three rows cover 30 seconds
        // for self-destruction, no expiry for plain masking and 60 seconds for a one-time code.
        QTest::addColumn<std::optional<qint64>>("expiresAfter"); // seconds
        QTest::addColumn<QString>("secret");
        // In the first two rows this is a harmless word beside the secret, so finding nothing
        // shows that the whole clip is kept out of search and not just its secret part.
        QTest::addColumn<QString>("searchWord");

        QTest::newRow("self-destructing cloud key")
            << QStringLiteral("deploy with ") + awsKeyID() + QStringLiteral(" tonight") << std::optional(editor)
            << QStringLiteral("aws-access-key-id") << std::optional<qint64>(30) << awsKeyID()
            << QStringLiteral("deploy");
        QTest::newRow("masked payment test key")
            << QStringLiteral("billing ") + stripeTestKey() << std::optional(editor) << QStringLiteral("stripe-test-key")
            << std::optional<qint64>() << stripeTestKey() << QStringLiteral("billing");
        QTest::newRow("one-time code from messages")
            << QStringLiteral("482913") << std::optional(QStringLiteral("com.apple.MobileSMS")) << QStringLiteral("otp")
            << std::optional<qint64>(60) << QStringLiteral("482913") << QStringLiteral("482913");
    }

    void caughtSecretsAreStoredMasked()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, source);
        QFETCH(QString, rule);
        QFETCH(std::optional<qint64>, expiresAfter);
        QFETCH(QString, secret);
        QFETCH(QString, searchWord);

        CaptureServiceFixture f;
        f.source = source;
        QTest::ignoreMessage(QtDebugMsg, "stored kind=text sensitive=true");
        f.copyText(text);

        const QList<ClipRecord> clips = f.clips();
        QCOMPARE(clips.size(), 1);
        const ClipRecord &clip = clips.first();
        QVERIFY(clip.sensitive);
        QCOMPARE(clip.text, std::optional(text)); // the whole text; only the preview is masked
        QCOMPARE(clip.guardRule, std::optional(rule));
        QVERIFY(clip.maskedPreview);
        QVERIFY(!clip.maskedPreview->contains(secret));
        // A one-time code shows a fixed preview, since the code is the whole text and nothing
        // around it could be shown. For other rules the secret's place in the preview is taken by
        // a run of eight bullets (U+2022).
        if (rule == u"otp")
            QCOMPARE(*clip.maskedPreview, ClipCaptureService::otpPreview());
        else
            QVERIFY(clip.maskedPreview->contains(QString(8, QChar(0x2022))));
        // The expiry counts from the moment of the copy. For the cloud key row it is the fixture's
        // present time plus 30.
        if (expiresAfter)
            QCOMPARE(clip.expiresAt, std::optional(seconds(f.now()) + double(*expiresAfter)));
        else
            QVERIFY(!clip.expiresAt);
        QCOMPARE(f.guardLog(), (QList<GuardLogEntry>{entry(f.now(), rule, source)}));
        // Searches the same database that holds the clip, so an empty result means that the
        // sensitive clip was left out of the search and not that it was missing.
        QVERIFY(ClipSearch(*f.database).search(searchWord, 10, 0).isEmpty());
    }

    // Copies one text three times while its category is caught, allowed and caught again. The row
    // is reused each time, so every guard field on it has to be written anew, including the fields
    // that must become empty.
    void aRepeatedCopyTakesTheGuardOutcomeOfTheCategoryNow()
    {
        CaptureServiceFixture f;
        const QString text = QStringLiteral("deploy with ") + awsKeyID();
        // Finds the clip by its text because its place in the list changes with each copy. When no
        // clip matches, a default record without an id comes back, and the last check relies on
        // that to tell that the clip is gone.
        const auto clipOfText = [&] {
            for (const ClipRecord &clip : f.clips())
                if (clip.text == text)
                    return clip;
            return ClipRecord();
        };
        f.copyText(text);
        const ClipRecord first = clipOfText();
        QVERIFY(first.sensitive);
        QVERIFY(first.expiresAt);

        // The category switched off: the same key copied again is an ordinary clip that
        // stays, not one that goes with the first copy's countdown.
        GuardSettings off = GuardSettings::defaults();
        off.categoryActions.insert(SecretCategory::cloudKey, GuardAction::allow);
        // Settling before the next copy makes sure that the copy is judged by the new settings and
        // not by the ones they replace.
        f.service->updateSettings(off);
        f.settle();
        // Puts a second clip in the store. The count of 2 after the repeat then shows that the
        // repeat took over the first row and did not add a third.
        f.copyText(QStringLiteral("something else"));
        f.clock.advance(std::chrono::seconds(5));
        QTest::ignoreMessage(QtDebugMsg, "stored kind=text sensitive=false");
        f.copyText(text);
        const ClipRecord plain = clipOfText();
        QCOMPARE(f.clips().size(), 2);
        QCOMPARE(plain.id, first.id);
        QVERIFY(!plain.sensitive);
        QVERIFY(!plain.expiresAt);
        QVERIFY(!plain.maskedPreview);
        QVERIFY(!plain.guardRule);
        // Clearing the sensitive flag must also bring the text back into search, where the first
        // copy had been left out.
        QCOMPARE(ClipSearch(*f.database).search(QStringLiteral("deploy"), 10, 0).size(), 1);
        // An hour is far beyond the 30-second countdown of the first copy. If its expiry had
        // survived on the row, this pass would delete the clip.
        f.service->runMaintenance(f.now().addSecs(3600));
        f.settle();
        QCOMPARE(clipOfText().id, first.id);

        // Switched on again: the next copy is caught and counts down once more.
        f.service->updateSettings(GuardSettings::defaults());
        f.settle();
        f.clock.advance(std::chrono::seconds(5));
        f.copyText(text);
        const ClipRecord caught = clipOfText();
        QCOMPARE(caught.id, first.id);
        QVERIFY(caught.sensitive);
        QVERIFY(caught.maskedPreview);
        // The countdown starts afresh with this copy. The clock has moved twice by 5 seconds since
        // the first one, so the end lies 40 seconds after that copy and not 30.
        QCOMPARE(caught.expiresAt, std::optional(seconds(f.now()) + 30.0));
        QVERIFY(ClipSearch(*f.database).search(QStringLiteral("deploy"), 10, 0).isEmpty());
        // One second past the expiry, because a clip is still kept at the exact second it expires.
        // The other clip has no expiry and is the one that remains.
        f.service->runMaintenance(f.now().addSecs(31));
        f.settle();
        QCOMPARE(f.clips().size(), 1);
        QVERIFY(!clipOfText().id);
    }

    // The text holds one token and two different keys of the same rule, three matches in all. Two
    // entries are expected: the second key adds none, and the token's rule stands first because it
    // matches first.
    void oneEntryPerRuleInOrderOfFirstMatch()
    {
        CaptureServiceFixture f;
        const QString text = githubToken() + QStringLiteral(" then ") + awsKeyID(u'E') + QStringLiteral(" and ")
            + awsKeyID(u'F');
        f.copyText(text);

        const QList<GuardLogEntry> expected{entry(f.now(), QStringLiteral("github-token")),
                                            entry(f.now(), QStringLiteral("aws-access-key-id"))};
        QCOMPARE(f.guardLog(), expected);
        QCOMPARE(f.events, expected);
        QCOMPARE(f.clips().size(), 1);
        QCOMPARE(f.clips().first().guardRule, std::optional(QStringLiteral("github-token"))); // critical beats high
    }

    // Feeds invented matches straight to the static summary function, without a service or a scan.
    // The ranges, 0 to 4 and 10 to 14, lie inside the 20-letter text that is passed along.
    void maskedSummaryLabel_data()
    {
        QTest::addColumn<QList<SecretMatch>>("matches");
        QTest::addColumn<QString>("rule");

        using S = SecretSeverity;
        using A = GuardAction;
        // The high match has the stronger action and comes earlier, and still loses: severity is
        // compared before action and position.
        QTest::newRow("critical beats high, in either order")
            << QList<SecretMatch>{match("a-high", S::high, A::drop, 0, 4), match("b-critical", S::critical, A::mask, 10, 4)}
            << QStringLiteral("b-critical");
        // With the severity equal, the action decides: self-destruction outranks masking, although
        // the masked match comes first in the text.
        QTest::newRow("equal severity: stronger default action")
            << QList<SecretMatch>{match("masked", S::critical, A::mask, 0, 4),
                                  match("destroyed", S::critical, A::selfDestruct, 10, 4)}
            << QStringLiteral("destroyed");
        QTest::newRow("full tie: the earliest")
            << QList<SecretMatch>{match("first", S::medium, A::mask, 0, 4), match("second", S::medium, A::mask, 10, 4)}
            << QStringLiteral("first");
        // Without a match the clip is taken for a one-time code, which is why an empty list gives
        // a rule name here and a preview of eight bullets instead of an error.
        QTest::newRow("no match: a one-time code") << QList<SecretMatch>{} << QStringLiteral("otp");
    }

    void maskedSummaryLabel()
    {
        QFETCH(QList<SecretMatch>, matches);
        QFETCH(QString, rule);
        const SensitiveSummary summary =
            ClipCaptureService::sensitiveSummary(QStringLiteral("abcdefghijklmnopqrst"), matches);
        QCOMPARE(summary.ruleID, rule);
        if (matches.isEmpty())
            QCOMPARE(summary.maskedPreview, QString(8, QChar(0x2022)));
    }

    void maskedPreviewOfAMegabyteIsShort()
    {
        CaptureServiceFixture f;
        // Family emoji: one character of many code units, so the cut counts characters.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // One family takes 8 code units: three emoji of 2 units each and two joiners of 1.
        // Dividing 1048576 by 8 gives 131072 repeats, so the text stays near a megabyte whatever
        // the length of the sequence.
        const QString text = awsKeyID() + QStringLiteral(" ") + family.repeated(1024 * 1024 / family.size());
        f.copyText(text);

        const ClipRecord clip = f.clips().value(0);
        QCOMPARE(clip.text, std::optional(text));
        QVERIFY(clip.maskedPreview);
        QVERIFY(!clip.maskedPreview->contains(awsKeyID()));
        const QString preview = *clip.maskedPreview;
        // A cut made by code units could fall between the joined emoji. Ending in a complete
        // family shows that the preview stops at a boundary between characters.
        QVERIFY(preview.endsWith(family));
        // The length is measured with the same character count, in which a family is one. Measured
        // as a QString, the preview would be far longer than the limit.
        QCOMPARE(SecretMasker::characterCount(preview), ClipCaptureService::maskedPreviewLength);
    }

    void guardLogIsWrittenBeforeTheClipInAWriteOfItsOwn()
    {
        CaptureServiceFixture f;
        // Notes how many guard-log rows were committed when a clip row arrives.
        f.sql(QStringLiteral("CREATE TABLE probe(n INTEGER)"));
        f.sql(QStringLiteral("CREATE TRIGGER probe_clip AFTER INSERT ON clip BEGIN "
                             "INSERT INTO probe SELECT COUNT(*) FROM guard_log; END"));
        f.copyText(QStringLiteral("token ") + awsKeyID());
        // The trigger counts guard-log rows at the moment the clip arrives. A 1 means that the log
        // row was already there; a 0 would mean that the clip was written first.
        QCOMPARE(f.count(QStringLiteral("SELECT n FROM probe")), 1);

        // A failing insert leaves the guard log written.
        f.sql(QStringLiteral("CREATE TRIGGER refuse_clip BEFORE INSERT ON clip BEGIN "
                             "SELECT RAISE(ABORT, 'refused by the test'); END"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^insert failed: .*refused by the test")));
        // The refused insert is undone, clip row and all. The second log row survives because it
        // was written separately beforehand, and the event for it is sent as well, which makes two
        // of each.
        f.copyText(QStringLiteral("other ") + githubToken());
        QCOMPARE(f.clips().size(), 1);
        QCOMPARE(f.guardLog().size(), 2);
        QCOMPARE(f.guardLog().last().ruleID, QStringLiteral("github-token"));
        QCOMPARE(f.events.size(), 2);
    }

    void failedGuardLogWriteStillStoresTheClip()
    {
        CaptureServiceFixture f;
        // The opposite failure: the log refuses its row while the clip table works. The clip must
        // still be stored with its sensitive flag, so a broken log costs neither the copy nor its
        // protection.
        f.sql(QStringLiteral("CREATE TRIGGER refuse_log BEFORE INSERT ON guard_log BEGIN "
                             "SELECT RAISE(ABORT, 'no log today'); END"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^guard log failed: .*no log today")));
        f.copyText(QStringLiteral("token ") + awsKeyID());
        QCOMPARE(f.clips().size(), 1);
        QVERIFY(f.clips().first().sensitive);
        QCOMPARE(f.events.size(), 1); // told anyway
    }

    // Images

    void imageDeduplication_data()
    {
        QTest::addColumn<bool>("dedupe");
        QTest::addColumn<int>("clipCount");
        QTest::newRow("on: one clip, one file") << true << 1;
        QTest::newRow("off: two clips, two files") << false << 2;
    }

    void imageDeduplication()
    {
        QFETCH(bool, dedupe);
        QFETCH(int, clipCount);

        CaptureServiceFixture f;
        f.service->setDedupeEnabled(dedupe);
        const QByteArray png = pngOf(40, 30, qRgb(10, 200, 30));
        QTest::ignoreMessage(QtDebugMsg, "stored kind=image sensitive=false");
        f.copyImage(png);
        // Moves the time on so that the two copies can be told apart. With deduplication on, the
        // single clip must show the later time as its last use, which proves that the second copy
        // refreshed it.
        f.clock.advance(std::chrono::seconds(60));
        f.copyImage(png);

        const QList<ClipRecord> clips = f.clips();
        QCOMPARE(clips.size(), clipCount);
        // Files are counted as well as rows: a repeated picture must not leave a second sealed
        // file that no clip refers to.
        QCOMPARE(f.imageFiles().size(), clipCount);
        const ClipRecord &newest = clips.first();
        QCOMPARE(newest.kind, QStringLiteral("image"));
        QCOMPARE(newest.text, std::optional(QStringLiteral("Image 40\u00D730")));
        QCOMPARE(newest.lastUsedAt, seconds(f.now()));
        // Compares the beginning only, so the stored hash may go on after the digest of the PNG
        // bytes.
        QVERIFY(newest.contentHash.startsWith(
            digestHexStrings(sha256Digest({QByteArrayView(png)})).join(QString())));
        // The file the row names holds the picture, sealed.
        QCOMPARE(f.database->imageStore().load(*newest.imagePath), png);
        // The stored path begins with a folder, while the listing holds bare names. Taking
        // everything from section 1 on turns "images/x" into "x".
        for (const ClipRecord &clip : clips)
            QVERIFY(f.imageFiles().contains(clip.imagePath->section(u'/', 1)));
    }

    // Long texts get their content hash beside the guard's scan, short ones after it: on
    // both sides of that size the stored hash is the one of the stored fields, and the
    // same copy again is one clip.
    void textHashOnBothSidesOfTheLargeCopySize_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<bool>("withHTML");
        // The lengths sit around this constant: one character below it, exactly on it, and well to
        // either side. An error in joining the two ways of hashing would show at the boundary.
        const qsizetype limit = ClipCaptureService::hashBesideGuardChars;
        for (const bool html : {false, true}) {
            const char *kind = html ? "html" : "text";
            QTest::addRow("%s, short", kind) << qsizetype(40) << html;
            QTest::addRow("%s, one below the size", kind) << limit - 1 << html;
            QTest::addRow("%s, at the size", kind) << limit << html;
            QTest::addRow("%s, 1 MB", kind) << qsizetype(1024 * 1024) << html;
        }
    }

    void textHashOnBothSidesOfTheLargeCopySize()
    {
        QFETCH(qsizetype, length);
        QFETCH(bool, withHTML);

        CaptureServiceFixture f;
        // The phrase has 14 characters, and one extra repeat makes up for the rounding down. For a
        // length of 40, 40 / 14 + 1 is 3 repeats or 42 characters, which are then cut to 40.
        const QString text = QStringLiteral("meeting notes ").repeated(length / 14 + 1).left(length);
        const QByteArray html = "<p>" + text.toUtf8() + "</p>";
        const auto copy = [&] {
            if (withHTML) {
                f.access->copy({QStringLiteral("public.html"), QStringLiteral("public.utf8-plain-text")}, text,
                               {{QStringLiteral("public.html"), html}});
                f.poll();
            } else {
                f.copyText(text);
            }
        };
        // The same content is copied twice, a minute apart. Both copies must reach the same hash,
        // or the second would become a clip of its own; the later last-use time shows that it was
        // handled and not ignored.
        copy();
        f.clock.advance(std::chrono::seconds(60));
        copy();

        const QList<ClipRecord> clips = f.clips();
        QCOMPARE(clips.size(), 1);
        const ClipRecord &stored = clips.first();
        QCOMPARE(stored.text, std::optional(text));
        QCOMPARE(stored.lastUsedAt, seconds(f.now()));
        // Rebuilds the clip's fields by hand and hashes them in one go. The stored hash has to
        // equal this whichever way the service computed it, and a hash taken from other fields
        // than the stored ones would differ.
        NewClip fields;
        fields.kind = withHTML ? QStringLiteral("html") : QStringLiteral("text");
        fields.text = text;
        if (withHTML)
            fields.richBlob = html;
        QCOMPARE(stored.kind, fields.kind);
        QCOMPARE(stored.contentHash, fields.contentHash());
    }

    void imageThatCannotBeSealedIsNotStored()
    {
        CaptureServiceFixture f;
        // A file where the images folder belongs.
        QFile blocker(f.dataFolder() + QStringLiteral("/images"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^image store failed: ")));
        // The sealed file cannot be written, so no row may be stored either: it would name a
        // picture that cannot be loaded.
        f.copyImage(pngOf(8, 8, qRgb(1, 2, 3)));
        QVERIFY(f.clips().isEmpty());

        // Capture goes on.
        f.copyText(QStringLiteral("still here"));
        QCOMPARE(f.clips().size(), 1);
    }

    void failedInsertLeavesNoSealedFile()
    {
        CaptureServiceFixture f;
        // Here the picture can be sealed but its row is refused. The file is not part of the
        // database write, so rolling that back does not remove it; the service has to, or an
        // unreferenced file would stay on disk.
        f.sql(QStringLiteral("CREATE TRIGGER refuse_clip BEFORE INSERT ON clip BEGIN "
                             "SELECT RAISE(ABORT, 'refused by the test'); END"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^insert failed: ")));
        f.copyImage(pngOf(8, 8, qRgb(1, 2, 3)));
        QVERIFY(f.clips().isEmpty());
        QVERIFY(f.imageFiles().isEmpty());
    }

    // A full disk (here the largest file allowed, which SQLite reports the same way): the
    // first copy lost is logged and told once, the next ones are not, and the first copy
    // as long stored again says so once.
    void fullDiskIsToldOnceAndSoIsItsEnd()
    {
        CaptureServiceFixture f;
        QSignalSpy failed(f.service.get(), &ClipCaptureService::storingFailed);
        QSignalSpy worksAgain(f.service.get(), &ClipCaptureService::storingWorksAgain);
        f.copyText(QStringLiteral("stored before"));
        QCOMPARE(f.clips().size(), 1);

        // Moves what is still in the write-ahead log into the database file, so that the size read
        // below is a sound base for the limit.
        f.database->checkpoint();
        // By default this signal ends the process when a write passes the file-size limit.
        // Ignored, the write fails with an error instead, which SQLite can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit limited = saved;
        // Leaves 64 KB of room above the present size. Each text copied below has 524288
        // characters and cannot fit. Only the soft limit is lowered, so it can be raised again
        // afterwards.
        limited.rlim_cur = rlim_t(QFileInfo(f.database->path()).size() + 64 * 1024);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        // A message handler is a plain function pointer, so the lambda cannot capture and has to
        // reach its counter and the previous handler through statics. The counter is set back
        // separately because a static is initialised just once per process.
        static int failureLines = 0;
        failureLines = 0;
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (type == QtWarningMsg && text.startsWith(QStringLiteral("insert failed: ")))
                ++failureLines;
            // Passes every message on to the handler that was installed before, which is the one
            // that knows the messages ignoreMessage announced.
            previous(type, context, text);
        });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^insert failed: .*full")));
        for (int i = 0; i < 3; ++i) {
            f.clock.advance(std::chrono::seconds(1));
            // A different letter each time, a, b and c, so that the three copies are new clips and
            // not repeats of one another.
            f.copyText(QString(512 * 1024, QChar(u'a' + i)));
        }
        // The limit holds for the whole process, so it is lifted before the results are compared:
        // a failed comparison leaves the function at once and would take the limit along into
        // later tests.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        qInstallMessageHandler(previous);

        QCOMPARE(failureLines, 1);
        // Signals from the capture thread arrive through the event loop, hence the wait. The first
        // argument is the flag for a full disk.
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(0).toBool(), true);
        QCOMPARE(worksAgain.size(), 0);
        QCOMPARE(f.clips().size(), 1);

        QTest::ignoreMessage(QtInfoMsg, "copies are stored again");
        f.clock.advance(std::chrono::seconds(1));
        f.copyText(QString(512 * 1024, u'r')); // as long as those lost
        QCOMPARE(f.clips().size(), 2);
        QTRY_COMPARE(worksAgain.size(), 1);
        f.clock.advance(std::chrono::seconds(1));
        // A further stored copy after the recovery must stay quiet, so both signal counts are
        // expected to remain at 1.
        f.copyText(QStringLiteral("and again"));
        QCOMPARE(f.clips().size(), 3);
        QCOMPARE(worksAgain.size(), 1);
        QCOMPARE(failed.size(), 1);
    }

    // Copies lost and stored in turn: the user is told once when copies begin to be lost,
    // and once when what was lost is stored again; a smaller copy, or one of another
    // class (a text while images are lost), stored meanwhile does not end it.
    void lossesAreToldOncePerEpisode_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("told"); // "<step index> <what>", in order

        // full/room: the database may not grow beyond 64 KB more, or may again;
        // no images/images: the images folder cannot be made, or can again;
        // refuse/accept: the database refuses every new clip, or takes it again.
        QTest::newRow("full disk, short copies stored between long ones lost")
            << QStringList{"full", "long", "short", "long", "short", "long", "short", "room", "short", "long"}
            << QStringList{"1 lost for want of room", "9 again"};
        QTest::newRow("full disk, the long copy lost is stored again")
            << QStringList{"full", "long", "room", "long"} << QStringList{"1 lost for want of room", "3 again"};
        // The texts at steps 2, 4 and 6 are stored but belong to the other class. Even at step 6,
        // with the folder usable again, nothing is said until a picture is stored at step 7.
        QTest::newRow("images lost, texts stored")
            << QStringList{"no images", "image", "short", "image", "short", "images", "short", "image"}
            << QStringList{"1 lost", "7 again"};
        QTest::newRow("texts lost, an image stored")
            << QStringList{"refuse", "short", "accept", "image", "short"} << QStringList{"1 lost", "4 again"};
        // When the cause was not a lack of room, length is no measure: the short copy at step 3
        // ends an episode that began with a long one at step 1.
        QTest::newRow("a loss not for want of room ends with any copy of its class")
            << QStringList{"refuse", "long", "accept", "short"} << QStringList{"1 lost", "3 again"};
        QTest::newRow("a second episode is told again")
            << QStringList{"refuse", "short", "accept", "short", "refuse", "short", "accept", "short"}
            << QStringList{"1 lost", "3 again", "5 lost", "7 again"};
    }

    void lossesAreToldOncePerEpisode()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, told);

        CaptureServiceFixture f;
        QStringList said;
        // Declared outside the loop because both handlers read it by reference when they run. What
        // they note is the step current at delivery, so the events of a step must be delivered
        // before the counter moves on.
        qsizetype step = 0;
        // The service is also the context object, so the handler runs in the service's thread and
        // not in the one that emits. That keeps the shared list and counter on one thread.
        connect(f.service.get(), &ClipCaptureService::storingFailed, f.service.get(),
                [&](bool diskFull, const QString &) {
                    said.append(QStringLiteral("%1 lost%2").arg(step).arg(diskFull ? " for want of room" : ""));
                });
        connect(f.service.get(), &ClipCaptureService::storingWorksAgain, f.service.get(),
                [&] { said.append(QStringLiteral("%1 again").arg(step)); });
        f.copyText(QStringLiteral("stored before"));

        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // A failed check returns from the middle of the loop. The guard restores the limit on that
        // way out too, so that later tests do not run short of room.
        const auto restoreLimit = qScopeGuard([&] { setrlimit(RLIMIT_FSIZE, &saved); });
        const QString images = f.dataFolder() + QStringLiteral("/images");
        // Logged as a warning once per episode, as told.
        for (const QString &notice : std::as_const(told))
            if (notice.contains(u"lost"))
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^(insert|image store) failed: ")));
        for (step = 0; step < steps.size(); ++step) {
            const QString &what = steps.at(step);
            f.clock.advance(std::chrono::seconds(1));
            if (what == u"full") {
                f.database->checkpoint();
                rlimit limited = saved;
                limited.rlim_cur = rlim_t(QFileInfo(f.database->path()).size() + 64 * 1024);
                QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
            } else if (what == u"room") {
                QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
            } else if (what == u"no images") {
                // With the folder gone and a plain file under its name, the service cannot make
                // the folder again. The step "images" removes the file and leaves it to the
                // service to create the folder.
                QVERIFY(QDir(images).removeRecursively());
                QFile blocking(images);
                QVERIFY(blocking.open(QIODevice::WriteOnly));
            } else if (what == u"images") {
                QVERIFY(QFile::remove(images));
            } else if (what == u"refuse") {
                f.sql(QStringLiteral("CREATE TRIGGER refuse_clip BEFORE INSERT ON clip BEGIN "
                                     "SELECT RAISE(ABORT, 'refused by the test'); END"));
            } else if (what == u"accept") {
                f.sql(QStringLiteral("DROP TRIGGER refuse_clip"));
            } else if (what == u"short") {
                // The step number makes each text new. The long texts vary their letter for the
                // same reason, step 1 giving "b" and step 3 giving "d", and the pictures vary
                // their red value.
                f.copyText(QStringLiteral("short copy %1").arg(step));
            } else if (what == u"long") {
                f.copyText(QString(512 * 1024, QChar(char16_t(u'a' + step))));
            } else if (what == u"image") {
                f.copyImage(pngOf(8, 8, qRgb(int(step), 2, 3)));
            } else {
                QFAIL(qPrintable(QStringLiteral("no such step: ") + what));
            }
            // The copy has to be handled completely before the events are delivered; otherwise its
            // signal might not be posted yet and would be noted under a later step.
            QVERIFY(f.settle());
            // Told from the capture thread: here once it has come over.
            QCoreApplication::processEvents();
        }
        QCOMPARE(said, told);
    }

    void imageWithoutBytesIsDroppedSilently()
    {
        CaptureServiceFixture f;
        // Hands the service a finished clip directly, past the pasteboard. It claims to be a 1 by
        // 1 picture but carries no picture data, so there is nothing to seal and neither a row nor
        // a file may appear.
        f.service->handleCapturedClip(CapturedClip{QStringLiteral("Image 1\u00D71"), {QStringLiteral("public.png")},
                                                   editor, f.now(), QStringLiteral("image"), {}, {}, 1, 1});
        QVERIFY(f.clips().isEmpty());
        QVERIFY(f.imageFiles().isEmpty());
    }

    void limitsAfterEachStore()
    {
        CaptureServiceFixture f;
        f.service->setHistoryLimit(2);
        for (int i = 0; i < 3; ++i) {
            f.clock.advance(std::chrono::seconds(1));
            f.copyText(QStringLiteral("note %1").arg(i));
        }
        QCOMPARE(f.clips().size(), 2);
        // Three notes, 0 to 2, against a limit of 2: the oldest goes, and since the list runs from
        // newest to oldest, "note 1" is now last.
        QCOMPARE(f.clips().last().text, std::optional(QStringLiteral("note 1")));

        // Lifts the limit on the number of clips, which at 2 would push out the notes as the
        // pictures arrive and hide the effect of the size limit.
        f.service->setHistoryLimit(std::nullopt);
        const QByteArray first = pngOf(64, 64, qRgb(200, 0, 0));
        const QByteArray second = pngOf(64, 64, qRgb(0, 200, 0));
        f.clock.advance(std::chrono::seconds(1));
        f.copyImage(first);
        // Room for one sealed picture only: the older goes when the newer arrives.
        f.service->setImageLimitBytes(qint64(second.size()) + EncryptedImageStore::nonceLength
                                      + EncryptedImageStore::tagLength);
        f.clock.advance(std::chrono::seconds(1));
        f.copyImage(second);
        // The older picture's file is erased right after the deletion that lists it.
        QTRY_COMPARE_WITH_TIMEOUT(f.imageFiles().size(), 1, 120000);
        const QList<ClipRecord> clips = f.clips();
        // The two notes and the newer picture remain: the size limit removes pictures and leaves
        // texts alone.
        QCOMPARE(clips.size(), 3);
        QCOMPARE(f.database->imageStore().load(*clips.first().imagePath), second);
    }

    void failedHistoryTrimKeepsTheClip()
    {
        CaptureServiceFixture f;
        f.copyText(QStringLiteral("older"));
        f.service->setHistoryLimit(1);
        // Deleting a clip also writes to this table, so refusing that write makes the trim fail
        // without touching the insert.
        f.sql(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE INSERT ON clip_cleared BEGIN "
                             "SELECT RAISE(ABORT, 'kept by the test'); END"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^insert failed: .*kept by the test")));
        // The limit of 1 asks for the older clip to go. The trim fails, and the new copy must not
        // be lost with it, so both are kept and the store is over its limit.
        f.copyText(QStringLiteral("newer"));
        QCOMPARE(f.clips().size(), 2);
    }

    void excludedListIsReadAtEachCopy()
    {
        CaptureServiceFixture f;
        f.source = QStringLiteral("com.bitwarden.desktop");
        f.copyText(QStringLiteral("first"));
        QVERIFY(f.clips().isEmpty());

        // Removed in the table alone, without a settings update.
        ExcludedAppRepository(*f.database).remove(QStringLiteral("com.bitwarden.desktop"));
        f.copyText(QStringLiteral("second"));
        QCOMPARE(f.clips().size(), 1);

        // An unreadable table: the settings' own list stands in.
        f.sql(QStringLiteral("DROP TABLE excluded_app"));
        f.copyText(QStringLiteral("third"));
        // Still one clip, so the third copy was kept out although the table is gone. The settings
        // were not changed in this test and still name the application.
        QCOMPARE(f.clips().size(), 1);
        // One entry each for the first and the third copy; the second was stored and left none.
        QCOMPARE(f.guardLog().size(), 2);
    }

    // Bad input: each change is given up or stored as far as it can be, and the next
    // copy is captured.
    void badInputKeepsCaptureRunning_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<std::optional<QString>>("plain");
        QTest::addColumn<DataByType>("data");
        QTest::addColumn<QString>("errorLine");
        QTest::addColumn<QString>("storedKind"); // empty: nothing stored

        const QString tiff = QStringLiteral("public.tiff");
        const QString rtf = QStringLiteral("public.rtf");
        const QString html = QStringLiteral("public.html");
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QByteArray tiffBytes = encodeImage(image, "tiff");
        // The header declares 20000 by 10000, which is 200 million pixels, while the data is tiny.
        // The refusal therefore has to come from the declared size, before memory for the pixels
        // is taken.
        QTest::newRow("200 megapixels") << QStringList{tiff} << std::optional<QString>()
                                        << DataByType{{tiff, tiffDeclaring(20000, 10000, 64)}}
                                        << QStringLiteral("image of 20000x10000 pixels is too large to decode")
                                        << QString();
        QTest::newRow("corrupt TIFF") << QStringList{tiff} << std::optional<QString>()
                                      << DataByType{{tiff, tiffBytes.left(tiffBytes.size() / 2)}}
                                      << QStringLiteral("image") << QString();
        // No other type is beside it to fall back on, so the change is given up. The number in the
        // message is the length of the data: 6 + 3 + 7 + 4 + 7 = 27 bytes.
        QTest::newRow("RTF that is not RTF, alone")
            << QStringList{rtf} << std::optional<QString>()
            << DataByType{{rtf, "<html><b>not rtf</b></html>"}}
            << QStringLiteral("rtf data of 27 bytes holds no readable text") << QString();
        const QByteArray pictureOnly = "<img src=\"picture.png\">";
        // Here the bad HTML does not end the change: the 23 bytes are reported as without text and
        // the PNG beside them is stored instead.
        QTest::newRow("HTML without text, with a picture beside it")
            << QStringList{html, QStringLiteral("public.png")} << std::optional<QString>()
            << DataByType{{html, pictureOnly},
                                          {QStringLiteral("public.png"), pngOf(4, 4, qRgb(9, 9, 9))}}
            << QStringLiteral("html data of %1 bytes holds no readable text").arg(pictureOnly.size())
            << QStringLiteral("image");
    }

    void badInputKeepsCaptureRunning()
    {
        QFETCH(QStringList, types);
        QFETCH(std::optional<QString>, plain);
        QFETCH(DataByType, data);
        QFETCH(QString, errorLine);
        QFETCH(QString, storedKind);

        CaptureServiceFixture f;
        // The pattern may match anywhere in the line, so a row can give a fragment, as the corrupt
        // TIFF does with "image". Escaping keeps dots and brackets in the text from acting as
        // pattern signs.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(errorLine)));
        f.access->copy(types, plain, data);
        f.poll();
        const QList<ClipRecord> clips = f.clips();
        QCOMPARE(clips.size(), storedKind.isEmpty() ? 0 : 1);
        if (!storedKind.isEmpty())
            QCOMPARE(clips.first().kind, storedKind);

        // The point of every row: whatever the bad change did, the copy after it is captured and
        // stands first in the list.
        f.copyText(QStringLiteral("next copy"));
        QCOMPARE(f.clips().first().text, std::optional(QStringLiteral("next copy")));
    }

    // 8 MB: past every size limit of the pipeline.
    void aBigTextIsStoredWhole()
    {
        CaptureServiceFixture f;
        const qsizetype size = 8 * 1024 * 1024;
        QString text;
        text.reserve(size);
        const QString line = QStringLiteral("log line %1 with some words in it\n");
        // Adds whole numbered lines until the size is reached, so the text ends a little above
        // 8388608 characters and the final comparison uses its real length.
        for (int i = 0; text.size() < size; ++i)
            text += line.arg(i);
        f.access->copyText(text);
        f.service->monitor().poll();
        QVERIFY(f.settle());
        const QList<ClipRecord> clips = f.clips();
        QCOMPARE(clips.size(), 1);
        // Lengths are compared first, so a cut text fails with two numbers. The full comparison is
        // a plain truth test, which does not print the text.
        QCOMPARE(clips.first().text->size(), text.size());
        QVERIFY(*clips.first().text == text);
    }

    void unreadableChangeIsConsumedNotRetried()
    {
        CaptureServiceFixture f;
        f.access->copyText(QStringLiteral("never delivered"));
        f.access->typesError = PasteboardReadError{PasteboardReadError::Case::timedOut};
        QTest::ignoreMessage(QtDebugMsg, "change could not be read: the clipboard owner did not answer in time");
        f.poll();
        // Cleared after the failed poll, so what counts is whether the next two polls touch the
        // content again. They must not: the change was marked as seen although it could not be
        // read.
        f.access->reads.clear();
        f.poll();
        f.poll();
        QCOMPARE(f.access->contentReads(), QStringList());
        QVERIFY(f.clips().isEmpty());

        f.copyText(QStringLiteral("the next copy"));
        QCOMPARE(f.clips().size(), 1);
    }

    // Pause and resume

    void changesMadeWhilePausedAreNeverCaptured()
    {
        CaptureServiceFixture f;
        QSignalSpy pausedSpy(f.service.get(), &ClipCaptureService::isPausedChanged);
        QTest::ignoreMessage(QtDebugMsg, "capture paused");
        f.service->pause();
        QVERIFY(f.service->isPaused());
        // A pause without an end reports no end time, which is how it differs from a timed one.
        QCOMPARE(f.service->pausedUntil(), std::optional<QDateTime>());
        for (int i = 0; i < 3; ++i)
            f.copyText(QStringLiteral("while paused %1").arg(i));
        // The last one, still on the pasteboard at the resume, is not captured either.
        f.access->copyText(QStringLiteral("not yet polled"));
        QTest::ignoreMessage(QtDebugMsg, "capture resumed");
        // Resuming has to take the pasteboard's present state as already seen. If it merely
        // started polling again, the copy put there just before would count as new.
        f.service->resume();
        f.poll();
        QVERIFY(f.clips().isEmpty());
        QVERIFY(f.guardLog().isEmpty());

        f.copyText(QStringLiteral("after the pause"));
        QCOMPARE(f.clips().size(), 1);
        // One signal for the pause and one for the resume; the copies made in between cause none.
        QCOMPARE(pausedSpy.count(), 2);
    }

    void pauseStateIsObservedOnRealChangesOnly()
    {
        CaptureServiceFixture f;
        QSignalSpy pausedSpy(f.service.get(), &ClipCaptureService::isPausedChanged);
        QSignalSpy untilSpy(f.service.get(), &ClipCaptureService::pausedUntilChanged);
        f.service->resume(); // not paused: nothing to tell
        f.service->pause();
        // A repeated pause changes nothing and must stay silent. The third call changes just the
        // end, from none to an hour ahead, so it signals the new end but not a new pause.
        f.service->pause();
        const QDateTime end = f.now().addSecs(3600);
        f.service->pause(end); // open-ended, then for an hour
        QCOMPARE(pausedSpy.count(), 1);
        QCOMPARE(untilSpy.count(), 1);
        QCOMPARE(untilSpy.first().first().toDateTime(), end);
        QCOMPARE(f.service->property("pausedUntil").toDateTime(), end);
        QVERIFY(task(*f.service, "resumeTask")->isActive());
        // The wait until the next due timer equals the length of the pause, 3600 seconds, so the
        // resume timer was set from the new end.
        QCOMPARE(f.clock.nextDueInMs(), 3600 * 1000);
    }

    void timedPauseEndsThroughMaintenance()
    {
        CaptureServiceFixture f;
        const QDateTime end = f.now().addSecs(300);
        f.service->pause(end);
        QCOMPARE(f.service->pausedUntil(), std::optional(end));
        ClockTimer *resumeTask = task(*f.service, "resumeTask");
        QVERIFY(resumeTask && resumeTask->isActive());
        QCOMPARE(f.clock.nextDueInMs(), 300 * 1000);

        f.copyText(QStringLiteral("during the pause"));
        // One second before the end the pause still holds; at the end itself it is over. A clip's
        // expiry works the other way at its exact second, when the clip is still kept.
        f.service->runMaintenance(end.addSecs(-1));
        f.settle();
        QVERIFY(f.service->isPaused());
        f.service->runMaintenance(end);
        f.settle();
        QVERIFY(!f.service->isPaused());
        QCOMPARE(f.service->pausedUntil(), std::optional<QDateTime>());
        // Accepts either a timer that was removed or one that was merely stopped. What matters is
        // that none is left to resume a second time.
        QVERIFY(!task(*f.service, "resumeTask") || !task(*f.service, "resumeTask")->isActive());
        f.poll();
        QVERIFY(f.clips().isEmpty()); // also without anything copied afterwards

        f.copyText(QStringLiteral("after"));
        QCOMPARE(f.clips().size(), 1);
    }

    void pauseEndingInThePastResumesOnTheFirstTurn()
    {
        CaptureServiceFixture f;
        // A past end does not cancel the pause on the spot. The service is paused first, and the
        // timer, already due, ends it as soon as the clock gives timers a turn.
        f.service->pause(f.now().addSecs(-10));
        QVERIFY(f.service->isPaused());
        f.clock.advance(0ms);
        QVERIFY(!f.service->isPaused());
    }

    void stopDuringTimedPauseKeepsItsEnd()
    {
        CaptureServiceFixture f;
        f.service->start();
        f.settle();
        f.service->pause(f.now().addSecs(-1));
        // Stopping must not take the resume timer with it. The pause then ends by itself, which
        // also releases the monitor, yet the service stays stopped.
        f.service->stop();
        f.clock.advance(0ms);
        QVERIFY(!f.service->isPaused());
        QVERIFY(!f.service->isRunning());
        QVERIFY(!f.service->monitor().isSuspended());
    }

    void pausingAStoppedServiceSuspendsItsMonitorForLater()
    {
        CaptureServiceFixture f;
        // The pause is set before the service has ever run. Starting must respect it and leave the
        // monitor suspended, or the copy below would be captured.
        f.service->pause();
        f.service->start();
        f.settle();
        f.access->copyText(QStringLiteral("copied while paused"));
        f.poll();
        QVERIFY(f.clips().isEmpty());
        QVERIFY(f.service->monitor().isSuspended());
    }

    // Lifecycle and maintenance

    void startRunsMaintenanceOnceAndOnlyOnce()
    {
        CaptureServiceFixture f;
        NewClip expired;
        expired.kind = QStringLiteral("text");
        expired.text = QStringLiteral("expired while the program was not running");
        expired.sensitive = true;
        expired.expiresAt = f.now().addSecs(-1);
        const ClipRepository repository(*f.database);
        // Written through the repository directly, so the clip is in the store before the service
        // starts and nothing but the start can have purged it.
        repository.insert(expired, f.now().addSecs(-60), true);

        f.access->copyText(QStringLiteral("there before start"));
        QTest::ignoreMessage(QtDebugMsg, "purged 1 expired clips");
        f.service->start();
        f.settle();
        QVERIFY(f.clips().isEmpty());
        QVERIFY(f.service->isRunning());
        ClockTimer *maintenance = task(*f.service, "maintenanceTask");
        QVERIFY(maintenance && maintenance->isActive());

        expired.text = QStringLiteral("another");
        // A second expired clip acts as a detector: if the repeated start ran maintenance again,
        // it would vanish and the count of 1 below would fail.
        repository.insert(expired, f.now().addSecs(-60), true);
        f.service->start(); // running: no second maintenance pass
        f.settle();
        QCOMPARE(f.clips().size(), 1);
        // A second timer would mean that each later maintenance pass runs twice.
        QCOMPARE(f.service->findChildren<ClockTimer *>(QStringLiteral("maintenanceTask")).size(), 1);

        f.poll();
        QCOMPARE(f.clips().size(), 1); // what was there before start is not captured
        f.service->stop();
        QVERIFY(!f.service->isRunning());
        // After a stop, a start is a real one again, so its maintenance pass now removes the clip
        // that the redundant start had left.
        f.service->start();
        f.settle();
        QVERIFY(f.clips().isEmpty());
    }

    void selfDestructingSecretGoesOnTimeDuringAPause()
    {
        CaptureServiceFixture f;
        f.copyText(QStringLiteral("key ") + awsKeyID());
        QCOMPARE(f.clips().size(), 1);
        // Pausing stops the capture of new copies but must not hold back the deletion of secrets
        // already stored.
        f.service->pause();
        f.service->runMaintenance(f.now().addSecs(30)); // expires at now + 30: not before
        f.settle();
        QCOMPARE(f.clips().size(), 1);
        f.service->runMaintenance(f.now().addSecs(31));
        f.settle();
        QVERIFY(f.clips().isEmpty());
        QVERIFY(f.service->isPaused()); // an open-ended pause is not ended by maintenance
    }

    void failedPurgeIsRetriedNextTime()
    {
        CaptureServiceFixture f;
        f.copyText(QStringLiteral("key ") + awsKeyID());
        // The trigger refuses the row that goes with each deletion, so the purge fails as a whole
        // and the clip stays with its expiry unchanged. That is why the next pass finds it again
        // without any list of failed deletions.
        f.sql(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE INSERT ON clip_cleared BEGIN "
                             "SELECT RAISE(ABORT, 'kept by the test'); END"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^purge failed: .*kept by the test")));
        f.service->runMaintenance(f.now().addSecs(60));
        f.settle();
        QCOMPARE(f.clips().size(), 1);
        f.sql(QStringLiteral("DROP TRIGGER refuse_delete"));
        f.service->runMaintenance(f.now().addSecs(65));
        f.settle();
        QVERIFY(f.clips().isEmpty());
    }

    // Excluded applications: seeding and settings

    void excludedAppsAreSeededOnce()
    {
        CaptureServiceFixture f;
        QStringList stored = f.excludedApps();
        QCOMPARE(stored.size(), GuardSettings::defaultExcludedBundleIDs().size() - 1); // two differ in case only
        QVERIFY(ExcludedAppRepository(*f.database).contains(QStringLiteral("com.1password.1password")));
        // This flag, and not the content of the table, records that the defaults were filled in.
        // An empty or shortened table can therefore be the user's own choice.
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM meta WHERE key = 'excluded_apps_seeded' AND value = '1'")), 1);

        ExcludedAppRepository(*f.database).remove(QStringLiteral("com.1password.1password"));
        // A restart must not bring back what was removed: one entry fewer than before, and the
        // removed one is still absent.
        f.restart();
        QVERIFY(!ExcludedAppRepository(*f.database).contains(QStringLiteral("com.1password.1password")));
        QCOMPARE(f.excludedApps().size(), stored.size() - 1);
    }

    void failedSeedingIsRetriedAtTheNextStart()
    {
        CaptureServiceFixture f;
        // The service goes first, so that the table and flag can be cleared behind it. Together
        // the two deletions recreate a database that has not been seeded.
        f.service.reset();
        f.sql(QStringLiteral("DELETE FROM meta WHERE key = 'excluded_apps_seeded'"));
        f.sql(QStringLiteral("DELETE FROM excluded_app"));
        f.sql(QStringLiteral("CREATE TRIGGER refuse_flag BEFORE INSERT ON meta BEGIN "
                             "SELECT RAISE(ABORT, 'no flag today'); END"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^seeding excluded apps failed: .*no flag today")));
        f.makeService();
        // The list and its flag stand or fall together. Had the entries stayed without the flag,
        // the next start would seed again over whatever had been changed since.
        QVERIFY(f.excludedApps().isEmpty());
        QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM meta WHERE key = 'excluded_apps_seeded'")), 0);
        // Meanwhile the defaults still keep password managers out.
        f.source = QStringLiteral("com.bitwarden.desktop");
        f.copyText(QStringLiteral("secret note"));
        QVERIFY(f.clips().isEmpty());

        f.sql(QStringLiteral("DROP TRIGGER refuse_flag"));
        // With the trigger gone and no flag set, this start seeds the table as a first start
        // would.
        f.restart();
        QVERIFY(!f.excludedApps().isEmpty());
    }

    // A user removed a password manager, restarted and added it back: its copies must be
    // excluded again, although the set handed over equals the built-in default.
    void updateSettingsComparesWithTheStoredTable()
    {
        CaptureServiceFixture f;
        GuardSettings withoutBitwarden = GuardSettings::defaults();
        withoutBitwarden.excludedBundleIDs.remove(QStringLiteral("com.bitwarden.desktop"));
        f.service->updateSettings(withoutBitwarden);
        f.settle();
        QVERIFY(!ExcludedAppRepository(*f.database).contains(QStringLiteral("com.bitwarden.desktop")));

        f.restart();
        // The restarted service is handed the built-in defaults, while the table still lacks one
        // of them. Only a comparison with the table shows the difference and puts the entry back.
        f.service->updateSettings(GuardSettings::defaults());
        f.settle();
        QVERIFY(ExcludedAppRepository(*f.database).contains(QStringLiteral("com.bitwarden.desktop")));
        f.source = QStringLiteral("com.bitwarden.desktop");
        f.copyText(QStringLiteral("vault entry"));
        QVERIFY(f.clips().isEmpty());
        QCOMPARE(f.guardLog().value(0).ruleID, QStringLiteral("excluded-app"));
    }

    void updateSettingsRewritesOnlyWhatDiffers()
    {
        CaptureServiceFixture f;
        // Counts every rewrite of the table.
        f.sql(QStringLiteral("CREATE TABLE rewrites(n INTEGER)"));
        // The trigger fires for each deleted row, so one rewrite can add many. That is why the
        // tests ask for 0 or more than 0 and not for an exact number.
        f.sql(QStringLiteral("CREATE TRIGGER count_rewrites AFTER DELETE ON excluded_app BEGIN "
                             "INSERT INTO rewrites VALUES (1); END"));
        auto rewrites = [&] { return f.count(QStringLiteral("SELECT COUNT(*) FROM rewrites")); };

        GuardSettings same = GuardSettings::defaults();
        same.categoryActions.insert(SecretCategory::cloudKey, GuardAction::drop);
        f.service->updateSettings(same);
        f.settle();
        // The category action changed but the list did not, so the table is left alone. The
        // default list holds two spellings of one identifier and the table just one, which must
        // not count as a difference.
        QCOMPARE(rewrites(), 0);
        QCOMPARE(f.service->settings(), same);

        GuardSettings sameAsStored = same;
        const QStringList stored = f.excludedApps();
        sameAsStored.excludedBundleIDs = QSet<QString>(stored.cbegin(), stored.cend());
        // With white space trimmed and case ignored this is an entry already present, so the set
        // still equals the table and no rewrite may follow.
        sameAsStored.excludedBundleIDs.insert(QStringLiteral("  COM.BITWARDEN.DESKTOP "));
        f.service->updateSettings(sameAsStored);
        f.settle();
        QCOMPARE(rewrites(), 0);

        GuardSettings added = sameAsStored;
        // A new identifier does cause a rewrite. It is stored without the surrounding white space
        // but with its capitals kept.
        added.excludedBundleIDs.insert(QStringLiteral("  org.example.Vault \n"));
        // White space alone is empty once trimmed and must be left out instead of becoming an
        // entry with an empty name.
        added.excludedBundleIDs.insert(QStringLiteral(" \n"));
        f.service->updateSettings(added);
        f.settle();
        QVERIFY(rewrites() > 0);
        QVERIFY(f.excludedApps().contains(QStringLiteral("org.example.Vault")));
        QVERIFY(!f.excludedApps().contains(QString()));
    }

    void failedRewriteKeepsTheTableButTakesTheSettings()
    {
        CaptureServiceFixture f;
        const QStringList before = f.excludedApps();
        // Refuses the deletion of old entries, so the rewrite fails and the table must be exactly
        // as before, not half replaced.
        f.sql(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON excluded_app BEGIN "
                             "SELECT RAISE(ABORT, 'kept by the test'); END"));
        GuardSettings changed;
        changed.excludedBundleIDs = {QStringLiteral("org.example.Other")};
        changed.categoryActions.insert(SecretCategory::cloudKey, GuardAction::drop);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^updating excluded apps failed: .*kept by the test")));
        f.service->updateSettings(changed);
        f.settle();
        QCOMPARE(f.excludedApps(), before);
        // The settings take effect in memory even though their list could not be saved, so the
        // failure of the table does not hold back the new category action.
        QCOMPARE(f.service->settings(), changed);

        f.copyText(QStringLiteral("key ") + awsKeyID());
        QVERIFY(f.clips().isEmpty()); // the new category action governs
    }
};

// Supplies main() with a GUI or widgets application as the build allows. The test class is
// declared in this source file, so the generated moc code has to be included after it.
QTEST_MAIN(tst_ClipCaptureService)
#include "tst_ClipCaptureService.moc"
