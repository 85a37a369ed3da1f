/*
 * Drives the preview pane through a real panel model and checks which body it shows, what it hands
 * to its text and image views, and what its buttons do to the model and the repository. A typical
 * test adds a clip to the fixture, waits for the model to observe it, calls willShow(), builds the
 * pane and then clicks or changes a setting. Results that arrive later through the event loop are
 * awaited with the QTRY macros. Fixture and pane are made anew for each test.
 */
#include "design/OutlineButton.h"
#include "design/PrimaryButton.h"
#include "design/SymbolButton.h"
#include "panel/PreviewActionBar.h"
#include "panel/PreviewImageView.h"
#include "panel/PreviewPane.h"
#include "panel/StatusLine.h"
#include "preview/InspectionStrip.h"
#include "preview/PreviewTextView.h"
#include "preview/SecretPreview.h"
#include "design/TextButton.h"
#include "preferences/SettingsStore.h"
#include "design/Theme.h"
#include "EventWaits.h"

#include "../panel/PanelModelFixture.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every text a widget of the tree holds or hands to assistive technology.
QStringList heldTexts(QWidget *root)
{
    QStringList texts;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren() leaves out the root itself, so it is added by hand.
    widgets.prepend(root);
    for (QWidget *w : std::as_const(widgets)) {
        texts << w->accessibleName() << w->accessibleDescription() << w->toolTip();
        if (auto *label = qobject_cast<QLabel *>(w))
            texts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            texts << button->text();
        if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
            texts << edit->toPlainText();
    }
    // A second walk follows the accessibility tree, since a widget can expose text there that none
    // of its properties hold. The list serves as a stack in place of recursion.
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(root)};
    while (!pending.isEmpty()) {
        QAccessibleInterface *iface = pending.takeLast();
        // Both the root query and child() can give null, which is skipped.
        if (!iface)
            continue;
        for (auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
            texts << iface->text(kind);
        if (QAccessibleTextInterface *text = iface->textInterface())
            texts << text->text(0, text->characterCount());
        for (int i = 0; i < iface->childCount(); ++i)
            pending << iface->child(i);
    }
    return texts;
}

// Matches substrings, so a secret inside a longer sentence counts as found.
bool anyContains(const QStringList &texts, const QString &needle)
{
    return std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return t.contains(needle); });
}

} // namespace

class tst_PreviewPane : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelModelFixture> f;
    // Built on the model and clock of the fixture, so it must go before f does; cleanup() resets
    // the two in that order.
    std::unique_ptr<PreviewPane> pane;

    PanelViewModel &model() { return *f->model; }
    // Call this after the fixture exists. The pane is really shown because isVisible() is false
    // for each child of a hidden window, which would make the visibility checks meaningless.
    void makePane()
    {
        pane = std::make_unique<PreviewPane>(model(), f->clock);
        pane->resize(560, 520);
        pane->show();
    }

