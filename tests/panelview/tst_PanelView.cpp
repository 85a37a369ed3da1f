// The panel's views against a real model over a temporary store: what shows where at
// which width, the empty and error states, the list's rows, chips, rail and status
// line, and that a protected clip's secret is in no widget and never painted.
#include "design/DesignStyle.h"
#include "design/PrimaryButton.h"
#include "design/SymbolButton.h"
#include "panel/ClipListModel.h"
#include "panel/ClipListView.h"
#include "panel/ClipRowDelegate.h"
#include "panel/FilterChip.h"
#include "panel/GuardStatus.h"
#include "panel/LockedPanelView.h"
#include "panel/RailButton.h"
#include "panel/SearchRow.h"
#include "panel/StatusLine.h"
#include "panel/TypeRail.h"
#include "linux/DesktopApplicationCatalog.h"
#include "design/EmptyStateView.h"
#include "preview/PreviewTextView.h"
#include "preview/SecretPreview.h"
#include "preview/StripLineView.h"
#include "display/SourceAppLookup.h"
#include "storage/GuardLogRepository.h"
#include "storage/database/Connection.h"

#include "EventWaits.h"
#include "HeldStoreReaders.h"
#include "PanelFixture.h"
#include "SanitizedBuild.h"
#include "TestFiles.h"
#include "TextRecorder.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

namespace {

const QString secret = QStringLiteral("sk_live_4eC39HqLyjWDarjtT1zdp7dcSECRET");

// Every text a widget tree holds: labels, fields, buttons, accessible names and
// descriptions, tool tips, and every role of every item model.
QStringList heldTexts(QWidget *root)
{
    QStringList texts;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        texts << widget->accessibleName() << widget->accessibleDescription() << widget->toolTip()
              << widget->windowTitle();
        if (auto *label = qobject_cast<QLabel *>(widget))
            texts << label->text();
        if (auto *field = qobject_cast<QLineEdit *>(widget))
            texts << field->text() << field->placeholderText();
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            texts << button->text();
        if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            QAbstractItemModel *model = view->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                for (int role = 0; role < Qt::UserRole + 8; ++role)
                    texts << model->index(row, 0).data(role).toString();
            }
        }
    }
    return texts;
}

// What an assistive technology finds walking the accessibility tree from `root`: every
// node, and every text a node answers (names, descriptions, values, text contents).
struct AccessibleTree
{
    QList<QAccessibleInterface *> nodes;
    QStringList texts;

    explicit AccessibleTree(QAccessibleInterface *root) { visit(root, 0); }
    bool holds(const QString &text) const { return texts.join(u'\n').contains(text); }

private:
    void visit(QAccessibleInterface *node, int depth)
    {
        if (!node || depth > 64 || nodes.contains(node))
            return;
        nodes.append(node);
        for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            texts << node->text(kind);
        if (QAccessibleTextInterface *text = node->textInterface())
            texts << text->text(0, text->characterCount());
        for (int i = 0; i < node->childCount(); ++i)
            visit(node->child(i), depth + 1);
    }
};

// Presses every action each node offers, as an accessibility client may, hidden or not
// (but opens no context menu, which would wait for a user).
void pressEveryAction(const QList<QAccessibleInterface *> &nodes)
{
    for (QAccessibleInterface *node : nodes) {
        if (QAccessibleActionInterface *actions = node->actionInterface())
            for (const QString &action : actions->actionNames())
                if (action != QAccessibleActionInterface::showMenuAction())
                    actions->doAction(action);
    }
}

QString repeatedTo(const QString &piece, qsizetype size)
{
    QString text;
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    text.truncate(size);
    return text;
}

// The characters in the document blocks laid out so far.
qsizetype laidOutCharacters(const PreviewTextView &view)
{
    qsizetype count = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() > 0)
            count += block.length();
    }
    return count;
}

// A pressed button clicks when its animation ends.
bool buttonsReleased(QWidget *root)
{
    const QList<QAbstractButton *> buttons = root->findChildren<QAbstractButton *>();
    return std::none_of(buttons.cbegin(), buttons.cend(), [](QAbstractButton *b) { return b->isDown(); });
}

} // namespace

class tst_PanelView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PanelFixture> f;
    QTemporaryDir m_data;

    void setCardWidth(int width)
    {
        f->panel().setCardMaximumSize(QSize(1200, 800));
        f->panel().setCardGeometry(QRect(0, 0, width, 500));
        QTRY_COMPARE(f->view().width(), width);
    }

    StripLineView *visibleStripLine()
    {
        for (StripLineView *line : f->view().findChildren<StripLineView *>()) {
            if (line->isVisible() && !line->line().time.isEmpty())
                return line;
        }
        return nullptr;
    }

