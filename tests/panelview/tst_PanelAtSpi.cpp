/*
 * Compares what assistive technology is told about the panel with what its model holds. Each test
 * builds its own fixture, shows the panel and takes the expected names from the row model or the
 * transform titles. It then hands AtSpiSteps a script of steps written as verb, name, role and
 * argument, separated by bars, where "!" before a state means that it must be absent. Afterwards
 * the test checks that the pressed row changed the program itself and not only the reported
 * states.
 */
#include "AtSpiSteps.h"
#include "EventWaits.h"
#include "PanelFixture.h"

#include "palette/TransformLabel.h"
#include "panel/ClipListModel.h"
#include "panel/ClipListView.h"

#include <QApplication>
#include <QTest>

// The panel's clip list driven through the desktop's accessibility bus by a separate
// program (pyatspi), as a screen reader drives it.
class tst_PanelAtSpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so a missing tool shows up as one
        // clear message.
        if (!AtSpiSteps::available())
            QFAIL("python3-pyatspi is missing (scripts/install-deps.sh test)");
    }

    void theSelectedClipAndTheHeadersAreHeard()
    {
        PanelFixture f;
        f.addText(QStringLiteral("older"));
        f.addText(QStringLiteral("newer"));
        QVERIFY(f.show(2));
        // Headers and clips share one row list, so they are sorted by kind. The first header title
        // that is not empty is kept, and the clip labels stay in list order.
        const ClipListModel &rows = f.view().list().rows();
        QString header;
        QStringList clips;
        for (int row = 0; row < rows.rowCount(); ++row) {
            const PanelRow *panelRow = rows.rowAt(row);
            if (panelRow->kind == PanelRow::Kind::header)
                header = header.isEmpty() ? panelRow->title : header;
            else
                clips << ClipListModel::accessibleLabel(*panelRow);
        }
        // The steps below use clips 0 and 1, so a wrong count has to end the test here.
        QCOMPARE(clips.size(), 2);
        QVERIFY(!header.isEmpty());

        QString output;
        // The steps run in order: the states before the press, the press on the second clip, then
        // the same states swapped.
        const bool ran = AtSpiSteps::run(
            {
                "find|" + header + "|heading|",
                // What Ctrl+Return pastes is the clip heard as selected.
                "state|" + clips.at(0) + "|list item|selected",
                "state|" + clips.at(1) + "|list item|!selected",
                "act|" + clips.at(1) + "|list item|Press",
                "state|" + clips.at(1) + "|list item|selected",
                "state|" + clips.at(0) + "|list item|!selected",
            },
            &output);
        QVERIFY2(ran, qPrintable(output));
        // The press must have moved the model's own selection to the second clip.
        QCOMPARE(f.model.selectedID(), std::optional(f.model.items().at(1).id));
    }

    void aPaletteRowIsAppliedByItsAction()
    {
        PanelFixture f;
        f.addText(QStringLiteral("{\"second\": 2}"));
        QVERIFY(f.show(1));
        f.key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(f.model.paletteOpen());
        // Two results are needed, one highlighted and one to press.
        QTRY_VERIFY(f.model.palette().paletteResults().size() > 1);
        const ClipTransform highlighted = f.model.palette().paletteResults().at(f.model.palette().paletteIndex());
        // Picks a row that is not highlighted: with index 0 highlighted it takes 1, with index 3
        // it takes 0.
        const ClipTransform other =
            f.model.palette().paletteResults().at(f.model.palette().paletteIndex() == 0 ? 1 : 0);
        const QString highlightedTitle = TransformLabel::localizedTransformTitle(highlighted);
        const QString otherTitle = TransformLabel::localizedTransformTitle(other);

        QString output;
        // The press comes last because it applies the action and closes the panel, after which no
        // row is left to ask about.
        const bool ran = AtSpiSteps::run(
            {
                "state|" + highlightedTitle + "|list item|selected",
                "state|" + otherTitle + "|list item|!selected",
                // The typing is in the palette's field: only it is heard as focused.
                "state|Search actions|*|focused",
                "state|" + highlightedTitle + "|list item|!focused",
                "act|" + otherTitle + "|list item|Press",
            },
            &output);
        QVERIFY2(ran, qPrintable(output));
        // As a click does: the row's result is pasted.
        QTRY_VERIFY(!f.paste.pasteboard.writes.isEmpty());
        // The expected text comes from running the pressed transform on the same input, so the
        // highlighted row's result would not pass unless both were equal.
        QCOMPARE(f.paste.pasteboard.writes.last().string, std::optional(other.apply(QStringLiteral("{\"second\": 2}"))));
        QVERIFY(!f.panel().isVisible());
    }
};

// Written out instead of QTEST_MAIN because the variable has to be set before QApplication starts
// the platform's accessibility support.
int main(int argc, char **argv)
{
    // Qt joins the accessibility bus whether or not a screen reader has asked for it.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    tst_PanelAtSpi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PanelAtSpi.moc"
