// The settings pages against the real X11 clipboard: the diagnostics copy carries our
// marker and is never captured; the rule test bench never offers its text as PRIMARY.
#include "EventWaits.h"
#include "SettingsFixture.h"

#include "capture/ClipCaptureService.h"
#include "capture/PasteboardMarker.h"
#include "capture/PasteboardType.h"
#include "linux/SystemPasteboardAccess.h"
#include "linux/SystemPasteboardWriter.h"
#include "settings/PermissionsPage.h"
#include "settings/RuleTestBench.h"
#include "storage/GuardLogRepository.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class tst_SettingsClipboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb")
            QSKIP("needs the X11 clipboard");
    }

    void diagnosticsAreCopiedWithOurMarkerAndNotCaptured()
    {
        SettingsFixture fixture;
        auto access = std::make_shared<SystemPasteboardAccess>(QGuiApplication::clipboard());
        ClipCaptureService capture(fixture.clipStore, GuardSettings::defaults(), access, 500ms, 5000ms,
                                   [] { return std::optional<QString>(); }, fixture.clock);
        QTRY_VERIFY(capture.isIdle());
        SystemPasteboardWriter writer(QGuiApplication::clipboard());
        SettingsContext context = fixture.context();
        context.pasteboard = &writer;
        PermissionsPage page(context);
        QSignalSpy refreshed(&page, &PermissionsPage::refreshed);
        page.show();
        QVERIFY(refreshed.wait(60000));

        const qint64 before = access->changeCount();
        page.copyDiagnostics();
        QTRY_VERIFY(access->changeCount() > before);
        QVERIFY(page.copied());
        const QStringList types = access->types();
        QVERIFY2(types.contains(PasteboardMarker::internal), qPrintable(types.join(u' ')));
        QVERIFY(types.contains(PasteboardType::string));
        QCOMPARE(access->string(), std::optional(PermissionsPage::reportText(page.diagnosticsPairs())));

        capture.monitor().poll();
        QVERIFY(QTest::qWaitFor([&] { return capture.isIdle(); }, 60000));
        QCOMPARE(fixture.repository().count(), 0);
        QCOMPARE(GuardLogRepository(fixture.clips.database()).count(), 0);
    }

    void benchSelectionStaysOutOfPrimary_data()
    {
        QTest::addColumn<bool>("bench");
        QTest::newRow("a plain line edit offers it") << false;
        QTest::newRow("the bench does not") << true;
    }

    void benchSelectionStaysOutOfPrimary()
    {
        QFETCH(bool, bench);
        QClipboard *clipboard = QGuiApplication::clipboard();
        QVERIFY(clipboard->supportsSelection());
        clipboard->setText(QStringLiteral("what was there"), QClipboard::Selection);
        QTRY_COMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("what was there"));

        std::unique_ptr<QLineEdit> field = bench ? std::make_unique<BenchField>() : std::make_unique<QLineEdit>();
        field->resize(400, 30);
        field->show();
        QVERIFY(QTest::qWaitForWindowExposed(field.get(), 60000));
        const QString secret = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
        field->setText(QStringLiteral("key ") + secret);

        // A drag over the text, a double click, select-all and a keyboard selection.
        const int y = field->height() / 2;
        QTest::mousePress(field.get(), Qt::LeftButton, {}, QPoint(3, y));
        QMouseEvent move(QEvent::MouseMove, QPointF(300, y), field->mapToGlobal(QPointF(300, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field.get(), &move);
        QTest::mouseRelease(field.get(), Qt::LeftButton, {}, QPoint(300, y));
        QVERIFY(field->hasSelectedText());
        QTest::mouseDClick(field.get(), Qt::LeftButton, {}, QPoint(20, y));
        QTest::keyClick(field.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field.get(), Qt::Key_Home);
        QTest::keyClick(field.get(), Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(field.get(), Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
        QVERIFY(field->hasSelectedText());
        QCoreApplication::processEvents();

        if (bench)
            QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("what was there"));
        else
            QVERIFY(clipboard->text(QClipboard::Selection).contains(QStringLiteral("key")));
    }
};

QTEST_MAIN(tst_SettingsClipboard)
#include "tst_SettingsClipboard.moc"