private slots:
    // The desktop entries the panel names source applications from: set before anything
    // looks one up.
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        writeFile(m_data.filePath("data/applications/org.example.Notebook.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Notebook\n");
        qputenv("XDG_DATA_HOME", m_data.filePath("home").toUtf8());
        qputenv("XDG_DATA_DIRS", m_data.filePath("data").toUtf8());
        qputenv("LC_ALL", "C");
        SourceAppLookup::setSharedCatalog(std::make_unique<DesktopApplicationCatalog>());
    }

    void init() { f = std::make_unique<PanelFixture>(); }
    void cleanup() { f.reset(); }

    void previewAndHintsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("previewEnabled");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("compact");
        QTest::newRow("620: minimum") << 620 << true << false << true;
        QTest::newRow("640: no preview yet") << 640 << true << false << true;
        QTest::newRow("641: preview") << 641 << true << true << true;
        QTest::newRow("699: no key hints") << 699 << true << true << true;
        QTest::newRow("700: key hints") << 700 << true << true << false;
        QTest::newRow("760, preview off") << 760 << false << false << false;
    }
    void previewAndHintsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, previewEnabled);
        QFETCH(bool, preview);
        QFETCH(bool, compact);
        f->addText(QStringLiteral("one"));
        QVERIFY(f->show(1));
        f->model.setPreviewEnabled(previewEnabled);
        setCardWidth(width);
        QCOMPARE(f->view().isShowingPreview(), preview);
        QCOMPARE(f->view().isCompact(), compact);
        // Rail 44, a rule, then the list: 300 beside the preview, else all the rest.
        QTRY_COMPARE(f->view().list().width(), preview ? 300 : width - 44 - 1);
        if (preview)
            QTRY_COMPARE(f->view().previewArea().width(), width - 44 - 1 - 300 - 1);
    }

    void aWindowBelowTheMinimumIsRaisedToIt()
    {
        f->addText(QStringLiteral("one"));
        QVERIFY(f->show(1));
        f->panel().setCardGeometry(QRect(0, 0, 300, 200));
        QCOMPARE(f->panel().cardGeometry().size(), QSize(620, 400));
    }

    void emptyStates_data()
    {
        QTest::addColumn<bool>("withClips");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("rail");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("button");
        QTest::newRow("empty history") << false << "" << int(RailFilter::all) << false << "Nothing here yet"
                                       << "Copy something and it will show up here. Secrets are guarded automatically."
                                       << "";
        QTest::newRow("empty history, type rail") << false << "" << int(RailFilter::image) << false
                                                  << "Nothing here yet"
                                                  << "Copy something and it will show up here. Secrets are guarded automatically."
                                                  << "";
        QTest::newRow("paused") << false << "" << int(RailFilter::all) << true << "Recording paused"
                                << "Anything you copy while paused is not saved." << "Resume Now";
        QTest::newRow("guarded rail without secrets") << true << "" << int(RailFilter::guarded) << false
                                                      << "Nothing in this filter" << "No guarded secrets right now"
                                                      << "Clear Filter";
        QTest::newRow("image rail without images") << true << "" << int(RailFilter::image) << false
                                                   << "Nothing in this filter" << "Sensitive items are not searched."
                                                   << "Clear Filter";
        QTest::newRow("no results") << true << "  zzqx  " << int(RailFilter::all) << false << "No results for zzqx"
                                    << "Sensitive items are not searched." << "Clear Filter";
    }
    void emptyStates()
    {
        QFETCH(bool, withClips);
        QFETCH(QString, query);
        QFETCH(int, rail);
        QFETCH(bool, paused);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, button);
        if (withClips)
            f->addText(QStringLiteral("hello there"));
        if (paused)
            f->model.statusProvider = [] { return CaptureStatus::pausedUntil(std::nullopt); };
        QVERIFY(f->show(withClips ? 1 : 0));
        f->model.setRailFilter(RailFilter(rail));
        if (!query.isEmpty()) {
            f->view().searchRow().field().setFocus();
            QTest::keyClicks(&f->view().searchRow().field(), query);
            f->paste.clock.advance(std::chrono::milliseconds(500));
        }
        QTRY_VERIFY(f->view().emptyState());
        QTRY_COMPARE(f->view().emptyState()->title(), title);
        QCOMPARE(f->view().emptyState()->message(), std::optional(message));
        PrimaryButton *action = f->view().emptyState()->actionButton();
        QCOMPARE(action ? action->text() : QString(), button);
        if (button == u"Clear Filter") {
            QTest::mouseClick(action, Qt::LeftButton);
            QCOMPARE(f->model.railFilter(), RailFilter::all);
            QCOMPARE(f->model.query(), QString());
            QTRY_VERIFY(!f->view().emptyState());
        }
    }

    // Opened while the list holding the newest copy is still on its way, the panel
    // shows a blank list, not a list from before the copy nor an empty history, and
    // then the copy first and selected.
    void aListOnItsWayShowsBlankThenTheCopy()
    {
        f->addText(QStringLiteral("before"));
        QTRY_COMPARE(f->model.recentItems().size(), 1);
        ClipRecord copied;
        {
            HeldStoreReaders held(f->store.database());
            copied = f->addText(QStringLiteral("just copied"));
            f->controller->showPanel();
            QVERIFY(QTest::qWaitForWindowActive(&f->panel(), 60000));
            QVERIFY(f->model.isListPending());
            QCOMPARE(f->view().list().rows().rowCount(), 0);
            QVERIFY(!f->view().emptyState());
        }
        QTRY_COMPARE(f->model.selectedID(), copied.id);
        QVERIFY(f->view().list().rows().rowOfClip(*copied.id) >= 0);
        QVERIFY(!f->view().emptyState());
    }

    void theListNumbersTheFirstNineClips()
    {
        for (int i = 0; i < 11; ++i)
            f->addText(QStringLiteral("clip %1").arg(i));
        QVERIFY(f->show(11));
        const ClipListModel &rows = f->view().list().rows();
        QList<int> hints;
        for (int row = 0; row < rows.rowCount(); ++row) {
            const PanelRow *panelRow = rows.rowAt(row);
            if (panelRow->kind == PanelRow::Kind::item)
                hints << ClipListModel::hotkey(*panelRow).value_or(0);
        }
        QCOMPARE(hints, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0}));
        QCOMPARE(ClipRowDelegate::hotkeyText(3), QStringLiteral("Ctrl+3"));
    }

    void clicksSelectAndADoubleClickPastes()
    {
        f->addText(QStringLiteral("older"));
        f->addText(QStringLiteral("newer"));
        QVERIFY(f->show(2));
        ClipListView &list = f->view().list();
        const qint64 older = f->model.items().at(1).id;
        const QRect row = list.clipRect(older);
        QVERIFY(row.isValid());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(f->model.selectedID(), std::optional(older));
        QVERIFY(f->paste.pasteboard.writes.isEmpty());
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, row.center());
        f->paste.finishPastes();
        QCOMPARE(f->paste.pasteboard.writes.size(), 1);
        QCOMPARE(f->paste.pasteboard.writes.last().string, std::optional(QStringLiteral("older")));
        // A click never takes the focus from the search field.
        QVERIFY(!list.hasFocus());
    }

    void theListSpeaksItsHeadersAndTheSelectedClip()
    {
        f->addText(QStringLiteral("older"));
        f->addText(QStringLiteral("newer"));
        QVERIFY(f->show(2));
        ClipListView &list = f->view().list();
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&list);
        QCOMPARE(element->role(), QAccessible::List);
        QCOMPARE(element->childCount(), list.rows().rowCount());
        QAccessibleInterface *header = nullptr;
        QList<QAccessibleInterface *> clips;
        for (int i = 0; i < element->childCount(); ++i) {
            QAccessibleInterface *row = element->child(i);
            QCOMPARE(element->indexOfChild(row), i);
            QCOMPARE(row->parent()->object(), &list);
            if (list.rows().rowAt(i)->kind == PanelRow::Kind::header) {
                header = header ? header : row;
                QCOMPARE(row->role(), QAccessible::Heading);
                QCOMPARE(row->text(QAccessible::Name), list.rows().rowAt(i)->title);
                QVERIFY(!row->state().selectable);
            } else {
                QCOMPARE(row->role(), QAccessible::ListItem);
                QVERIFY(row->state().selectable);
                clips << row;
            }
        }
        QVERIFY(header);
        QCOMPARE(clips.size(), 2);
        QVERIFY2(clips.at(0)->text(QAccessible::Name).startsWith(QStringLiteral("Text, newer")),
                 qPrintable(clips.at(0)->text(QAccessible::Name)));
        // The selected clip, the one Ctrl+Return pastes, is the one heard as selected.
        QCOMPARE(f->model.selectedID(), std::optional(f->model.items().at(0).id));
        QVERIFY(clips.at(0)->state().selected);
        QVERIFY(!clips.at(1)->state().selected);
        QCOMPARE(element->focusChild(), clips.at(0));

        // Press selects, as a click does; the same elements answer for the same rows.
        clips.at(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(f->model.selectedID(), std::optional(f->model.items().at(1).id));
        QVERIFY(!clips.at(0)->state().selected);
        QVERIFY(clips.at(1)->state().selected);
        QCOMPARE(element->child(element->indexOfChild(clips.at(1))), clips.at(1));
        QVERIFY(header->actionInterface()->actionNames().isEmpty());
    }

    void aChipClickRemovesThatChipOnly()
    {
        f->addText(QStringLiteral("one"));
        QVERIFY(f->show(1));
        QLineEdit &field = f->view().searchRow().field();
        field.setFocus();
        QTest::keyClicks(&field, QStringLiteral("is:pinned type:json rest"));
        QTRY_COMPARE(f->view().searchRow().chips().size(), 2);
        QCOMPARE(field.text(), QStringLiteral("rest"));
        FilterChip *first = f->view().searchRow().chips().first();
        QCOMPARE(first->text(), QStringLiteral("is:pinned"));
        QCOMPARE(first->accessibleName(), QStringLiteral("Filter is:pinned"));
        QTest::mouseClick(first, Qt::LeftButton);
        QTRY_COMPARE(f->view().searchRow().chips().size(), 1);
        QCOMPARE(f->view().searchRow().chips().first()->text(), QStringLiteral("type:json"));
        QCOMPARE(field.text(), QStringLiteral("rest"));
    }

    // However many chips, the field keeps room to type, every chip keeps the start of
    // its text, and nothing overlaps or leaves the row.
    void manyChipsShareTheRow_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("760") << 760;
        QTest::newRow("620: the minimum") << 620;
    }
    void manyChipsShareTheRow()
    {
        QFETCH(int, width);
        f->addText(QStringLiteral("one"));
        QVERIFY(f->show(1));
        setCardWidth(width);
        QLineEdit &field = f->view().searchRow().field();
        field.setFocus();
        QTest::keyClicks(&field, QStringLiteral("app:firefox type:json app:thunderbird is:pinned type:link "
                                                "app:libreoffice "));
        SearchRow &row = f->view().searchRow();
        QTRY_COMPARE(row.chips().size(), 6);
        // What is wrong with the row as laid out, or nothing.
        const auto fault = [&]() -> QString {
            if (field.width() < SearchRow::fieldMinimumWidth)
                return QStringLiteral("field %1 wide").arg(field.width());
            QWidget *previous = nullptr;
            for (FilterChip *chip : row.chips()) {
                const QString shown = chip->shownText();
                if (shown != chip->text()
                    && !(shown.startsWith(chip->text().left(FilterChip::minimumCharacters)) && shown.endsWith(u'…')))
                    return QStringLiteral("chip shows %1").arg(shown);
                if (previous && chip->geometry().left() <= previous->geometry().right())
                    return QStringLiteral("chip at %1 after %2").arg(chip->x()).arg(previous->geometry().right());
                previous = chip;
            }
            if (field.geometry().left() <= previous->geometry().right())
                return QStringLiteral("field at %1").arg(field.x());
            if (row.guardStatus().geometry().left() <= field.geometry().right()
                || row.guardStatus().geometry().right() >= row.width())
                return QStringLiteral("status at %1").arg(row.guardStatus().x());
            return {};
        };
        QTRY_COMPARE(fault(), QString());
        // A chip with room shows all of its text.
        setCardWidth(1200);
        QTRY_COMPARE(row.chips().first()->shownText(), QStringLiteral("app:firefox"));
    }

    // From 700 wide the key hints show, whatever the counts: the texts beside them
    // shorten first.
    void theKeyHintsStayWhenTheTextsGrow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("whole");
        QTest::newRow("1000: room for all") << 1000 << true;
        QTest::newRow("760: the default") << 760 << false;
        QTest::newRow("700") << 700 << false;
    }
    void theKeyHintsStayWhenTheTextsGrow()
    {
        QFETCH(int, width);
        QFETCH(bool, whole);
        for (int i = 0; i < 25; ++i)
            f->addText(QStringLiteral("clip %1").arg(i));
        QList<GuardLogEntry> entries;
        for (int i = 0; i < 13; ++i)
            entries.append(GuardLogEntry{f->paste.clock.now().addSecs(-i), QStringLiteral("aws-access-key-id"), {}});
        GuardLogRepository(f->store.database()).record(entries);
        QVERIFY(f->show(25));
        f->model.setPreviewEnabled(true);
        setCardWidth(width);
        const StatusLine &status = f->view().statusLine();
        QTRY_COMPARE(f->model.todaySecrets(), 13);
        QTRY_COMPARE(f->model.totalClips(), 25);
        QVERIFY(!status.isCompact());
        const StatusLine::Shown shown = status.shown();
        QVERIFY(shown.hints);
        QVERIFY(shown.left.endsWith(QStringLiteral("25 clips")));
        if (whole)
            QCOMPARE(shown.right, QStringLiteral("13 secrets intercepted today"));
        else
            QVERIFY2(shown.right.startsWith(QStringLiteral("13 secrets")), qPrintable(shown.right));
        // The whole texts are still what a screen reader hears.
        QVERIFY(status.accessibleName().contains(QStringLiteral("13 secrets intercepted today")));
    }

    // A delete the store refused keeps the clip and says so at the foot of the panel,
    // below the button that asked, until the next action.
    void aFailedDeleteIsToldUntilTheNextAction()
    {
        f->addText(QStringLiteral("older"));
        f->addSecret(secret, QStringLiteral("sk_live_••••••••"), QStringLiteral("stripe-secret-key"));
        QVERIFY(f->show(2));
        setCardWidth(760);
        const qint64 masked = f->model.items().first().id;
        QCOMPARE(f->model.selectedID(), std::optional(masked));
        f->store.database().pool().write([](Connection &db) {
            db.execute(QStringLiteral("CREATE TRIGGER keep_clips BEFORE INSERT ON clip_cleared "
                                      "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
        });
        const StatusLine &status = f->view().statusLine();
        const QString failed = QStringLiteral("Could not delete the clip");
        f->key(Qt::Key_Backspace, Qt::ControlModifier);
        QTRY_COMPARE(status.shown().right, failed);
        QVERIFY(status.shown().failure);
        QVERIFY(status.accessibleName().startsWith(failed));
        QCOMPARE(f->model.items().size(), 2);
        QCOMPARE(f->model.selectedID(), std::optional(masked));
        TextRecorder painted(status.size());
        const_cast<StatusLine &>(status).render(&painted);
        QVERIFY2(painted.texts().contains(failed), qPrintable(painted.texts().join(u'|')));

        // The next key ends it.
        f->key(Qt::Key_Down);
        QTRY_VERIFY(!status.shown().failure);
        QVERIFY(status.shown().right.endsWith(QStringLiteral("today")));
        QVERIFY(!status.accessibleName().contains(failed));
    }

    void theRailShowsCountsAndSelects()
    {
        f->addText(QStringLiteral("plain words"));
        f->addText(QStringLiteral("https://example.org/a"));
        QVERIFY(f->show(2));
        TypeRail &rail = f->view().typeRail();
        QTRY_COMPARE(rail.button(RailFilter::all)->count(), 2);
        QTRY_COMPARE(rail.button(RailFilter::link)->count(), 1);
        QCOMPARE(rail.button(RailFilter::image)->count(), 0);
        QVERIFY(rail.button(RailFilter::all)->isSelected());
        QCOMPARE(rail.button(RailFilter::link)->toolTip(), QStringLiteral("Link"));
        QTest::mouseClick(rail.button(RailFilter::link), Qt::LeftButton);
        QCOMPARE(f->model.railFilter(), RailFilter::link);
        QVERIFY(rail.button(RailFilter::link)->isSelected());
        QVERIFY(!rail.button(RailFilter::all)->isSelected());
        QTRY_COMPARE(f->model.items().size(), 1);
    }

    void theStatusLineTexts()
    {
        QCOMPARE(StatusLine::secretsText(0), QStringLiteral("no secrets today"));
        QCOMPARE(StatusLine::secretsText(3), QStringLiteral("3 secrets intercepted today"));
        QCOMPARE(StatusLine::clipsText(1234), QStringLiteral("1234 clips"));
        QCOMPARE(GuardStatus::textFor(GuardState::guarded()), QStringLiteral("Guarded"));
        QCOMPARE(GuardStatus::textFor(GuardState::paused(std::nullopt)), QStringLiteral("Paused"));
        QCOMPARE(GuardStatus::textFor(GuardState::restricted()), QStringLiteral("Restricted"));
        const QDateTime until(QDate(2026, 1, 1), QTime(14, 30));
        QVERIFY(GuardStatus::textFor(GuardState::paused(until)).startsWith(QStringLiteral("Paused · ")));
    }

    void clickingPausedResumes()
    {
        bool paused = true;
        int resumes = 0;
        f->model.statusProvider = [&] { return paused ? CaptureStatus::pausedUntil(std::nullopt) : CaptureStatus::active(); };
        f->model.onResumeCapture = [&] {
            ++resumes;
            paused = false;
        };
        QVERIFY(f->show(0));
        GuardStatus &status = f->view().searchRow().guardStatus();
        QCOMPARE(status.text(), QStringLiteral("Paused"));
        QTest::mouseClick(&status, Qt::LeftButton);
        QCOMPARE(resumes, 1);
        QTRY_COMPARE(status.text(), QStringLiteral("Guarded"));
        // Guarded cannot be clicked.
        QTest::mouseClick(&status, Qt::LeftButton);
        QCOMPARE(resumes, 1);
    }

    // Resuming is offered only where it acts: a pause ends from the guard status and from
    // the empty list, while capture that has not started (the first walkthrough holds
    // it back) or was stopped shows as paused with nothing that would resume it.
    void resumeIsOfferedOnlyWhereItActs_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("button");
        QTest::newRow("paused") << true << true << "Resume Now";
        QTest::newRow("not started") << false << false << "";
        QTest::newRow("stopped while paused") << false << true << "";
    }
    void resumeIsOfferedOnlyWhereItActs()
    {
        QFETCH(bool, running);
        QFETCH(bool, paused);
        QFETCH(QString, button);
        int resumes = 0;
        f->model.statusProvider = [&] { return CaptureStatus::of(running, paused, std::nullopt); };
        f->model.onResumeCapture = [&] { ++resumes; };
        QVERIFY(f->show(0));
        QTRY_VERIFY(f->view().emptyState());
        QCOMPARE(f->view().emptyState()->title(), QStringLiteral("Recording paused"));
        QCOMPARE(f->view().emptyState()->message(), std::optional(QStringLiteral("Anything you copy while paused is not saved.")));
        PrimaryButton *action = f->view().emptyState()->actionButton();
        QCOMPARE(action ? action->text() : QString(), button);
        GuardStatus &status = f->view().searchRow().guardStatus();
        QCOMPARE(status.text(), QStringLiteral("Paused"));
        QCOMPARE(status.isEnabled(), !button.isEmpty());
        QCOMPARE(status.accessibleDescription().isEmpty(), button.isEmpty());

        QTest::mouseClick(&status, Qt::LeftButton);
        if (action)
            QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(resumes, button.isEmpty() ? 0 : 2);
    }

    void aProtectedClipNeverShowsItsSecret()
    {
        f->addText(QStringLiteral("ordinary"));
        f->addSecret(secret, QStringLiteral("sk_live_••••••••"), QStringLiteral("stripe-secret-key"));
        QVERIFY(f->show(2));
        f->panel().setCardMaximumSize(QSize(1200, 800));
        f->panel().setCardGeometry(QRect(0, 0, 760, 500));
        QTRY_VERIFY(f->view().isShowingPreview());
        const ClipItem masked = f->model.items().first();
        QVERIFY(masked.isMasked);
        QCOMPARE(f->model.selectedID(), std::optional(masked.id));

        const QStringList held = heldTexts(&f->panel());
        QVERIFY(!held.join(u'\n').contains(QStringLiteral("4eC39HqLyjWDarjtT1zdp7dc")));
        QVERIFY(held.contains(QStringLiteral("Sensitive item, Stripe Secret Key")));

        TextRecorder painted(f->view().size());
        f->view().render(&painted);
        QVERIFY(!painted.texts().isEmpty());
        QVERIFY(painted.texts().contains(QStringLiteral("ordinary")));
        QVERIFY2(!painted.texts().join(u'\n').contains(QStringLiteral("4eC39HqLyjWDarjtT1zdp7dc")),
                 qPrintable(painted.texts().join(u'|')));
    }

    void theLockedPanelIsOneScreenToAccessibilityAndRefusesEveryAction_data()
    {
        QTest::addColumn<bool>("hideAfterLocking");
        QTest::newRow("locked and shown") << false;
        QTest::newRow("locked and hidden") << true;
    }

    void theLockedPanelIsOneScreenToAccessibilityAndRefusesEveryAction()
    {
        QFETCH(bool, hideAfterLocking);
        const QString note = QStringLiteral("walrus meeting notes for the quarterly review");
        f->addText(note);
        NewClip secretClip;
        secretClip.kind = QStringLiteral("text");
        secretClip.text = secret;
        secretClip.sensitive = true;
        secretClip.maskedPreview = QStringLiteral("sk_live_••••••••");
        secretClip.guardRuleID = QStringLiteral("stripe-secret-key");
        secretClip.expiresAt = f->paste.clock.now().addSecs(600);
        const ClipRecord destructing = f->add(secretClip);
        f->lock.configure(true, RelockInterval::minutes5);
        f->lock.markUnlocked();
        QVERIFY(f->show(2));
        f->panel().setCardMaximumSize(QSize(1200, 800));
        f->panel().setCardGeometry(QRect(0, 0, 760, 500));
        QTRY_VERIFY(f->view().isShowingPreview());
        const qint64 plainID = f->model.items().at(1).id;
        f->model.select(plainID);

        // Unlocked, the tree holds the clips and the preview text, and its buttons act.
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&f->panel());
        QTRY_VERIFY(AccessibleTree(window).holds(note));
        const AccessibleTree unlocked(window);
        QVERIFY(!unlocked.holds(QStringLiteral("Quorvane is locked")));
        const auto pin = std::find_if(unlocked.nodes.cbegin(), unlocked.nodes.cend(), [](QAccessibleInterface *node) {
            return node->text(QAccessible::Name) == u"Pin" && node->actionInterface();
        });
        QVERIFY(pin != unlocked.nodes.cend());
        (*pin)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ClipRepository repository(f->store.database());
        QTRY_VERIFY(repository.record(plainID)->pinned);
        // The protected clip's preview, with its Keep 1h, stays built behind the lock.
        f->model.select(destructing.id);
        QTRY_VERIFY(f->view().findChild<SecretPreview *>() && f->view().findChild<SecretPreview *>()->isVisible());

        f->lock.lockNow();
        QVERIFY(f->view().isShowingLocked());
        if (hideAfterLocking) {
            f->controller->hidePanel();
            QTRY_VERIFY(!f->panel().isVisible());
        }

        // Locked: the card holds one container, the locked screen, and no clip text.
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(&f->view());
        QCOMPARE(card->childCount(), 1);
        QCOMPARE(card->child(0)->object(), &f->view().lockedView());
        QCOMPARE(card->child(0)->text(QAccessible::Name), QStringLiteral("Quorvane is locked"));
        for (QAccessibleInterface *root : {window, QAccessible::queryAccessibleInterface(qApp)}) {
            const AccessibleTree locked(root);
            QVERIFY(locked.holds(QStringLiteral("Quorvane is locked")));
            for (const QString &clipText : {note, QStringLiteral("walrus"), QStringLiteral("sk_live"),
                                            QStringLiteral("Stripe Secret Key")})
                QVERIFY2(!locked.holds(clipText), qPrintable(clipText));
        }
        // Nor does a widget of the card hold it, for a client that kept one from before.
        QVERIFY(!heldTexts(&f->view()).join(u'\n').contains(QStringLiteral("walrus")));
        for (QWidget *widget : f->view().findChildren<QWidget *>())
            QVERIFY2(!AccessibleTree(QAccessible::queryAccessibleInterface(widget)).holds(QStringLiteral("walrus")),
                     widget->metaObject()->className());
        QAbstractItemModel *rows = f->view().list().model();
        QVERIFY(rows->rowCount() > 0);
        for (int row = 0; row < rows->rowCount(); ++row)
            for (int role = 0; role < Qt::UserRole + 8; ++role)
                QVERIFY2(!rows->index(row, 0).data(role).isValid(), qPrintable(QString::number(role)));

        // Every action of the tree, and of every widget of the card as a client that
        // kept them from before may still reach them, does nothing to a clip.
        const ClipRecord pinnedBefore = *repository.record(plainID);
        const ClipRecord destructingBefore = *repository.record(*destructing.id);
        pressEveryAction(AccessibleTree(window).nodes);
        for (QWidget *widget : f->view().findChildren<QWidget *>())
            pressEveryAction(AccessibleTree(QAccessible::queryAccessibleInterface(widget)).nodes);
        QTRY_VERIFY(buttonsReleased(&f->view()));
        QCoreApplication::processEvents();
        f->paste.finishPastes();
        f->model.waitForBackgroundWork();
        QCOMPARE(repository.count(), 2);
        QCOMPARE(*repository.record(plainID), pinnedBefore);
        QCOMPARE(*repository.record(*destructing.id), destructingBefore);
        QVERIFY(f->paste.pasteboard.writes.isEmpty());
        QVERIFY(!f->authentication.reasons.contains(QStringLiteral("Reveal this protected clip")));
        QVERIFY(!f->model.revealedText());
        QVERIFY(!f->model.paletteOpen());
        QVERIFY(f->lock.isLocked());
    }

    void aPanelNotYetUnlockedShowsNoHistoryEvenHidden()
    {
        // The lock is on from the start: the panel, built but never shown, must not
        // hand its list to accessibility before the first unlock.
        const QString note = QStringLiteral("walrus minutes, never shown");
        f->addText(note);
        f->lock.configure(true, RelockInterval::minutes5);
        QTRY_COMPARE(f->model.items().size(), 1);
        QVERIFY(!f->lock.isLocked());
        QVERIFY(!f->panel().isVisible());
        QAccessibleInterface *card = QAccessible::queryAccessibleInterface(&f->view());
        QCOMPARE(card->childCount(), 1);
        QCOMPARE(card->child(0)->text(QAccessible::Name), QStringLiteral("Quorvane is locked"));
        QVERIFY(!AccessibleTree(QAccessible::queryAccessibleInterface(&f->panel())).holds(QStringLiteral("walrus")));
        QVERIFY(!f->view().list().model()->index(0, 0).data(Qt::DisplayRole).isValid());
        f->model.select(f->model.items().first().id);
        f->model.togglePin();
        f->model.waitForBackgroundWork();
        QVERIFY(!ClipRepository(f->store.database()).recentClips(1).first().pinned);

        // Unlocked after a show: the list speaks again.
        f->lock.markUnlocked();
        QVERIFY(f->show(1));
        QTRY_VERIFY(AccessibleTree(QAccessible::queryAccessibleInterface(&f->panel())).holds(note));
        QAbstractItemModel *rows = f->view().list().model();
        QStringList labels;
        for (int row = 0; row < rows->rowCount(); ++row)
            labels << rows->index(row, 0).data(Qt::AccessibleTextRole).toString();
        QVERIFY2(labels.join(u'|').contains(QStringLiteral("walrus")), qPrintable(labels.join(u'|')));
    }

    // The application names come from the desktop entries, read in the background at
    // the first look: the row and the preview name the application once they are in.
    void theSourceApplicationIsNamedOnceTheEntriesAreRead()
    {
        f->addText(QStringLiteral("meeting notes"), QStringLiteral("org.example.Notebook"));
        QVERIFY(f->show(1));
        f->model.select(f->model.items().first().id);
        QAbstractItemModel *rows = f->view().list().model();
        QTRY_VERIFY2(rows->index(rows->rowCount() - 1, 0).data(Qt::AccessibleTextRole).toString().endsWith(
                         QStringLiteral("from Notebook")),
                     qPrintable(rows->index(rows->rowCount() - 1, 0).data(Qt::AccessibleTextRole).toString()));
        const auto stripTexts = [&] {
            QStringList texts;
            for (StripLineView *strip : f->view().findChildren<StripLineView *>())
                texts << strip->sourceText();
            return texts.join(u'|');
        };
        QTRY_VERIFY2(stripTexts().contains(QStringLiteral("from Notebook")), qPrintable(stripTexts()));
    }

    // The row's redaction bar lies on whole pixels: 56 solid columns, no half ones at
    // its edges, whatever the width of the text before it.
    void theRowsRedactionBarIsSolid_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("none") << QString();
        for (int length = 1; length <= 9; ++length)
            QTest::addRow("%d characters", length) << QString(length, u'.'); // no ink at the bar's middle
        // The text before the bar gives way: the whole bar stays in the row.
        QTest::newRow("longer than the row") << QString(60, u'.');
        QTest::newRow("lines longer than the row") << QString(30, u'.') + u'\n' + QString(30, u'.');
    }
    void theRowsRedactionBarIsSolid()
    {
        QFETCH(QString, prefix);
        ClipItem item;
        item.isMasked = true;
        item.maskedPrefix = prefix;
        item.maskedSuffix = QStringLiteral("...");
        item.createdAt = f->paste.clock.now();
        QImage image(300, ClipRowDelegate::rowHeight, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(1);
        image.fill(DesignStyle::color(Theme::windowBackground));
        {
            QPainter painter(&image);
            ClipRowDelegate::paintClip(painter, image.rect(), item, std::nullopt, false, {}, item.createdAt);
        }
        // The bar's own colour as it lies over the row.
        QImage swatch(1, 1, image.format());
        swatch.fill(DesignStyle::color(Theme::windowBackground));
        {
            QPainter painter(&swatch);
            painter.fillRect(swatch.rect(), DesignStyle::color(Theme::redaction));
        }
        const QRgb bar = swatch.pixel(0, 0);
        const int middle = ClipRowDelegate::rowHeight / 2;
        int solid = 0;
        for (int x = 0; x < image.width(); ++x)
            solid += image.pixel(x, middle) == bar ? 1 : 0;
        QCOMPARE(solid, 56);
    }

    // A protected row's title is one line: each line break of the visible text before
    // the bar shows as a space, so every character is drawn before the bar and none
    // under it, exactly as the same text written on one line.
    void aMaskedTitleWithLineBreaksIsDrawnOnOneLine_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("oneLine");
        QTest::newRow("line feeds") << "a\nb\n" << "a b ";
        QTest::newRow("carriage return and line feed") << "ab\r\ncd\r\n" << "ab cd ";
        QTest::newRow("lone carriage return") << "x\ry" << "x y";
        QTest::newRow("line and paragraph separators") << "a\u2028b\u2029c" << "a b c";
        QTest::newRow("a key's header") << "a\nb\n-----BEGIN RSA KEY-----\n" << "a b -----BEGIN RSA KEY----- ";
    }
    void aMaskedTitleWithLineBreaksIsDrawnOnOneLine()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, oneLine);
        const auto draw = [&](const QString &before) {
            ClipItem item;
            item.isMasked = true;
            item.maskedPrefix = before;
            item.maskedSuffix = QStringLiteral("p7dc");
            item.createdAt = f->paste.clock.now();
            QImage image(420, ClipRowDelegate::rowHeight, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(1);
            image.fill(DesignStyle::color(Theme::windowBackground));
            QPainter painter(&image);
            ClipRowDelegate::paintClip(painter, image.rect(), item, 1, false, {}, item.createdAt);
            painter.end();
            return image;
        };
        QCOMPARE(draw(prefix), draw(oneLine));
    }

    // The inspection strip's line keeps its badge, sizes and time whole inside its own
    // widget and inside the preview at every width that shows the preview: only
    // "from <app>" gives way, and the wrap button never covers the line.
    void theStripLineKeepsItsTimeWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("source");
        QTest::newRow("660, the strip in the issue") << 660 << QString();
        QTest::newRow("641, the narrowest with the preview") << 641 << QString();
        QTest::newRow("760, the default width") << 760 << QString();
        QTest::newRow("660, from an application") << 660 << QStringLiteral("org.example.Notebook");
    }
    void theStripLineKeepsItsTimeWhole()
    {
        QFETCH(int, width);
        QFETCH(QString, source);
        // Some 730 KB in 150,000 lines: "TEXT · 732.4 KB · 150000 lines", then the time.
        f->addText(QStringLiteral("line\n").repeated(150000), source);
        QVERIFY(f->show(1));
        setCardWidth(width);
        f->model.select(f->model.items().first().id);
        StripLineView *line = nullptr;
        QTRY_VERIFY((line = visibleStripLine()));
        QTRY_COMPARE(line->line().details.value(1), QStringLiteral("150000 lines"));
        if (!source.isEmpty())
            QTRY_COMPARE(line->line().source, QStringLiteral("Notebook"));
        QWidget *strip = line->parentWidget();
        QWidget *pane = strip->parentWidget();
        QCoreApplication::processEvents();

        // Its widget is as wide as the badge, the sizes and the time need, lies inside
        // the preview, and the wrap button stays off it.
        const StripLine fixed{line->line().type, line->line().typeColor, line->line().details, {}, line->line().time};
        StripLineView reference;
        reference.setLine(fixed);
        const int needed = reference.minimumSizeHint().width();
        QVERIFY2(line->width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(line->width()).arg(needed)));
        const QRect inPane(line->mapTo(pane, QPoint()), line->size());
        QVERIFY2(pane->rect().contains(inPane), qPrintable(QStringLiteral("%1 wide at %2 in %3")
                                                              .arg(inPane.width()).arg(inPane.x()).arg(pane->width())));
        const QWidget *wrap = strip->findChild<SymbolButton *>();
        QVERIFY(wrap);
        QVERIFY(!wrap->geometry().intersects(line->geometry()));

        // Without a source it draws every character as it is drawn with room to spare.
        if (source.isEmpty()) {
            const auto drawn = [](QWidget *view, int columns) {
                QImage image(columns, view->height(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // its own rectangle
                return image;
            };
            reference.resize(needed + 40, line->height());
            QCOMPARE(drawn(line, needed), drawn(&reference, needed));
        }
    }

    void aProtectedClipWithoutRuleIsAnnouncedTwiceAsSensitive()
    {
        ClipItem item;
        item.isMasked = true;
        QCOMPARE(ClipListModel::accessibleLabel(PanelRow::clip(item, 0)), QStringLiteral("Sensitive item, Sensitive item"));
        ClipItem plain;
        plain.kind = ClipDisplayKind::url;
        plain.title = QString(80, QLatin1Char('x'));
        QCOMPARE(ClipListModel::accessibleLabel(PanelRow::clip(plain, 0)), QStringLiteral("Link, ") + QString(60, QLatin1Char('x')) + QStringLiteral(", from "));
    }

    void theCountdownStopsAtZero()
    {
        ClipItem item;
        item.isMasked = true;
        item.createdAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc());
        item.expiresAt = item.createdAt.addSecs(120);
        QCOMPARE(ClipRowDelegate::countdown(item, item.createdAt.addSecs(30)), std::make_pair(90.0, 120.0));
        QCOMPARE(ClipRowDelegate::countdown(item, item.createdAt.addSecs(500)), std::make_pair(0.0, 120.0));
        item.expiresAt = item.createdAt.addSecs(-5);
        QCOMPARE(ClipRowDelegate::countdown(item, item.createdAt).second, 1.0);
    }

    // The panel opens at once over a clip of one long line: the show lays out no more of
    // the preview than is in sight, and the rest of the text is there to scroll to.
    void aLongLineOpensWithoutLayingItAllOut_data()
    {
        QTest::addColumn<QString>("text");
        const qsizetype megabyte = unlessSanitized(1'000'000, 200'000);
        QTest::newRow("text without a space") << repeatedTo("Lorem_ipsum-dolor.sit,amet;", megabyte);
        QTest::newRow("hex line") << repeatedTo("0123456789abcdef", 100'000);
        QTest::newRow("base64 blob") << repeatedTo("QmFzZTY0IGJsb2Igb2YgYnl0ZXM+/w==", megabyte * 8 / 10);
        QTest::newRow("minified JSON")
            << "[" + repeatedTo(R"({"id":12,"name":"item twelve","tags":["a","b"],"ok":true},)", megabyte * 52 / 10) + "{}]";
    }
    void aLongLineOpensWithoutLayingItAllOut()
    {
        QFETCH(QString, text);
        f->addText(QStringLiteral("an older clip"));
        f->addText(text);
        QVERIFY(QTest::qWaitFor([&] { return f->model.recentItems().size() == 2; }, 60000));
        auto *preview = f->view().findChild<PreviewTextView *>();
        QVERIFY(preview);
        const qsizetype inSight = 4 * (LongLineRows::rowLength + 1);

        f->controller->showPanel();
        // The selected clip's whole text is read from the store off the GUI thread.
        QTRY_VERIFY(preview->input() && !preview->input()->text.isEmpty());
        QCOMPARE(preview->input()->text, text.left(ClipItem::previewCharacterLimit));
        QVERIFY2(laidOutCharacters(*preview) <= inSight, qPrintable(QString::number(laidOutCharacters(*preview))));

        QVERIFY(QTest::qWaitForWindowActive(&f->panel(), 60000));
        // Wide enough for the preview beside the list, as on a desktop's screen.
        setCardWidth(900);
        QTRY_VERIFY(preview->isVisible());
        QVERIFY(!preview->grab().isNull());
        QVERIFY2(laidOutCharacters(*preview) <= inSight, qPrintable(QString::number(laidOutCharacters(*preview))));
        QCOMPARE(preview->rows().text(), text.left(ClipItem::previewCharacterLimit));
        // The end of the text is there at the bottom.
        QScrollBar *bar = preview->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(!preview->grab().isNull());
        const QTextBlock last = preview->document()->lastBlock();
        QVERIFY(last.layout()->lineCount() > 0);
        QVERIFY(text.left(ClipItem::previewCharacterLimit).endsWith(last.text()));
    }

    // Opening the panel never scrolls the list: the first section's header is in view,
    // also after a list that changed while the panel was hidden.
    void theFirstHeaderIsInViewOnEveryShow()
    {
        for (int i = 0; i < 30; ++i)
            f->addText(QStringLiteral("clip %1").arg(i));
        QVERIFY(f->show(30));
        ClipListView &list = f->view().list();
        const auto headerInView = [&] {
            const QRect header = list.visualRect(list.rows().index(0));
            return list.rows().rowAt(0)->kind == PanelRow::Kind::header && list.viewport()->rect().contains(header);
        };
        QVERIFY(headerInView());
        QCOMPARE(list.verticalScrollBar()->value(), 0);

        for (int round = 0; round < 2; ++round) {
            f->controller->hidePanel();
            f->addText(QStringLiteral("newer %1").arg(round));
            QVERIFY(f->show(31 + round));
            QVERIFY(headerInView());
            QCOMPARE(list.verticalScrollBar()->value(), 0);
        }
    }

    // A new selection scrolls just enough to show its row; one already in view, or
    // clearing the selection, scrolls nothing.
    void aNewSelectionScrollsJustEnoughToShowIt()
    {
        for (int i = 0; i < 30; ++i)
            f->addText(QStringLiteral("clip %1").arg(i));
        QVERIFY(f->show(30));
        ClipListView &list = f->view().list();
        const QRect viewport = list.viewport()->rect();
        const qint64 far = f->model.items().at(25).id;
        QVERIFY(!viewport.contains(list.clipRect(far)));

        f->model.select(far);
        QCOMPARE(list.clipRect(far).bottom(), viewport.bottom());
        const qint64 near = f->model.items().at(2).id;
        QVERIFY(list.clipRect(near).top() < 0);
        f->model.select(near);
        QCOMPARE(list.clipRect(near).top(), viewport.top());
        const qint64 beside = f->model.items().at(3).id;
        const int scrolled = list.verticalScrollBar()->value();
        f->model.select(beside);
        QCOMPARE(list.verticalScrollBar()->value(), scrolled);

        f->model.select(std::nullopt);
        QCOMPARE(list.verticalScrollBar()->value(), scrolled);
    }

    // A copy made while the panel is open adds its row: the list keeps its scroll, its
    // selection and the rows it had, and is not rebuilt.
    void aNewCopyIsInsertedWithoutMovingTheList()
    {
        for (int i = 0; i < 30; ++i)
            f->addText(QStringLiteral("clip %1").arg(i));
        QVERIFY(f->show(30));
        ClipListView &list = f->view().list();
        const qint64 selected = f->model.items().at(20).id;
        f->model.select(selected);
        const int scrolled = list.verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        QSignalSpy resets(&list.rows(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&list.rows(), &QAbstractItemModel::rowsInserted);

        const qint64 added = *f->addText(QStringLiteral("a new copy")).id;
        QTRY_COMPARE(list.rows().rowOfClip(added), 1);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), 1);
        QCOMPARE(inserts.first().at(1).toInt(), 1);
        QCOMPARE(inserts.first().at(2).toInt(), 1);
        QCOMPARE(f->model.selectedID(), std::optional(selected));
        QVERIFY(list.rows().isSelected(*list.rows().rowAt(list.rows().rowOfClip(selected))));
        QCOMPARE(list.verticalScrollBar()->value(), scrolled);
    }

    // After a show the list draws its rows' fonts off screen while idle, then stops:
    // nothing keeps waking the GUI thread while the panel sits open.
    void theListsWarmUpAfterAShowComesToAnEnd()
    {
        f->addText(QStringLiteral("one"));
        QVERIFY(f->show(1));
        const ClipListView &list = f->view().list();
        const auto busyTimers = [&] {
            const QList<QTimer *> timers = list.findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
            return std::count_if(timers.cbegin(), timers.cend(),
                                 [](const QTimer *timer) { return timer->isActive() && timer->interval() == 0; });
        };
        QTRY_COMPARE(busyTimers(), 0);
        f->controller->hidePanel();
        QTRY_VERIFY(!f->panel().isVisible());
        f->controller->showPanel();
        QTRY_VERIFY(f->panel().isVisible());
        QTRY_COMPARE(busyTimers(), 0);
        QVERIFY(!ClipRowDelegate::warmUp(-1));
        QVERIFY(!ClipRowDelegate::warmUp(1000));
    }

    // Whatever changes the rows (copies, the oldest falling off the end, deletions, a pin
    // moving a clip up, filters), the list's model says so consistently and ends with
    // the panel model's rows.
    void theListFollowsEveryChangeOfTheRows()
    {
        for (int i = 0; i < 12; ++i)
            f->addText(QStringLiteral("clip %1").arg(i));
        QVERIFY(f->show(12));
        const ClipListModel &rows = f->view().list().rows();
        QAbstractItemModelTester tester(const_cast<ClipListModel *>(&rows),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto matches = [&] {
            if (rows.rowCount() != f->model.rows().size())
                return false;
            for (int row = 0; row < rows.rowCount(); ++row)
                if (!(*rows.rowAt(row) == f->model.rows().at(row)))
                    return false;
            return true;
        };
        const auto listed = [&](qint64 id) { return rows.rowOfClip(id) >= 0; };

        const qint64 newest = *f->addText(QStringLiteral("newest")).id;
        QTRY_VERIFY(listed(newest) && matches());
        // Older than everything listed: it goes to the end.
        NewClip old;
        old.kind = QStringLiteral("text");
        old.text = QStringLiteral("older than all");
        const qint64 oldest =
            *ClipRepository(f->store.database()).insert(old, f->paste.clock.now().addSecs(-100'000), false).id;
        QTRY_VERIFY(listed(oldest) && matches());

        f->model.select(f->model.items().at(3).id);
        const qint64 deleted = *f->model.selectedID();
        f->model.deleteSelected();
        QTRY_VERIFY(!listed(deleted) && matches());

        f->model.select(f->model.items().at(6).id);
        const qint64 pinned = *f->model.selectedID();
        f->model.togglePin();
        QTRY_VERIFY(rows.rowOfClip(pinned) == 1 && matches());

        f->model.setRailFilter(RailFilter::code);
        QTRY_VERIFY(matches());
        f->model.setRailFilter(RailFilter::all);
        QTRY_VERIFY(listed(oldest) && matches());
        for (int i = 0; i < 5; ++i)
            f->addText(QStringLiteral("burst %1").arg(i));
        QTRY_COMPARE(f->model.items().size(), 18);
        QTRY_VERIFY(matches());
    }

    void eachShowFocusesTheSearchField()
    {
        f->addText(QStringLiteral("one"));
        QVERIFY(f->show(1));
        QTRY_COMPARE(f->view().focus(), std::optional(PanelFocus::search));
        f->view().typeRail().setFocus();
        f->view().typeRail().button(RailFilter::text)->setFocusPolicy(Qt::StrongFocus);
        f->view().typeRail().button(RailFilter::text)->setFocus();
        QVERIFY(!f->view().focus());
        f->controller->showPanel();
        QTRY_COMPARE(f->view().focus(), std::optional(PanelFocus::search));
    }
};

QTEST_MAIN(tst_PanelView)
#include "tst_PanelView.moc"
