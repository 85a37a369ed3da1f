#include "AtSpiSteps.h"
#include "PanelFixture.h"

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
        if (!AtSpiSteps::available())
            QFAIL("python3-pyatspi is missing (scripts/install-deps.sh test)");
    }

    void theSelectedClipAndTheHeadersAreHeard()
    {
        PanelFixture f;
        f.addText(QStringLiteral("older"));
        f.addText(QStringLiteral("newer"));
        QVERIFY(f.show(2));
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
        QCOMPARE(clips.size(), 2);
        QVERIFY(!header.isEmpty());

        QString output;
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
        QCOMPARE(f.model.selectedID(), std::optional(f.model.items().at(1).id));
    }
};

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