private slots:
    // A forced appearance keeps the run independent of the system's light or dark setting.
    void initTestCase() { Theme::shared().setForcedAppearance(Appearance::dark); }
    void init() { f = std::make_unique<PanelModelFixture>(); }
    void cleanup()
    {
        pane.reset();
        f.reset();
    }

    void emptyWithoutAVisibleSelection()
    {
        const qint64 a = f->add(QStringLiteral("alpha"));
        QVERIFY(f->observe(1));
        model().willShow();
        makePane();
        // Nothing called select() so far: the only clip is already the selection.
        QCOMPARE(pane->body(), PreviewPane::Body::ordinary);
        model().select(a + 50); // no visible clip has it
        QCOMPARE(pane->body(), PreviewPane::Body::empty);
    }

    void textClipFontAndRulerByKind_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("monospaced");
        QTest::addColumn<bool>("lineNumbers");
        QTest::addColumn<bool>("highlight");
        // The CRLF is deliberate: the input must keep the text as it was added, while the view's
        // document must hold no carriage return.
        QTest::newRow("json") << "{\"a\": [1, 2],\r\n \"b\": true}" << true << true << true;
        QTest::newRow("timestamp") << "2026-05-01T09:30:00Z" << false << false << false;
        QTest::newRow("email") << "someone@example.org" << false << false << false;
        // Font and ruler are decided apart: a UUID is monospaced yet has no line numbers.
        QTest::newRow("uuid") << "123e4567-e89b-12d3-a456-426614174000" << true << false << false;
        QTest::newRow("plain prose") << "Remember the milk and the eggs." << false << false << false;
    }
    void textClipFontAndRulerByKind()
    {
        QFETCH(QString, text);
        QFETCH(bool, monospaced);
        QFETCH(bool, lineNumbers);
        QFETCH(bool, highlight);
        f->add(text);
        QVERIFY(f->observe(1));
        model().willShow();
        makePane();
        QCOMPARE(pane->body(), PreviewPane::Body::ordinary);
        const std::optional<PreviewTextInput> input = pane->textView()->input();
        QVERIFY(input);
        QCOMPARE(input->text, text);
        QCOMPARE(input->monospaced, monospaced);
        QCOMPARE(input->lineNumbers, lineNumbers);
        QCOMPARE(input->highlightJSON, highlight);
        QCOMPARE(pane->textView()->isRulerShown(), lineNumbers);
        QVERIFY(!pane->textView()->toPlainText().contains(u'\r'));
    }

    void monochromeKeepsNumbersDropsColours()
    {
        QTemporaryDir dir;
        // An ini file in a temporary directory keeps the user's own settings out of the test. The
        // directory is declared first so that it outlives the settings, which may still write to
        // the file when destroyed.
        SettingsStore settings(std::make_unique<QSettings>(dir.filePath("s.ini"), QSettings::IniFormat));
        f->add(QStringLiteral("{\"a\": 1}"));
        QVERIFY(f->observe(1));
        model().willShow();
        makePane();
        QVERIFY(pane->textView()->input()->highlightJSON);
        // The settings are attached after the pane was built, so the changes below must reach a
        // pane already on screen. Before that, colours are on without any settings.
        model().setSettings(&settings);
        settings.set(SettingsKey::codeHighlight, rawValue(CodeHighlightChoice::monochrome));
        QVERIFY(!pane->textView()->input()->highlightJSON);
        // Monochrome takes away the colours alone; the same input still asks for line numbers.
        QVERIFY(pane->textView()->input()->lineNumbers);
        settings.set(SettingsKey::codeHighlight, rawValue(CodeHighlightChoice::vault));
        QVERIFY(pane->textView()->input()->highlightJSON);
    }

    void wrapButtonFlipsTheModel()
    {
        f->add(QStringLiteral("a long line"));
        QVERIFY(f->observe(1));
        model().willShow();
        makePane();
        // The starting state is read, not assumed, so the test holds for either default.
        const bool before = model().wrapPreview();
        QCOMPARE(pane->textView()->input()->wrap, before);
        QTest::mouseClick(pane->strip()->wrapButton(), Qt::LeftButton);
        QCOMPARE(model().wrapPreview(), !before);
        QCOMPARE(pane->textView()->input()->wrap, !before);
        // The description names the state after the click: if wrapping was on before, it must now
        // read Off.
        QCOMPARE(pane->strip()->wrapButton()->accessibleDescription(), before ? QStringLiteral("Off") : QStringLiteral("On"));
    }

    void maskedClipNeverHoldsItsText()
    {
        const QString secret = QStringLiteral("493817");
        // The clip is masked and expires 120 seconds from the fixture's present time.
        f->add(secret, 0, f->now().addSecs(120), true);
        QVERIFY(f->observe(1));
        model().willShow();
        makePane();
        QCOMPARE(pane->body(), PreviewPane::Body::secret);
        // A secret body leaves no strip or action bar in sight; the secret preview brings its own
        // buttons.
        QVERIFY(!pane->strip()->isVisible());
        QVERIFY(!pane->actionBar()->isVisible());
        QVERIFY(!anyContains(heldTexts(pane.get()), secret));

        // Revealed after the password: painted, yet still in no widget's text and not
        // in the accessibility tree.
        QTest::mouseClick(pane->secretPreview()->revealButton(), Qt::LeftButton);
        // The click by itself reveals nothing: it opens one prompt, and the text comes only after
        // that prompt is answered with success.
        QCOMPARE(f->authentication.openPrompts(), 1);
        f->authentication.answer(DeviceOwnerAuthentication::Result::succeeded);
        QTRY_VERIFY(model().revealedText());
        QVERIFY(pane->secretPreview()->isRevealed());
        QCOMPARE(pane->secretPreview()->revealButton()->text(), QStringLiteral("Hide"));
        QVERIFY(!anyContains(heldTexts(pane.get()), secret));

        // The same button hides the text again, at once and without a further prompt to answer.
        QTest::mouseClick(pane->secretPreview()->revealButton(), Qt::LeftButton);
        QVERIFY(!model().revealedText());
        QVERIFY(!pane->secretPreview()->isRevealed());
    }

    void keepAndDestroy()
    {
        // The short life of 10 seconds makes the effect of Keep plain, as the expiry must move far
        // beyond it.
        const qint64 id = f->add(QStringLiteral("hunter2"), 0, f->now().addSecs(10), true);
        QVERIFY(f->observe(1));
        model().willShow();
        makePane();
        QTest::mouseClick(pane->secretPreview()->keepButton(), Qt::LeftButton);
        // Keep must extend the life to about an hour; 3599 instead of 3600 leaves one second of
        // slack. A clip with no expiry at all counts as 0 and fails.
        QTRY_VERIFY(f->repository().record(id)->expiresAt.value_or(0) >= f->now().addSecs(3599).toSecsSinceEpoch());
        QTest::mouseClick(pane->secretPreview()->destroyButton(), Qt::LeftButton);
        // The record goes first, then the pane empties once the model has seen that no clip is
        // left.
        QTRY_VERIFY(!f->repository().record(id));
        QTRY_COMPARE(pane->body(), PreviewPane::Body::empty);
    }

    void imageShowsPlaceholderUntilDecoded()
    {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        f->addImage(image);
        QVERIFY(f->observe(1));
        makePane();
        model().willShow();
        QCOMPARE(pane->body(), PreviewPane::Body::ordinary);
        QVERIFY(pane->imageView()->isVisible());
        // Wrapping means nothing for an image. isHidden() tells that the button itself was hidden,
        // whatever the state of its parents.
        QVERIFY(pane->strip()->wrapButton()->isHidden());
        // Decoding finishes later, so the placeholder has to be waited out before the name and the
        // pixel size are checked.
        QTRY_VERIFY(!pane->imageView()->showsPlaceholder());
        QCOMPARE(pane->imageView()->accessibleName(), QStringLiteral("Image"));
        QCOMPARE(pane->strip()->currentLine().details, QStringList{"640×480"});
        // A margin of 16 on each side leaves 352 - 32 = 320 of the width, which halves the image
        // to 320×240; centred in a height of 300 it starts at (300 - 240) / 2 = 30.
        QCOMPARE(PreviewImageView::imageRect(QSizeF(640, 480), QSizeF(352, 300)), QRectF(16, 30, 320, 240));
    }

    void actionBarGivesUpHintsThenPlain()
    {
        f->add(QStringLiteral("text"));
        QVERIFY(f->observe(1));
        model().willShow();
        // The bar stands alone here, outside a pane, so that the test can set its width to the
        // pixel.
        PreviewActionBar bar(model());
        bar.show();
        const int full = bar.neededWidth(PreviewActionBar::Layout::hintsAndPlain);
        const int plain = bar.neededWidth(PreviewActionBar::Layout::plain);
        // The strict order matters below: since full is greater than plain, a width of full - 1
        // still has room for the plain layout, and plain - 1 likewise for the compact one.
        QVERIFY(full > plain);
        QVERIFY(plain > bar.neededWidth(PreviewActionBar::Layout::compact));

        bar.resize(full, 48);
        QCOMPARE(bar.layout(), PreviewActionBar::Layout::hintsAndPlain);
        // The same key caps as the status line's hints.
        const QList<StatusLine::Hint> hints = StatusLine::hints();
        QCOMPARE(bar.primaryButton()->keys(), hints.at(0).keys);
        QCOMPARE(bar.plainButton()->keys(), hints.at(1).keys);
        QCOMPARE(bar.actionsButton()->keys(), hints.at(2).keys);
        // The needed width itself is enough, one pixel less is not. The hints go first, while the
        // button for plain text stays.
        bar.resize(full - 1, 48);
        QCOMPARE(bar.layout(), PreviewActionBar::Layout::plain);
        QVERIFY(bar.primaryButton()->keys().isEmpty());
        QVERIFY(bar.plainButton()->isVisible());
        // The next step drops the plain button, but actions, pin and delete must remain reachable
        // at this width.
        bar.resize(plain - 1, 48);
        QCOMPARE(bar.layout(), PreviewActionBar::Layout::compact);
        QVERIFY(!bar.plainButton()->isVisible());
        QVERIFY(bar.actionsButton()->isVisible() && bar.pinButton()->isVisible() && bar.deleteButton()->isVisible());
        // Widening brings everything back, so the layout follows the present width and not the way
        // it was reached.
        bar.resize(full + 40, 48);
        QCOMPARE(bar.layout(), PreviewActionBar::Layout::hintsAndPlain);
        QVERIFY(bar.plainButton()->isVisible());
    }

    void actionBarTitlesAndCommands()
    {
        const qint64 id = f->add(QStringLiteral("text"));
        QVERIFY(f->observe(1));
        f->paste.trust.trusted = false;
        model().willShow();
        makePane();
        PreviewActionBar *bar = pane->actionBar();
        QCOMPARE(bar->primaryButton()->text(), QStringLiteral("Copy"));
        f->paste.trust.trusted = true;
        // The flag changed in the fixture alone; willShow() runs again before the title is
        // expected to turn from Copy to Paste.
        model().willShow();
        QCOMPARE(bar->primaryButton()->text(), QStringLiteral("Paste"));

        QCOMPARE(bar->pinButton()->text(), QStringLiteral("Pin"));
        QTest::mouseClick(bar->pinButton(), Qt::LeftButton);
        // The title follows the stored clip, so it changes only some time after the click; the
        // record is then checked as well.
        QTRY_COMPARE(bar->pinButton()->text(), QStringLiteral("Unpin"));
        QVERIFY(f->repository().record(id)->pinned);

        QTest::mouseClick(bar->actionsButton(), Qt::LeftButton);
        QVERIFY(model().paletteOpen());
        // The button toggles: a second click closes the palette that the first one opened.
        QTest::mouseClick(bar->actionsButton(), Qt::LeftButton);
        QVERIFY(!model().paletteOpen());
    }
};

QTEST_MAIN(tst_PreviewPane)
#include "tst_PreviewPane.moc"
